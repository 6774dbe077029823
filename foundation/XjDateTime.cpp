/*
 * Reads the wall clock once, splits it into local calendar fields and appends them as zero-padded
 * text, so the date, time and milliseconds belong to the same instant.
 */
#include "foundation/XjDateTime.h"

#include <cstdio>
#include <ctime>
#include <string>

void formatDateTime(XjString& out, bool withTime, bool withMilliseconds, char separator)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // Cut off, not rounded: 987654321 ns gives 987, so the value stays within 0 to 999 and three
    // digits.
    const int milliseconds = static_cast<int>(now.tv_nsec / 1000000);

    char text[64];
    if (withTime && withMilliseconds)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      milliseconds);
    else if (withTime)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);

    // Works on the local buffer before the append, so colons already in out are kept.
    if (withTime && separator != ':')
        for (char* p = text; *p != 0; ++p)
            if (*p == ':') *p = separator;
    out.append(text);
}
