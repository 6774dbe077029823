// Every built effect unit at 48 kHz, stereo, 128-frame blocks, with all its parameters at their
// top value: the real-time factor ("rtf": seconds of audio per second of CPU). Further rows per type:
// the unit at its defaults, as a user first meets it ("ms_per_s": CPU milliseconds per second of audio,
// beside `sox reverb` on noise at the same rate, in the same run, as a yardstick), the silent tail after a loud
// burst against silence into a fresh unit (denormals would show as a slower tail; no flush-to-zero is
// set here), and a parameter moved at every block.

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/composite/BuiltEffectUnits.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kFrames = 128;

struct UnitUnderTest
{
    std::unique_ptr<EffModule> unit;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    uint32_t seed = 1;

    /** The unit with every parameter at its top value, or at the type's defaults. */
    explicit UnitUnderTest(int type, bool defaults = false) : unit(createEffectUnit(type))
    {
        unit->setSampleRate(kRate);
        unit->setBlockSize(kFrames);
        unit->setTempo(120.0f);
        for (int k = 0; k < unit->getNumParams(); ++k)
            unit->setParameter(k, defaults ? getEffectParamDefault(type, k) : 1.0f);
        if (defaults) unit->reset();
    }
    void fillNoise(float peak)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[size_t(i)] = right[size_t(i)] = peak * (float(seed >> 8) / float(1u << 23) - 1.0f);
        }
    }
    void fillSilence()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
    void processBlock()
    {
        float* channels[2] = {left.data(), right.data()};
        unit->process(channels, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
};

void reportRate(benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

/** CPU milliseconds per second of audio. */
void reportCost(benchmark::State& state, double cpuSeconds, double audioSeconds)
{
    state.counters["ms_per_s"] = audioSeconds > 0.0 ? 1000.0 * cpuSeconds / audioSeconds : 0.0;
}

void runLoud(benchmark::State& state, int type, bool defaults)
{
    UnitUnderTest u(type, defaults);
    for (auto _ : state)
    {
        u.fillNoise(0.5f);
        u.processBlock();
    }
    reportRate(state);
    // Thousandths of the audio's seconds per CPU second, inverted: CPU milliseconds per second of audio.
    if (defaults)
        state.counters["ms_per_s"] = benchmark::Counter(double(state.iterations()) * kFrames / kRate / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** CPU seconds the finished child processes have used so far. */
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

/** The yardstick: `sox reverb` at its defaults on a minute of stereo noise at the same rate (sox's own noise
    generator, timed alone, is taken off). */
void runSoxReverb(benchmark::State& state)
{
    constexpr double kSeconds = 60.0;
    const std::string command = "sox -q -n -r 48000 -c 2 -b 32 -e float -t raw /dev/null synth 60 whitenoise "
                                "reverb > /dev/null 2>&1";
    // The generator alone, so that only the reverb's share is counted.
    const std::string generatorOnly = "sox -q -n -r 48000 -c 2 -b 32 -e float -t raw /dev/null synth 60 "
                                      "whitenoise > /dev/null 2>&1";
    double reverb = 0.0, generator = 0.0;
    for (auto _ : state)
    {
        double before = childCpuSeconds();
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox is missing or failed (Debian package sox)");
            return;
        }
        reverb += childCpuSeconds() - before;
        before = childCpuSeconds();
        if (std::system(generatorOnly.c_str()) != 0)
        {
            state.SkipWithError("sox is missing or failed (Debian package sox)");
            return;
        }
        generator += childCpuSeconds() - before;
    }
    reportCost(state, std::max(0.0, reverb - generator), kSeconds * double(state.iterations()));
}

void runTail(benchmark::State& state, int type, bool afterBurst)
{
    UnitUnderTest u(type);
    if (afterBurst)
        for (int b = 0; b < int(kRate) / kFrames; ++b)
        {
            u.fillNoise(0.9f);
            u.processBlock();
        }
    int blocks = 0;
    for (auto _ : state)
    {
        u.fillSilence();
        u.processBlock();
        // Ten seconds of tail, then start over after another burst.
        if (afterBurst && ++blocks == int(10 * kRate) / kFrames)
        {
            state.PauseTiming();
            for (int b = 0; b < int(kRate) / kFrames; ++b)
            {
                u.fillNoise(0.9f);
                u.processBlock();
            }
            blocks = 0;
            state.ResumeTiming();
        }
    }
    reportRate(state);
}

void runParameterMoves(benchmark::State& state, int type)
{
    UnitUnderTest u(type);
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.9f ? 0.05f : value + 0.05f;
        for (int k = 0; k < u.unit->getNumParams(); ++k)
            u.unit->setParameter(k, value);
        u.fillNoise(0.5f);
        u.processBlock();
    }
    reportRate(state);
}
} // namespace

int main(int argc, char** argv)
{
    registerBuiltEffectUnits();
    benchmark::RegisterBenchmark("SoxReverb", runSoxReverb)->Iterations(3)->Unit(benchmark::kMillisecond);
    for (int type = 1; type < kEffectTypeCount; ++type)
    {
        if (std::unique_ptr<EffModule>(createEffectUnit(type)) == nullptr) continue;
        const std::string name = getEffectTypeDisplayName(type);
        benchmark::RegisterBenchmark(("EffectUnit/" + name).c_str(), runLoud, type, false);
        benchmark::RegisterBenchmark(("EffectUnitDefaults/" + name).c_str(), runLoud, type, true);
        benchmark::RegisterBenchmark(("EffectUnitTailAfterBurst/" + name).c_str(), runTail, type, true);
        benchmark::RegisterBenchmark(("EffectUnitSilence/" + name).c_str(), runTail, type, false);
        benchmark::RegisterBenchmark(("EffectUnitParameterMoves/" + name).c_str(), runParameterMoves, type);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
