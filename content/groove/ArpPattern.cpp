/*
 * Lays equal steps end to end from tick 0, each beginning where the last one ends; a count below 1
 * gives none.
 */
#include "content/groove/ArpPattern.h"

ArpPattern ArpPattern::plain(int count, int64_t ticksPerStep, int velocity)
{
    ArpPattern pattern;
    pattern.steps.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
    {
        Step& s = pattern.steps[static_cast<size_t>(i)];
        s.begin = ticksPerStep * i;
        s.end = s.begin + ticksPerStep;
        s.velocity = velocity;
    }
    return pattern;
}
