#include "gui/toolkit/core/Utf8Text.h"

#include <cstring>

size_t utf8PrefixLength(const char* text, size_t maxBytes)
{
    if (text == nullptr) return 0;
    const size_t length = strnlen(text, maxBytes + 1);
    if (length <= maxBytes) return length;
    size_t cut = maxBytes;
    // Step back over continuation bytes to the lead byte of the character that straddles the limit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

char* copyUtf8Within(char* buffer, size_t bufferSize, const char* text)
{
    if (buffer == nullptr || bufferSize == 0) return buffer;
    const size_t length = utf8PrefixLength(text, bufferSize - 1);
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}
