/*
 * Formats printf-style text with the calling thread switched to the C locale, so decimals keep
 * their dot, then restores the previous locale; text beyond 1023 bytes is cut.
 */
#include "engine/part/CLocaleFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

void appendFormatC(XjString& text, const char* format, ...)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char buffer[1024];
    buffer[0] = 0;
    const locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    uselocale(previous);
    text.append(buffer);
}
