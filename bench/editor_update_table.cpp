// The editor's update table: what an engine thread pays to post one change while
// many others wait, and what the editor's tick pays to drain a full table.

#include "gui/toolkit/ParameterUpdateQueue.h"

#include <benchmark/benchmark.h>

namespace
{
struct DiscardingTarget : ParameterUpdateTarget
{
    float sum = 0.0f;
    void updateControl (int, float value) override { sum += value; }
    void updateAll_PC (int, int, int, int* continuation) override
    {
        if (continuation != nullptr)
            *continuation = -1;
    }
    void paramTitlesChanged() override {}
    void refreshPaneControls (GOPane*) override {}
};

void fillWaiting (ParameterUpdateQueue& queue, int waiting)
{
    for (int key = 0; key < waiting; ++key)
        queue.postUpdate (1000 + key, 0.5f, nullptr, -1);
}

/** One parameter changing again and again while range(0) other keys wait. */
void postRepeatedChange (benchmark::State& state)
{
    ParameterUpdateQueue queue;
    queue.setEnabled (true);
    fillWaiting (queue, int (state.range (0)));
    float value = 0.0f;
    for (auto _ : state)
    {
        queue.postUpdate (7, value, nullptr, -1);
        value += 1.0e-6f;
    }
    benchmark::DoNotOptimize (queue.countPending());
}
BENCHMARK (postRepeatedChange)->Arg (0)->Arg (100)->Arg (379);

/** The tick's drain of a table with range(0) waiting changes. */
void drainTable (benchmark::State& state)
{
    ParameterUpdateQueue queue;
    queue.setEnabled (true);
    DiscardingTarget target;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillWaiting (queue, int (state.range (0)));
        state.ResumeTiming();
        queue.drainUpdates (target);
    }
    benchmark::DoNotOptimize (target.sum);
}
BENCHMARK (drainTable)->Arg (1)->Arg (380);
} // namespace
