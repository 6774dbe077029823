// Cost of the zero-latency convolution per 32-sample call: the mean and the worst
// call of a stereo 131,072-sample cabinet, whose large partitions spread their FFTs
// over the calls of a period, and of one mono partitioned convolver.
#include "effects/rack/ImpulseCabinet.h"
#include "effects/models/PartitionedConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise(size_t n)
{
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = distribution(generator);
    return x;
}

/** Times every call; reports the mean and the worst in nanoseconds. */
template <typename Call> void timeCalls(benchmark::State& state, Call&& call)
{
    double total = 0.0, worst = 0.0;
    int64_t calls = 0;
    std::vector<double> times;
    times.reserve(size_t(state.max_iterations));
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        total += ns;
        worst = std::max(worst, ns);
        times.push_back(ns);
        ++calls;
    }
    // The worst call is often one the system interrupted; the 99.9th percentile shows the schedule's own peak.
    std::sort(times.begin(), times.end());
    state.counters["p999_ns_per_call"] = times.empty() ? 0.0 : times[times.size() * 999 / 1000];
    state.counters["mean_ns_per_call"] = calls > 0 ? total / double(calls) : 0.0;
    state.counters["worst_ns_per_call"] = worst;
    // 32 samples at 48 kHz last 666,667 ns.
    state.counters["realtime_factor"] = calls > 0 && total > 0.0 ? 666667.0 * double(calls) / total : 0.0;
}
} // namespace

static void CabinetStereo131072(benchmark::State& state)
{
    ImpulseCabinet cabinet;
    cabinet.setSampleRate(48000.0f, 2, 2);
    std::vector<float> impulse = noise(2 * ImpulseCabinet::kMaxFrames);
    cabinet.loadImpulse(0, impulse.data(), ImpulseCabinet::kMaxFrames);
    const std::vector<float> input = noise(4096);
    alignas(16) float left[32], right[32];
    size_t at = 0;
    timeCalls(state, [&] {
        const float* in[2] = {input.data() + at, input.data() + at + 32};
        float* out[2] = {left, right};
        cabinet.process(out, in);
        benchmark::DoNotOptimize(left[0] + right[0]);
        at = (at + 64) % (input.size() - 64);
    });
}
BENCHMARK(CabinetStereo131072)->Iterations(40960);

static void ConvolverMono131072(benchmark::State& state)
{
    PartitionedConvolver convolver;
    const int multipliers[] = {8, 16, 8};
    convolver.configure(32, 3, multipliers, 131072, 32);
    const std::vector<float> impulse = noise(131072);
    convolver.loadImpulse(impulse.data());
    const std::vector<float> input = noise(4096);
    alignas(16) float out[32];
    size_t at = 0;
    timeCalls(state, [&] {
        convolver.process(out, input.data() + at);
        benchmark::DoNotOptimize(out[0]);
        at = (at + 32) % (input.size() - 32);
    });
}
BENCHMARK(ConvolverMono131072)->Iterations(40960);
