/*
 * Converts sample rates with pairs of all-pass chains, averaged on the way down and interleaved on
 * the way up, and raises them with interpolating polynomials as well. The free functions carry a
 * stream from block to block in a state array that the caller passes, so each stream and stage
 * needs its own, zeroed at the start. The Oversampler methods supply these arrays for decimation
 * and delay an unprocessed block by latency(), so that it lines up with the filtered one.
 */
#include "effects/models/Oversampler.h"

#include "effects/models/SampleBlock.h"

#include <cstring>

namespace
{
// The digit in each name counts the cells of both branches, such as 3 in A and 2 in B for set 5,
// and so the floats of state they take; decimate needs one more. Coefficients between 0 and 1 keep
// the recursive cells stable.
const float kSet3A[] = {0.09886188f, 0.7437546f};
const float kSet3B[] = {0.36036366f};
const float kSet4A[] = {0.07076595f, 0.51316756f};
const float kSet4B[] = {0.2578531f, 0.81731737f};
const float kSet5A[] = {0.07472298f, 0.48801798f, 0.89916646f};
const float kSet5B[] = {0.26194635f, 0.702383f};
const float kSet6A[] = {0.14737712f, 0.48246855f, 0.883005f};
const float kSet6B[] = {0.039151598f, 0.30264685f, 0.6746159f};
const float kSet7A[] = {0.045728147f, 0.3325011f, 0.66320205f, 0.93385583f};
const float kSet7B[] = {0.16808754f, 0.5044857f, 0.80378085f};

/** x through a chain of all-pass cells y = a x + s, s = x - a y. */
template <int N>
inline float allpassChain (const float (&coefficients)[N], float* states, float x)
{
    for (int c = 0; c < N; ++c)
    {
        // For a constant input a cell settles at y = x, so a chain has a gain of one there and the
        // average of two chains keeps the level.
        const float y = coefficients[c] * x + states[c];
        states[c] = x - coefficients[c] * y;
        x = y;
    }
    return x;
}

template <int NA, int NB>
void decimate (const float (&a)[NA], const float (&b)[NB], float* state, float* out, const float* in, int count)
{
    float* statesA = state;
    float* statesB = state + NA;
    float& previousB = state[NA + NB];
    for (int i = 0; i < count; ++i)
    {
        const float branchA = allpassChain (a, statesA, in[2 * i]);
        // Branch B runs on the odd samples and its result is used one pair late, so in[2 * i] is
        // averaged with the result for its neighbour in[2 * i - 1]. The last one waits in the
        // state for the next block.
        out[i] = (branchA + previousB) * 0.5f;
        previousB = allpassChain (b, statesB, in[2 * i + 1]);
    }
}

template <int NA, int NB>
void upsample (const float (&a)[NA], const float (&b)[NB], float* state, float* out, const float* in, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // in[i] is read again after this write, so out must not share memory with in.
        out[2 * i] = allpassChain (a, state, in[i]);
        out[2 * i + 1] = allpassChain (b, state + NA, in[i]);
    }
}
} // namespace

void decimate2xAllpass3 (float* state, float* out, const float* in, int count)
{
    decimate (kSet3A, kSet3B, state, out, in, count);
}

void decimate2xAllpass4 (float* state, float* out, const float* in, int count)
{
    decimate (kSet4A, kSet4B, state, out, in, count);
}

void decimate2xAllpass5 (float* state, float* out, const float* in, int count)
{
    decimate (kSet5A, kSet5B, state, out, in, count);
}

void upsample2xAllpass4 (float* state, float* out, const float* in, int count)
{
    upsample (kSet4A, kSet4B, state, out, in, count);
}

void upsample2xAllpass (float* state, float* out, const float* in, int count)
{
    upsample (kSet5A, kSet5B, state, out, in, count);
}

void upsample2xAllpass7 (float* state, float* out, const float* in, int count)
{
    upsample (kSet7A, kSet7B, state, out, in, count);
}

void upsample2xAllpass6 (float* state, float* out, const float* in, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out[2 * i] = allpassChain (kSet6B, state + 3, in[i]);
        out[2 * i + 1] = allpassChain (kSet6A, state, in[i]);
    }
}

void decimate2xAllpass6 (float* state, float* out, const float* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = (allpassChain (kSet6A, state, in[2 * i]) + allpassChain (kSet6B, state + 3, in[2 * i + 1])) * 0.5f;
}

void clearState24 (float* state)
{
    std::memset (state, 0, 6 * sizeof (float));
}

void clearState28 (float* state)
{
    std::memset (state, 0, 7 * sizeof (float));
}

void upsample2xCubic (float* state, float* out, const float* in, int count)
{
    // x[i - 3], x[i - 2], x[i - 1] as a sliding window over the state, then the input.
    float xm3 = state[0], xm2 = state[1], xm1 = state[2];
    for (int i = 0; i < count; ++i)
    {
        const float x = in[i];
        // The point halfway between xm2 and xm1, with weights that add up to one: inputs 0, 1, 2,
        // 3 give 3 * 0.5625 - 3 * 0.0625 = 1.5.
        out[2 * i] = (xm2 + xm1) * 0.5625f - (xm3 + x) * 0.0625f;
        out[2 * i + 1] = xm1;
        xm3 = xm2;
        xm2 = xm1;
        xm1 = x;
    }
    state[0] = xm3;
    state[1] = xm2;
    state[2] = xm1;
}

void upsample4xCubic (float* state, float* out, const float* in)
{
    float y0 = state[0], y1 = state[1], y2 = state[2];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float y3 = in[i];
        // The curve from y1 to y2 is y1 + t d1 / 2 + t^2 c2 + t^3 d3 / 2, with t = 1/4, 1/2 and
        // 3/4 folded into the constants below. On the ramp 0, 1, 2, 3, d1 is 2, c2 and d3 are 0,
        // and the outputs are 1, 1.25, 1.5 and 1.75.
        const float d1 = y2 - y0;
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float d3 = (y3 - y0) + 3.0f * (y1 - y2);
        out[4 * i] = y1;
        out[4 * i + 1] = y1 + 0.125f * d1 + 0.0625f * c2 + 0.0078125f * d3;
        out[4 * i + 2] = y1 + 0.25f * d1 + 0.25f * c2 + 0.0625f * d3;
        out[4 * i + 3] = y1 + 0.375f * d1 + 0.5625f * c2 + 0.2109375f * d3;
        y0 = y1;
        y1 = y2;
        y2 = y3;
    }
    state[0] = y0;
    state[1] = y1;
    state[2] = y2;
}

void upsample4xLinear (float* state, float* out, const float* in)
{
    float previous = state[0];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float d = in[i] - previous;
        out[4 * i] = previous;
        out[4 * i + 1] = previous + 0.25f * d;
        out[4 * i + 2] = previous + 0.5f * d;
        out[4 * i + 3] = previous + 0.75f * d;
        previous = in[i];
    }
    state[0] = previous;
}

//==============================================================================
void Oversampler::decimate2x (float* out, const float* in)
{
    decimate2xAllpass5 (downState2, out, in, kBlockSize);
}

void Oversampler::decimate4x (float* out, const float* in)
{
    decimate2xAllpass3 (downState1, downBuffer, in, 2 * kBlockSize);
    decimate2xAllpass5 (downState2, out, downBuffer, kBlockSize);
}

void Oversampler::decimate2xHalfBlock (float* out, const float* in)
{
    decimate2xAllpass5 (downState2, out, in, kBlockSize / 2);
}

void Oversampler::alignBlockDelay (float* block)
{
    // Each step reads its slot before writing. With w equal to r a sample waits a full turn of
    // four steps; with w three ahead it is read three steps later. Both indices can restart on
    // each call because a block of 32 is a whole number of turns.
    int r = 0, w = mode == 4 ? 0 : 3;
    for (int k = 0; k < kBlockSize; ++k)
    {
        const float t = block[k];
        block[k] = alignRing[r];
        alignRing[w] = t;
        r = (r + 1) & 3;
        w = (w + 1) & 3;
    }
}

void Oversampler::shiftBlock (float* out, const float* in)
{
    const int d = latency();
    float incoming[4];
    for (int k = 0; k < d; ++k)
        incoming[k] = in[kBlockSize - d + k];
    std::memmove (out + d, in, sizeof (float) * size_t (kBlockSize - d));
    for (int k = 0; k < d; ++k)
    {
        out[k] = shiftHistory[k];
        shiftHistory[k] = incoming[k];
    }
    // Without this the filters would resume later with the remains of an old signal. shiftHistory
    // has to survive, since it holds the start of the next output block.
    clearFilters();
}

void Oversampler::clearFilters()
{
    std::memset (upState1, 0, sizeof (upState1));
    std::memset (upState2, 0, sizeof (upState2));
    std::memset (downState1, 0, sizeof (downState1));
    std::memset (downState2, 0, sizeof (downState2));
    std::memset (alignRing, 0, sizeof (alignRing));
}

void Oversampler::reset()
{
    clearFilters();
    std::memset (shiftHistory, 0, sizeof (shiftHistory));
}
