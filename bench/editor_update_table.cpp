// The editor's update table: what an engine thread pays to post one change while
// many others wait.

#include "gui/toolkit/params/ParameterUpdateQueue.h"

#include <benchmark/benchmark.h>

namespace
{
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
} // namespace
