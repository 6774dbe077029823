#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

/** A value that moves a fixed fraction of the way to its target once per 32-frame block and
    becomes exactly 0 when its magnitude falls below 1e-6. */
struct BlockSmoother
{
    float current = 0.0f;
    float target = 0.0f;

    /** Steps once and returns the new value. */
    float next(float fraction = 0.08f)
    {
        current += (target - current) * fraction;
        if (std::fabs(current) < 1e-6f) current = 0.0f;
        return current;
    }
    /** True when a step leaves the value exactly (bit for bit) as it is: every later step then does too. */
    bool isSettled(float fraction = 0.08f) const
    {
        BlockSmoother after = *this;
        after.next(fraction);
        return std::bit_cast<uint32_t>(after.current) == std::bit_cast<uint32_t>(current);
    }
    /** Value and target both become v. */
    void jump(float v) { current = target = v; }
};
