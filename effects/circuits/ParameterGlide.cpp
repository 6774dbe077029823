/*
 * Moves a value one step toward its target and ends exactly on it: a step that reaches or passes
 * the target is replaced by the target and clears active.
 */
#include "effects/circuits/ParameterGlide.h"

bool circuit::ParameterGlide::step()
{
    if (active == 0) return false;
    if (ratioMode == 1)
    {
        if (value >= target)
        {
            // This is 1/1.005, so falling steps mirror rising ones.
            value *= 0.99502486f;
            if (! (value > target)) value = target, active = 0;
        }
        else
        {
            value *= 1.005f;
            if (! (value < target)) value = target, active = 0;
        }
        return true;
    }
    const float d = coarse != 0 ? 0.01f : 0.001f;
    if (value < target)
    {
        value += d;
        if (! (value < target)) value = target, active = 0;
    }
    else
    {
        value -= d;
        if (! (value > target)) value = target, active = 0;
    }
    return true;
}
