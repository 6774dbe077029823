// The effects DSP toolkit: every 32-sample block operation, the filter sections and stacks,
// the delay lines, the rate converters, the level detector and the clipper curves, in time
// per sample (the "sample" counter reads as seconds per sample) over a few seconds' worth
// of a synthetic instrument signal.
//
// In-place block operations run with neutral settings (gain 1, constant 0) so that the
// signal stays as it is; filters, stacks and clippers process a fresh copy of the signal
// in each block (the copy of 32 samples is included).

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DelayItem.h"
#include "effects/models/FilterStack.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/Oversampler.h"
#include "effects/models/Resampler.h"
#include "effects/models/SampleBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Measures the processing classes and block operations on one shared synthetic signal that is
// built once and reused by the rows. Nearly all rows go through runBlocks, which walks the signal
// block by block and hands each offset to a small lambda, then perSample turns the elapsed time
// into a cost per sample. Processors live outside the timed loop, so their filter memory and delay
// contents carry over between blocks and passes. The work array is shared as well and is not
// restored between benchmarks, so an operation that reads it must cancel itself out or copy fresh
// input first.
constexpr int kBlocks = 128;
// With 32-sample blocks this is 128 * 32 = 4096 samples per pass, about 85 ms at 48 kHz.
constexpr int kSamples = kBlocks * kBlockSize;

/** A plucked tone with harmonics, vibrato and a little noise, at 48 kHz. */
struct Signal
{
    // Block offsets are multiples of 32 floats, or 128 bytes, so every block start keeps the
    // 16-byte alignment of its array.
    alignas (16) float a[kSamples];
    alignas (16) float b[kSamples];
    alignas (16) float work[kSamples];
    alignas (16) float gains[kSamples];
    alignas (16) float inverse[kSamples];

    Signal()
    {
        for (int i = 0; i < kSamples; ++i)
        {
            const double t = i / 48000.0;
            // The envelope falls from 1.0 at the first sample towards 0.2. The array ends at about
            // 0.085 s, where it is still near 0.6, so no part of the tone fades to silence.
            const double envelope = 0.2 + 0.8 * std::exp (-t * 8.0);
            double tone = 0.0;
            for (int h = 1; h <= 8; ++h)
                tone += std::sin (2.0 * M_PI * 196.0 * h * t + 0.3 * std::sin (2.0 * M_PI * 5.0 * t)) / h;
            a[i] = float (0.6 * envelope * tone + 0.01 * nextNoiseSample());
            b[i] = float (0.5 * std::sin (2.0 * M_PI * 440.0 * t) + 0.02 * nextNoiseSample());
            // Gains stay between 0.5 and 1.5, so the reciprocal taken below never divides by zero.
            // A gain of 1.5 pairs with an inverse of about 0.667, which lets two successive passes
            // cancel out.
            gains[i] = float (1.0 + 0.5 * std::sin (i * 0.01));
            inverse[i] = 1.0f / gains[i];
        }
        // Operations that read work before writing it, such as scaleBlock, need signal content
        // there even when they are the first or only benchmark run.
        std::memcpy (work, a, sizeof (work));
    }
};

Signal& signal()
{
    // Built on first use, so the tone is not computed during start-up registration. Static storage
    // also keeps the five arrays, 80 KiB together, off the stack.
    static Signal s;
    return s;
}

void perSample (benchmark::State& state, int samplesPerIteration)
{
    // The library multiplies the value by the iteration count, divides by the elapsed time and
    // then inverts the result. A pass of 4096 samples that takes 8.192 us therefore reads as 2 ns
    // per sample.
    state.counters["sample"] = benchmark::Counter (double (samplesPerIteration),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** Runs op over every block of the signal per iteration. */
void runBlocks (benchmark::State& state, const std::function<void (Signal&, int offset, bool odd)>& op)
{
    Signal& s = signal();
    // The flag holds for a whole pass and flips between passes, so an operation can undo on the
    // odd pass what it did to the same block on the even one. Flipping it per block would give
    // each offset the same value every time, and the changes would pile up.
    bool odd = false;
    for (auto _ : state)
    {
        for (int offset = 0; offset < kSamples; offset += kBlockSize)
            op (s, offset, odd);
        odd = !odd;
        // Makes the compiler treat memory as observed after each pass, so stores into work cannot
        // be dropped as dead.
        benchmark::ClobberMemory();
    }
    perSample (state, kSamples);
}

using BlockOp = std::function<void (Signal&, int, bool)>;

void registerBlockOps()
{
    // These lambdas capture nothing and reach their data only through the Signal argument. The
    // call through std::function happens once per block, so its cost is spread over 32 samples in
    // every row.
    const std::pair<const char*, BlockOp> ops[] = {
        {"copyFrom", [] (Signal& s, int o, bool) { std::memcpy (s.work + o, s.a + o, sizeof (float) * kBlockSize); }},
        {"blockPeak", [] (Signal& s, int o, bool) { benchmark::DoNotOptimize (blockPeak (s.a + o)); }},
        {"blockEnergy", [] (Signal& s, int o, bool) { benchmark::DoNotOptimize (blockEnergy (s.a + o)); }},
        {"addBlocks", [] (Signal& s, int o, bool) { addBlocks (s.work + o, s.a + o, s.b + o); }},
        {"subtractBlocks", [] (Signal& s, int o, bool) { subtractBlocks (s.work + o, s.a + o, s.b + o); }},
        {"multiplyBlocks", [] (Signal& s, int o, bool) { multiplyBlocks (s.work + o, s.a + o, s.b + o); }},
        {"accumulateBlock", [] (Signal& s, int o, bool odd) {
             // Adds b on even passes and takes it away on odd ones, which keeps work from growing
             // with the iteration count.
             if (odd) subtractFromBlock (s.work + o, s.b + o);
             else accumulateBlock (s.work + o, s.b + o);
         }},
        {"multiplyIntoBlock", [] (Signal& s, int o, bool odd) { multiplyIntoBlock (s.work + o, (odd ? s.inverse : s.gains) + o); }},
        {"scaleBlock", [] (Signal& s, int o, bool) { scaleBlock (s.work + o, 1.0f); }},
        {"copyScaledBlock", [] (Signal& s, int o, bool) { copyScaledBlock (s.work + o, s.a + o, 0.7f); }},
        {"accumulateScaledBlock", [] (Signal& s, int o, bool odd) { accumulateScaledBlock (s.work + o, s.b + o, odd ? -0.5f : 0.5f); }},
        {"mixScaledBlock", [] (Signal& s, int o, bool) { mixScaledBlock (s.work + o, s.a + o, s.b + o, 0.3f); }},
        {"crossfadeIntoBlock", [] (Signal& s, int o, bool) { crossfadeIntoBlock (s.work + o, s.a + o, 0.25f); }},
        {"rampGainBlock", [] (Signal& s, int o, bool) { rampGainBlock (s.work + o, 1.0f, 1.0f); }},
        {"rampGainBlockPairs", [] (Signal& s, int o, bool) { rampGainBlockPairs (s.work + o, 1.0f, 1.0f); }},
        {"addConstantToBlock", [] (Signal& s, int o, bool odd) { addConstantToBlock (s.work + o, odd ? -0.125f : 0.125f); }},
        {"absBlock", [] (Signal& s, int o, bool) { absBlock (s.work + o); }},
        {"clampBlockNearUnity", [] (Signal& s, int o, bool) { clampBlockNearUnity (s.work + o); }},
        {"maxAbsBlocks", [] (Signal& s, int o, bool) { maxAbsBlocks (s.work + o, s.a + o, s.b + o); }},
        {"blockHasDenormal", [] (Signal& s, int o, bool) { benchmark::DoNotOptimize (blockHasDenormal (s.a + o)); }},
    };
    for (const auto& entry : ops)
    {
        // The table is local to this function, while the benchmarks run after it has returned. The
        // copy captured by value keeps the operation alive until then.
        const auto op = entry.second;
        benchmark::RegisterBenchmark ((std::string ("BM_Block/") + entry.first).c_str(), [op] (benchmark::State& st) { runBlocks (st, op); });
    }
}

/** Filters a fresh copy of each block in place. */
template <typename Processor>
void runInPlace (benchmark::State& state, Processor& processor)
{
    // The fresh copy matters because filtering work repeatedly would apply the response again on
    // each pass; a 6 dB peak would soon run away. The processor is held by reference, so its state
    // continues from block to block.
    runBlocks (state, [&] (Signal& s, int o, bool) {
        std::memcpy (s.work + o, s.a + o, sizeof (float) * kBlockSize);
        processor.process (s.work + o);
    });
}

void BM_BiquadSection (benchmark::State& state)
{
    BiquadSection q;
    q.fs = 48000.0f;
    q.setPeak (6.0f, 1200.0f, 1.4f);
    runInPlace (state, q);
}

void BM_BiquadSectionBlock (benchmark::State& state)
{
    BiquadSection q;
    q.fs = 48000.0f;
    q.setPeak (6.0f, 1200.0f, 1.4f);
    // Uses the same peak settings as BM_BiquadSection, but reads a and writes work directly, so
    // this row contains no separate copy.
    runBlocks (state, [&] (Signal& s, int o, bool) { q.processBlock (s.work + o, s.a + o); });
}

void BM_BilinSection (benchmark::State& state)
{
    BilinSection q;
    q.fs = 48000.0f;
    q.setHighShelf (2000.0f, 2.0f);
    runInPlace (state, q);
}

template <typename Stack>
void BM_Stack (benchmark::State& state)
{
    // These sections only serve to compute coefficients; the audio runs through the stack alone.
    BiquadSection q[4];
    for (BiquadSection& s : q)
        s.fs = 48000.0f;
    q[0].setPeak (4.0f, 700.0f, 1.0f);
    q[1].setLowPass (7000.0f, 0.7f);
    q[2].setHighShelf (-3.0f, 3000.0f, 0.7f, 0.7f);
    q[3].setHighPass (80.0f, 1.4f);
    Stack stack;
    for (int i = 0; i < 4; ++i)
    {
        // Both kinds of section are set at every index, so one template can serve all three stack
        // types. The first-order slot gets the coefficients of a default-constructed section.
        stack.setBilinSection (i, BilinSection().coefficients());
        stack.setBiquadSection (i, q[i].coefficients());
    }
    runInPlace (state, stack);
}

void BM_DelayReadWrite (benchmark::State& state)
{
    BasicDelay line (4096);
    line.setDelay (1500);
    line.clear();
    runBlocks (state, [&] (Signal& s, int o, bool) { line.process (s.work + o, s.a + o); });
}

void BM_DelayAllPass (benchmark::State& state)
{
    AllPass line (2048);
    line.setDelay (1117);
    line.clear();
    line.coefficient = 0.6f;
    runBlocks (state, [&] (Signal& s, int o, bool) { line.process (s.work + o, s.a + o); });
}

void BM_DelayAllPassLFO (benchmark::State& state)
{
    AllPassLFO line (2048);
    line.setDelay (900);
    line.setModulation (12, 0.7f);
    line.reset (0.3f);
    line.coefficient = 0.5f;
    runBlocks (state, [&] (Signal& s, int o, bool) { line.process (s.work + o, s.a + o); });
}

void BM_DelayModulatedTap (benchmark::State& state)
{
    DelayItem line (4096);
    line.clear();
    // The position starts as 300 scaled by 8192, while the targets below are passed unscaled. Each
    // call returns the position from which the next one must start, so the variable has to outlive
    // the block.
    int position = 300 * 8192;
    runBlocks (state, [&] (Signal& s, int o, bool odd) {
        line.writeBlock (s.a + o);
        // The block is written before the tap is read. The target changes only between passes, so
        // the tap has 128 blocks to move towards 280.5 or 320.25.
        position = line.readModulatedTap (s.work + o, position, odd ? 280.5f : 320.25f, 0.8f);
    });
}

void BM_DelayCombVariable (benchmark::State& state)
{
    CombVariable comb (4096);
    comb.clear();
    comb.coefficient = 0.7f;
    runBlocks (state, [&] (Signal& s, int o, bool odd) { comb.process (s.work + o, s.a + o, odd ? 700.0f : 730.5f); });
}

/** One base-rate block up through the half-band interpolators and back down. */
void BM_Oversampler (benchmark::State& state)
{
    const int mode = int (state.range (0));
    Oversampler os;
    os.mode = mode;
    os.reset();
    // Sized for the larger case: 32 samples at four times the rate make 128. The 2x path fills
    // only the first 64.
    alignas (16) float up[128];
    runBlocks (state, [&] (Signal& s, int o, bool) {
        // The last argument of each upsampler is its input count, so the second stage takes the 64
        // samples that the first one produced from 32. Any mode other than 4 takes the 2x path.
        if (mode == 4)
        {
            upsample2xAllpass (os.upState1, os.upBuffer, s.a + o, kBlockSize);
            upsample2xAllpass4 (os.upState2, up, os.upBuffer, 2 * kBlockSize);
            os.decimate4x (s.work + o, up);
        }
        else
        {
            upsample2xAllpass (os.upState1, up, s.a + o, kBlockSize);
            os.decimate2x (s.work + o, up);
        }
    });
}

void BM_OversamplerDryAlign (benchmark::State& state)
{
    Oversampler os;
    os.mode = 4;
    runBlocks (state, [&] (Signal& s, int o, bool) {
        std::memcpy (s.work + o, s.a + o, sizeof (float) * kBlockSize);
        os.alignBlockDelay (s.work + o);
    });
}

void BM_PolynomialUpsample4x (benchmark::State& state)
{
    // The three state values carry over from one block to the next. Nothing is decimated here, so
    // the row covers the upward conversion alone.
    float cubicState[3] = {};
    alignas (16) float up[128];
    runBlocks (state, [&] (Signal& s, int o, bool) { upsample4xCubic (cubicState, up, s.a + o); });
}

/** Output samples per second of the resampler at a ratio given in thousandths. */
void BM_Resampler (benchmark::State& state)
{
    Resampler r;
    r.ratio = float (state.range (0)) / 1000.0f;
    // Input is written from index 4 onwards, while process receives the start of the buffer, so
    // four entries always precede the new samples.
    std::vector<float> buffer (4 + kSamples * 4);
    std::vector<float> out (kBlockSize);
    Signal& s = signal();
    int position = 0;
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocks; ++block)
        {
            // The input count varies with the ratio, which is why this loop keeps its own read
            // position instead of using runBlocks. The count is stored in consumed before process
            // runs.
            r.consumed = r.inputNeeded (kBlockSize);
            // Restarts the signal when the next read would pass its end: at position 4064 with 64
            // samples needed, 4128 exceeds 4096.
            if (position + r.consumed > kSamples) position = 0;
            std::memcpy (buffer.data() + 4, s.a + position, sizeof (float) * size_t (r.consumed));
            r.process (out.data(), buffer.data(), kBlockSize);
            position += r.consumed;
        }
        benchmark::ClobberMemory();
    }
    // Counts output: 128 blocks of 32 samples per iteration, however much input the ratio
    // consumed.
    perSample (state, kSamples);
}

void BM_LevelDetector (benchmark::State& state)
{
    LevelDetector detector;
    detector.setSampleRate (48000.0f);
    runBlocks (state, [&] (Signal& s, int o, bool) { benchmark::DoNotOptimize (detector.process (s.a + o)); });
}

void BM_Clipper (benchmark::State& state)
{
    Clipper clipper;
    clipper.configure (int (state.range (0)), 0.6f, -0.5f, 0.3f, -0.25f);
    runBlocks (state, [&] (Signal& s, int o, bool) {
        // Clipping work again without this copy would feed the curve its own output from the
        // previous pass.
        std::memcpy (s.work + o, s.a + o, sizeof (float) * kBlockSize);
        clipper.process (s.work + o, kBlockSize);
    });
}

// The comma expression runs the registration during static initialisation, before main starts the
// benchmarks. Being defined above the BENCHMARK lines, it also places the block operations first
// in this file's order.
const bool registered = (registerBlockOps(), true);
} // namespace

BENCHMARK (BM_BiquadSection);
BENCHMARK (BM_BiquadSectionBlock);
BENCHMARK (BM_BilinSection);
BENCHMARK (BM_Stack<BiquadStack>)->Name ("BM_BiquadStack");
BENCHMARK (BM_Stack<BiquadStackNoDelay>)->Name ("BM_BiquadStackNoDelay");
BENCHMARK (BM_Stack<BilinStack>)->Name ("BM_BilinStack");
BENCHMARK (BM_DelayReadWrite);
BENCHMARK (BM_DelayAllPass);
BENCHMARK (BM_DelayAllPassLFO);
BENCHMARK (BM_DelayModulatedTap);
BENCHMARK (BM_DelayCombVariable);
BENCHMARK (BM_Oversampler)->Arg (2)->Arg (4);
BENCHMARK (BM_OversamplerDryAlign);
BENCHMARK (BM_PolynomialUpsample4x);
// Ratios are given in thousandths because benchmark arguments are integers; 1370 becomes 1.37.
BENCHMARK (BM_Resampler)->Arg (500)->Arg (990)->Arg (1100)->Arg (1370)->Arg (2000);
BENCHMARK (BM_LevelDetector);
// DenseRange includes both ends, so this gives five rows, one for each first argument to configure
// from 0 to 4.
BENCHMARK (BM_Clipper)->DenseRange (0, 4);
