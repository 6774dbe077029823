// Cost of each oscillator kind per output sample, rendered in 128-frame blocks.
// The "time_per_sample" counter is the cost of one output frame (shown in ns).

#include "engine/voice/CrashOsc.h"
#include "engine/voice/NoiseOsc.h"
#include "engine/voice/SynthOsc.h"
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/TonewheelVoice.h"
#include "engine/voice/TuningTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int kFrames = 128;

// Call it after the timing loop, when the iteration count is final. The rate flag divides the
// frames by the elapsed time and the invert flag turns that into seconds per frame: 1000
// iterations make 128000 frames, so a run of 12.8 ms gives 100 ns.
void setPerSample(benchmark::State& state)
{
    state.counters["time_per_sample"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The synth kernel: args are waveform, shape, symmetry and sync (x 100). */
void BM_SynthKernel(benchmark::State& state)
{
    SynthOscKernel kernel;
    // Started once outside the loop, so the timed blocks continue one running note and the cost of
    // a start is not counted.
    kernel.start(440.0f, 44100.0f, int(state.range(0)), nullptr, 0.0f, 0.0f, 0, 0.05f);
    // Benchmark arguments are integers, so the fractions travel as hundredths: 50 becomes 0.5.
    const float shape = float(state.range(1)) / 100.0f;
    const float symmetry = float(state.range(2)) / 100.0f;
    const float sync = float(state.range(3)) / 100.0f;
    alignas(16) float left[kFrames], right[kFrames];
    for (auto _ : state)
    {
        kernel.renderBlock(left, right, kFrames, shape, symmetry, sync, 0, nullptr);
        benchmark::DoNotOptimize(left[0]);
    }
    setPerSample(state);
}
// The second row adds shape to the first, and the third and fourth each add one more control to
// the second, so the difference between two such rows is the cost of that control.
BENCHMARK(BM_SynthKernel)
    ->ArgNames({"wave", "shape", "sym", "sync"})
    ->Args({1, 0, 0, 0})
    ->Args({1, 50, 0, 0})
    ->Args({1, 50, 50, 0})
    ->Args({1, 50, 0, 50})
    ->Args({2, 50, 0, 0})
    ->Args({3, 30, 40, 0});

/** The layer source on a plain note (main kernel, no extra engines). */
void BM_SynthOscPlainNote(benchmark::State& state)
{
    auto osc = std::make_unique<SynthOsc>();
    osc->startVoices(440.0f, 44100.0f, 1, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0.05f, nullptr, 1, nullptr, 0,
                     nullptr);
    alignas(16) float left[kFrames], right[kFrames];
    for (auto _ : state)
    {
        osc->render(left, right, kFrames, 0.2f, 0.0f, 0.0f, 0, nullptr);
        benchmark::DoNotOptimize(left[0]);
    }
    setPerSample(state);
}
BENCHMARK(BM_SynthOscPlainNote);

/** The organ on synth voices with all nine drawbars and percussion. */
void BM_SynthOscOrgan(benchmark::State& state)
{
    auto osc = std::make_unique<SynthOsc>();
    osc->reserveVoiceBank();
    TuningTable tuning;
    // Zeroed first, so the entries not set below stay at 0.
    float organ[TonewheelParams::kCount] = {};
    for (int i = 0; i < 9; ++i)
        organ[i] = 0.8f;
    organ[TonewheelParams::kPercussionOn] = 1.0f;
    // The same call as for the plain note except for the last three arguments: the organ values, 1
    // in place of 0, and a tuning table in place of null.
    osc->startVoices(440.0f, 44100.0f, 1, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0.05f, nullptr, 1, organ, 1,
                     &tuning);
    alignas(16) float left[kFrames], right[kFrames];
    for (auto _ : state)
    {
        osc->render(left, right, kFrames, 0.0f, 0.0f, 0.0f, 0, nullptr);
        benchmark::DoNotOptimize(left[0]);
    }
    setPerSample(state);
}
BENCHMARK(BM_SynthOscOrgan);

// The oscillator is started once and never again, so the figure is a mean over however many blocks
// the library chooses to run.
void BM_CrashOsc(benchmark::State& state)
{
    CrashOsc osc;
    osc.startCrashOsc(1200.0f, 44100.0f);
    alignas(16) float left[kFrames], right[kFrames];
    for (auto _ : state)
    {
        osc.render(left, right, kFrames, 0, 0, 0, 0, nullptr);
        benchmark::DoNotOptimize(left[0]);
    }
    setPerSample(state);
}
BENCHMARK(BM_CrashOsc);

// There is no start call here: the noise renders straight from its constructed state.
void BM_NoiseOsc(benchmark::State& state)
{
    NoiseOsc osc;
    alignas(16) float left[kFrames], right[kFrames];
    for (auto _ : state)
    {
        osc.render(left, right, kFrames, 0.4f, 0.2f, 0.7f, 0, nullptr);
        benchmark::DoNotOptimize(left[0]);
    }
    setPerSample(state);
}
BENCHMARK(BM_NoiseOsc);

} // namespace
