/*
 * Reads numbers from text, giving 0 for null text, with floating-point conversion done under a
 * fixed C locale.
 */
#include "foundation/CLocaleNumbers.h"

#include <climits>
#include <cstdlib>
#include <locale.h>

namespace
{
locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
} // namespace

double parseDoubleC(const char* text)
{
    if (text == nullptr) return 0.0;
    return ::strtod_l(text, nullptr, cLocale());
}

int parseIntC(const char* text)
{
    if (text == nullptr) return 0;
    const long long value = ::strtoll(text, nullptr, 10);
    // strtoll saturates at the 64-bit limits, so even longer digit strings reach these clamps.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
