// Cost of the deferred-parameter drain at the start of a block, for a part's
// 2936 parameters: nothing changed, a pending walk over clean flags, and 160
// changed parameters (the most one drain applies).
#include "engine/part/XjEngine.h"

#include <benchmark/benchmark.h>

namespace
{
class BenchEngine : public XjEngine
{
public:
    BenchEngine() : XjEngine(nullptr, 1, 2936) {}
    void applyParameter(int, float value) override { sink += value; }
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    /** Marks a walk as pending without dirtying any parameter. */
    void setPendingWalks(int n) { pendingUpdates.store(n); }
    float sink = 0.0f;
};

void DrainNothingPending(benchmark::State& state)
{
    BenchEngine engine;
    for (auto _ : state)
        engine.applyDeferredParameters();
    benchmark::DoNotOptimize(engine.sink);
}
BENCHMARK(DrainNothingPending);

void DrainCleanWalk(benchmark::State& state)
{
    BenchEngine engine;
    for (auto _ : state)
    {
        engine.setPendingWalks(1);
        engine.applyDeferredParameters();
    }
    benchmark::DoNotOptimize(engine.sink);
}
BENCHMARK(DrainCleanWalk);

void Drain160Dirty(benchmark::State& state)
{
    BenchEngine engine;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 160; ++i)
            engine.setParameter(i * 18, 0.5f); // spread over the whole table
        state.ResumeTiming();
        engine.applyDeferredParameters();
    }
    benchmark::DoNotOptimize(engine.sink);
}
BENCHMARK(Drain160Dirty);
} // namespace
