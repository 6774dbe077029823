#include "effects/models/LosslessAllPassLFO.h"

int LosslessAllPassLFO::reset (float startPhase)
{
    interpolated = 0.0f;
    return DelayItemLFO::reset (startPhase);
}

void LosslessAllPassLFO::process (float* out, const float* in)
{
    float s = interpolated;
    runModulated<true> (out, in, [this, &s] (int i, float f) {
        // The interpolator is best damped for fractions of 0.5 to 1.5 samples: below 0.5 it
        // reads one sample newer and a fraction one larger.
        if (f < 0.5f)
        {
            ++i;
            f += 1.0f;
        }
        const float eta = (1.0f - f) / (1.0f + f);
        s = eta * (at (i) - s) + at (i - 1);
        return s;
    });
    interpolated = s;
}
