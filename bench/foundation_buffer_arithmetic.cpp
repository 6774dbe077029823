// Buffer arithmetic: the vector path against the scalar path, in time per frame
// (the "frame" counter reads as seconds per frame).

#include "foundation/BufferArithmetic.h"

#include <benchmark/benchmark.h>

namespace
{
// Times stereo mixing, gain and summing routines in two implementations, plus a conversion from
// packed PCM. A bool template parameter picks the implementation at compile time, so both rows of
// a pair run the same loop on the same buffers. Those buffers are shared by all benchmarks and are
// modified in place without being reset, so the gains are chosen to keep values from growing over
// any number of iterations.
constexpr int kPairs = 4;
// Upper limit for every frame count passed with Arg; a larger one would run past the rows of Block
// and the PCM buffer.
constexpr int kMaxFrames = 4096;

// Holds pointers into its own data, so a copy would still point at the original's rows. Use it by
// reference, as block() returns it.
struct Block
{
    // A row is 4096 floats, or 16384 bytes, so each row starts on a 16-byte boundary and not just
    // the first.
    alignas(16) float data[2 * kPairs][kMaxFrames];
    float* lefts[kPairs];
    float* rights[kPairs];

    Block()
    {
        // Fills the rows with sawtooth-like values from -0.5 to 0.499, shifted from row to row.
        // Row 1 at frame 200 gives (1400 + 13) % 1000 = 413, hence -0.087.
        for (int b = 0; b < 2 * kPairs; ++b)
            for (int i = 0; i < kMaxFrames; ++i)
                data[b][i] = 1.0e-3f * static_cast<float>((i * 7 + b * 13) % 1000) - 0.5f;
        for (int k = 0; k < kPairs; ++k)
        {
            // Pairs take adjacent rows: pair 1 has row 2 as its left channel and row 3 as its
            // right.
            lefts[k] = data[2 * k];
            rights[k] = data[2 * k + 1];
        }
    }
};

Block& block()
{
    static Block b;
    return b;
}

void perFrame(benchmark::State& state, int frames)
{
    // A frame covers all the channels a routine handles, so a row that sums four stereo pairs
    // reads eight input values per frame.
    state.counters["frame"] =
        benchmark::Counter(static_cast<double>(frames),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each benchmark alternates a gain of g and 1 / g (or adds and subtracts) so the data stays bounded.
template <bool vector> void BM_MixAddScaledStereo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Block& b = block();
    float gain = 0.5f;
    for (auto _ : state)
    {
        // Resolved at compile time, so the choice adds no branch to the timed loop.
        if constexpr (vector)
            BufferArithmetic::vector::mixAddScaledStereo(b.lefts[0], b.rights[0], b.lefts[1], b.rights[1],
                                                         gain, n);
        else
            BufferArithmetic::scalar::mixAddScaledStereo(b.lefts[0], b.rights[0], b.lefts[1], b.rights[1],
                                                         gain, n);
        // Adding at 0.5 and then at -0.5 cancels over two passes, apart from rounding.
        gain = -gain;
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

template <bool vector> void BM_MixAddRampStereo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Block& b = block();
    float gain = 0.5f;
    for (auto _ : state)
    {
        if constexpr (vector)
            BufferArithmetic::vector::mixAddRampStereo(b.lefts[0], b.rights[0], b.lefts[1], b.rights[1], 0.0f,
                                                       gain, n);
        else
            BufferArithmetic::scalar::mixAddRampStereo(b.lefts[0], b.rights[0], b.lefts[1], b.rights[1], 0.0f,
                                                       gain, n);
        // The ramp starts from zero in both directions, so the next pass applies the same ramp
        // negated and takes out what this one added.
        gain = -gain;
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

template <bool vector> void BM_ApplyGainRampsStereo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Block& b = block();
    bool up = true;
    for (auto _ : state)
    {
        // Each gain is followed on the next pass by its reciprocal, such as 0.9 and then about
        // 1.111, whose product is 1. Repeating 0.9 alone would shrink the data towards denormals,
        // and 1.1 would make it overflow.
        const float a = up ? 0.9f : 1.0f / 0.9f, c = up ? 1.1f : 1.0f / 1.1f;
        if constexpr (vector)
            BufferArithmetic::vector::applyGainRampsStereo(b.lefts[0], b.rights[0], a, a, c, c, n);
        else
            BufferArithmetic::scalar::applyGainRampsStereo(b.lefts[0], b.rights[0], a, a, c, c, n);
        up = !up;
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

template <bool vector> void BM_PanSumPairsRamp(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Block& b = block();
    for (auto _ : state)
    {
        // A gain of 1 / kPairs keeps pair 0 bounded as the other pairs are summed into it.
        if constexpr (vector)
            BufferArithmetic::vector::panSumPairsRamp(b.lefts, b.rights, kPairs, 0.2f, 0.6f, 0.25f, 0.25f, n);
        else
            BufferArithmetic::scalar::panSumPairsRamp(b.lefts, b.rights, kPairs, 0.2f, 0.6f, 0.25f, 0.25f, n);
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

template <bool vector> void BM_SumPairsScaled(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Block& b = block();
    for (auto _ : state)
    {
        // The gain 0.25 is 1 / kPairs, so four values are averaged rather than added up: four
        // times 0.5 gives 0.5 again. It is a literal here and must follow kPairs if that changes.
        if constexpr (vector)
            BufferArithmetic::vector::sumPairsScaled(b.lefts, b.rights, kPairs, 0.25f, n);
        else
            BufferArithmetic::scalar::sumPairsScaled(b.lefts, b.rights, kPairs, 0.25f, n);
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}

void BM_ConvertPcm24ToFloat(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Room for the largest frame count with two channels of three bytes each.
    static unsigned char pcm[kMaxFrames * 2 * 3];
    // Fills the six bytes of each frame before timing starts. The multiplier is odd, so any 256
    // consecutive bytes contain every byte value once.
    for (int i = 0; i < n * 6; ++i)
        pcm[i] = static_cast<unsigned char>(i * 37);
    Block& b = block();
    for (auto _ : state)
    {
        // The output goes to the shared block's left-channel pointers, so this benchmark replaces
        // data that the others also use.
        convertPcmToFloat(n, pcm, 0, 2, 3, true, b.lefts);
        benchmark::ClobberMemory();
    }
    perFrame(state, n);
}
} // namespace

// The two sizes contrast a short buffer of 512 bytes per channel with a full row of 16 KiB. The
// true rows take the vector path and the false rows the scalar one.
BENCHMARK(BM_MixAddScaledStereo<true>)->Arg(128)->Arg(4096);
BENCHMARK(BM_MixAddScaledStereo<false>)->Arg(128)->Arg(4096);
BENCHMARK(BM_MixAddRampStereo<true>)->Arg(128)->Arg(4096);
BENCHMARK(BM_MixAddRampStereo<false>)->Arg(128)->Arg(4096);
BENCHMARK(BM_ApplyGainRampsStereo<true>)->Arg(128)->Arg(4096);
BENCHMARK(BM_ApplyGainRampsStereo<false>)->Arg(128)->Arg(4096);
BENCHMARK(BM_SumPairsScaled<true>)->Arg(128)->Arg(4096);
BENCHMARK(BM_SumPairsScaled<false>)->Arg(128)->Arg(4096);
BENCHMARK(BM_PanSumPairsRamp<true>)->Arg(128)->Arg(4096);
BENCHMARK(BM_PanSumPairsRamp<false>)->Arg(128)->Arg(4096);
BENCHMARK(BM_ConvertPcm24ToFloat)->Arg(128)->Arg(4096);
