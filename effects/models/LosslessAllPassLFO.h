#pragma once

#include "effects/models/DelayItem.h"

/**
    All-pass whose read position follows the LFO, read through a first-order all-pass
    interpolator. Unlike a polynomial interpolator it passes every frequency at full level
    whatever the fraction, so inside a feedback tank the highs decay no faster than the lows.
*/
class LosslessAllPassLFO : public DelayItemLFO
{
public:
    using DelayItemLFO::DelayItemLFO;

    /** Clears the line and the interpolator, starts the LFO at a phase in [0, 1); the first offset. */
    int reset (float startPhase);
    /** One block from in to out. */
    void process (float* out, const float* in);

private:
    float interpolated = 0.0f;
};
