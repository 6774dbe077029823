#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    The step pattern that the arpeggiator plays: the part of a slice sequence
    that it reads. Positions are ticks of the pattern's own resolution, held in
    64 bits so that long spans at fine resolutions cannot overflow.
*/
struct ArpPattern
{
    struct Step
    {
        /** Position and extent in ticks; begin == end is a rest. */
        int64_t begin = 0;
        int64_t end = 0;
        /** Step velocity 1..127. */
        int velocity = 100;
        /** What the step plays (a transpose, chord, divider or strum code). */
        int code = 0;
        /** Glide time as a fraction of a step; negative: no slide. */
        float slide = -1.0f;
        /** Strum spread as a fraction of a step. */
        float strength = 0.25f;
    };

    int ticksPerQuarter = 480;
    std::vector<Step> steps;

    /** A pattern of count plain steps of ticksPerStep each: code 0 at the given velocity. */
    static ArpPattern plain(int count, int64_t ticksPerStep, int velocity);
};
