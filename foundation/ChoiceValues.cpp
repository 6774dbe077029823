/*
 * Converts integer choices to normalised floats and back, using coarse steps below 0.99 and steps
 * of 0.0000001 from there up.
 */
#include "foundation/ChoiceValues.h"
#include "foundation/HotPath.h"

#include <cmath>

namespace
{
/** Truncates toward zero, saturating where an int cannot hold the value (NaN reads as 0). */
int truncateToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

float intToParam(int n)
{
    if (n < 50) return static_cast<float>(n * 0.02);
    if (n < 100050) return static_cast<float>(0.99 + (n - 50) * 0.0000001);
    return 1.0f;
}

NIMBRA_HOT_PATH int paramToInt(float x)
{
    const double wide = x;
    if (wide >= 0.99)
    {
        const int steps = truncateToInt((wide - 0.99) * 10000000.0 + 0.5);
        return steps > 2147483647 - 50 ? 2147483647 : steps + 50;
    }
    // The 0.001 nudge absorbs float rounding before truncation: choice 49, stored as 0.98, scales
    // to about 49.001 and reads as 49.
    const float scaled = x * 50.0f + 0.001f;
    return truncateToInt(scaled);
}
