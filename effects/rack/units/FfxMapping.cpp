/*
 * Converts knob positions to unit values and back on linear, exponential and power scales; nothing
 * is clamped, and unmap needs hi to differ from lo.
 */
#include "effects/rack/units/FfxMapping.h"

#include <cmath>

float FFXMappingLinear::map(float x) const
{
    return (1.0f - x) * lo + x * hi;
}

float FFXMappingLinear::unmap(float v) const
{
    return (v - lo) / (hi - lo);
}

float FFXMappingExpon::map(float x) const
{
    // With lo 20 and hi 2000, x = 0.5 gives 20 * 100^0.5 = 200.
    return lo * std::pow(hi / lo, x);
}

float FFXMappingExpon::unmap(float v) const
{
    return std::log(v / lo) / std::log(hi / lo);
}

float FFXMappingPower::map(float x) const
{
    return std::pow((1.0f - x) * lo + x * hi, p);
}

float FFXMappingPower::unmap(float v) const
{
    return (std::pow(v, 1.0f / p) - lo) / (hi - lo);
}
