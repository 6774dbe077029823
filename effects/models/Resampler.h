#pragma once

/** Resamples by an arbitrary ratio (input samples per output sample) with one of four
    kernels chosen by the ratio. Phase and history carry over between calls. */
struct Resampler
{
    /** Fractional input position, 0 <= phase < 1. */
    float phase = 0.0f;
    /** Input samples per output sample. */
    float ratio = 1.0f;
    /** The last four input samples of the previous call. */
    float history[4] = {};
    /** Input samples that one call uses. */
    int consumed = 0;

    /** buffer holds 4 free slots followed by the new input; the caller has set consumed to
        int(count x ratio + phase) and fetched that many samples. Writes count outputs.
        Reads never go past the consumed samples, whatever rounding the phase sums meet. */
    void process (float* out, float* buffer, int count);
    /** Sets consumed, then resamples count outputs straight from input, which holds
        consumed + 3 samples (the caller keeps the overlap). */
    void processCounted (float* out, const float* input, int count);

    /** int(count x ratio + phase), 0 for a negative or non-finite product. */
    int inputNeeded (int count) const;
};
