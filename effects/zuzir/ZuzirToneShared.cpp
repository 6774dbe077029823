/*
 * Holds three small conversions for parameter values: a gain curve, a display text without
 * negative zero, and a fraction turned into a menu value.
 */
#include "effects/zuzir/ZuzirToneShared.h"

#include "effects/zuzir/ZuzirUnit.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

float zuzirOutputGain (float v)
{
    return v <= 0.5f ? 2.0f * v : 24.0f * v * v * v - 12.0f * v * v + 1.0f;
}

void zuzirFormatTenths (float x, char* text)
{
    zuzirFormat (text, "%.1f", double (x));
    if (std::strcmp (text, "-0.0") == 0) std::strcpy (text, "0.0");
}

float zuzirMenuValueFromFraction (float fraction, int items)
{
    // Fraction 1 of 4 items gives 4, which the minimum brings back to item 3.
    const int n = int (std::clamp (fraction, 0.0f, 1.0f) * float (items));
    return intToParam (std::min (n, items - 1));
}
