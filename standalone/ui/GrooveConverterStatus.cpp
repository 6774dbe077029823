#include "standalone/ui/GrooveConverterStatus.h"

#include <string>

namespace
{
/** Bytes of a UTF-8 sequence that starts with lead; 0 when lead starts none. */
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}
} // namespace

juce::String GrooveConverterStatus::decode(const char* bytes, size_t size)
{
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve(size);
    size_t i = 0;
    while (i < size && in[i] != 0)
    {
        const size_t length = sequenceLength(in[i]);
        if (length == 0)
        {
            text += kReplacement;
            ++i;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (in[i] == 0xE0) low = 0xA0;
        else if (in[i] == 0xED) high = 0x9F;
        else if (in[i] == 0xF0) low = 0x90;
        else if (in[i] == 0xF4) high = 0x8F;
        size_t k = 1;
        for (; k < length && i + k < size; ++k)
        {
            const unsigned char next = in[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) break;
        }
        if (k == length)
        {
            text.append(bytes + i, length);
            i += length;
        }
        else if (i + k == size)
            break;
        else
        {
            // The longest start of a sequence that could still have been one becomes one U+FFFD.
            text += kReplacement;
            i += k;
        }
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::String GrooveConverterStatus::take(const juce::File& file, int maxBytes)
{
    if (!file.existsAsFile()) return {};
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in(file);
        if (in.openedOk()) in.readIntoMemoryBlock(bytes, maxBytes);
    }
    file.deleteFile();
    return decode(static_cast<const char*>(bytes.getData()), bytes.getSize());
}
