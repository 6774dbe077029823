// Cost of the deferred-parameter drain at the start of a block, for a part engine's 2936
// parameters: nothing changed, a pending walk over clean flags, and 160 changed parameters (the
// most one drain applies) spread over the whole table, each applied by the part as in a render.
#include "effects/composite/BuiltEffectUnits.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <benchmark/benchmark.h>

namespace
{
class BenchEngine : public SynthEngine
{
public:
    BenchEngine() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4)
    {
        registerBuiltEffectUnits();
        setSampleRate(48000.0f);
        // The parameters set while the part was built are applied (160 a walk) before any case runs.
        for (int i = 0; i < 64; ++i)
            applyDeferredParameters();
    }
    /** Marks a walk as pending without dirtying any parameter. */
    void setPendingWalks(int n) { pendingUpdates.store(n); }
};

void DrainNothingPending(benchmark::State& state)
{
    BenchEngine engine;
    for (auto _ : state)
        engine.applyDeferredParameters();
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
}
BENCHMARK(Drain160Dirty);
} // namespace
