/*
 * Steps through the input at a fractional position and computes each output from four neighbouring
 * samples, with a kernel picked by the ratio. Both entry points share runKernel, which advances
 * the position and hands back the fraction for the next call. One keeps its overlap in history,
 * the other leaves that to the caller.
 */
#include "effects/models/Resampler.h"

#include <cmath>

namespace
{
enum class Kernel
{
    cubic,
    linear,
    fourTap,
    wide
};

/** Runs one kernel from position 0 of x for count outputs; the position never passes
    last, so no read lies beyond x[last + 3]. Returns the updated phase. */
float runKernel (Kernel kernel, float p, float ratio, float* out, const float* x, int count, int last)
{
    int pos = 0;
    for (int i = 0; i < count; ++i)
    {
        // Repeated additions to p can round differently from the single product in inputNeeded, so
        // the position is capped here.
        const int at = pos < last ? pos : last;
        const float x0 = x[at], x1 = x[at + 1], x2 = x[at + 2], x3 = x[at + 3];
        switch (kernel)
        {
            case Kernel::cubic:
                // A cubic through x1 at p = 0 and x2 at p = 1, with slopes taken from the outer
                // neighbours.
                out[i] = ((((x3 - x0) * 0.5f + (x1 - x2) * 1.5f) * p + (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3)) * p
                          + (x2 - x0) * 0.5f) * p + x1;
                p += ratio;
                while (p >= 1.0f)
                {
                    p -= 1.0f;
                    ++pos;
                }
                break;
            case Kernel::linear:
            case Kernel::fourTap:
                // The four-tap weights slide a three-point smoother (about 0.204, 0.593, 0.204)
                // from x1 to x2 as p goes from 0 to 1.
                if (kernel == Kernel::linear)
                    out[i] = x1 + (x2 - x1) * p;
                else
                    out[i] = (0.2037347f - 0.2037347f * p) * x0 + (0.5926f - 0.3888653f * p) * x1
                             + (0.2037347f + 0.3888653f * p) * x2 + 0.2037347f * p * x3;
                // One wrap is enough while ratio is from 1 to below 2: ratio 1.6 at p = 0.7 gives
                // 1.3, so two samples on and p = 0.3.
                p += ratio - 1.0f;
                if (p >= 1.0f)
                {
                    pos += 2;
                    p -= 1.0f;
                }
                else
                    pos += 1;
                break;
            case Kernel::wide:
                out[i] = (0.24649934f - 0.24649934f * p) * x0 + (0.507f - 0.26050067f * p) * x1
                         + (0.24649934f + 0.26050067f * p) * x2 + 0.24649934f * p * x3;
                pos += 2;
                p += ratio - 2.0f;
                while (p >= 1.0f)
                {
                    ++pos;
                    p -= 1.0f;
                }
                break;
        }
    }
    return p;
}
} // namespace

int Resampler::inputNeeded (int count) const
{
    // NaN fails both comparisons and yields 0, and the upper bound keeps the cast within int.
    const float needed = float (count) * ratio + phase;
    return needed >= 0.0f && needed < 1.0e9f ? int (needed) : 0;
}

void Resampler::process (float* out, float* buffer, int count)
{
    // The old samples in front put the output three samples behind: at ratio 1 and phase 0, the
    // first output is history[1].
    for (int k = 0; k < 4; ++k)
        buffer[k] = history[k];
    const Kernel kernel = ratio < 1.0f    ? Kernel::cubic
                          : ratio >= 2.0f ? Kernel::wide
                          : ratio > 1.25f ? Kernel::fourTap
                                          : Kernel::linear;
    const int last = consumed > 0 ? consumed : 0;
    phase = runKernel (kernel, phase, ratio, out, buffer, count, last);
    // Position 0 of the next call is position last of this one.
    for (int k = 0; k < 4; ++k)
        history[k] = buffer[last + k];
}

void Resampler::processCounted (float* out, const float* input, int count)
{
    consumed = inputNeeded (count);
    const Kernel kernel = ratio <= 1.25f  ? Kernel::cubic
                          : ratio >= 2.0f ? Kernel::wide
                          : ratio > 1.5f  ? Kernel::fourTap
                                          : Kernel::linear;
    phase = runKernel (kernel, phase, ratio, out, input, count, consumed);
}
