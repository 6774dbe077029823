// Cost of one controller event through the master's MIDI learn table with 512 learns (128 controllers
// on four channels) that set parameters of part 1: decoding and applying a matching controller, a
// controller that matches none, and a 14-bit NRPN message (99, 98, 6, 38) that matches one learn.
#include "control/MidiLearnManager.h"
#include "plugin/KestrinMasterEngine.h"

#include <benchmark/benchmark.h>

namespace
{
/** Flat id of part 1's parameter local. */
constexpr int partParam(int local) { return 662 + local; }

struct LearnBench
{
    KestrinMasterEngine master{nullptr};
    MidiLearnManager* table = nullptr;

    LearnBench()
    {
        master.initialize(nullptr);
        table = master.getMidiLearnManager();
        for (int i = 0; i < 512; ++i)
            table->addLearn(partParam(700 + i), kLearnController, i % 128, i / 128, false, false, false, nullptr, 0);
        table->addLearn(partParam(2000), kLearnController, 3 * 128 + 10, 0, false, false, true, nullptr, 0);
    }
    ~LearnBench() { master.cleanup(); }
    /** The master's order: decode, then apply when the decoder lets the event through. */
    void controller(int channel, int number, int value)
    {
        LearnControllerParse parse;
        table->parseController(channel, number, value, false, parse);
        if (!parse.processIt) return;
        table->applyControllerInput(channel, parse.number, parse.nrpn >= 0 ? parse.nrpn : parse.value,
                                    kLearnController, parse.fourteenBit);
    }
    /** The value part 1 holds for its parameter local. */
    float partValue(int local) { return master.getPart(0)->getParameter(local); }
};

void ControllerWithMatchingLearn(benchmark::State& state)
{
    LearnBench bench;
    int value = 1;
    for (auto _ : state)
    {
        bench.controller(2, 74, value);
        value = value % 127 + 1;
    }
    if (bench.partValue(700 + 256 + 74) <= 0.0f) state.SkipWithError("the learn did not act");
}
BENCHMARK(ControllerWithMatchingLearn);

void ControllerWithoutLearn(benchmark::State& state)
{
    LearnBench bench;
    int value = 0;
    for (auto _ : state)
    {
        bench.controller(9, 74, value);
        value = (value + 1) & 127;
    }
}
BENCHMARK(ControllerWithoutLearn);

void FourteenBitNrpnMessage(benchmark::State& state)
{
    LearnBench bench;
    int value = 1;
    for (auto _ : state)
    {
        bench.controller(0, 99, 3);
        bench.controller(0, 98, 10);
        bench.controller(0, 6, value);
        bench.controller(0, 38, 5);
        value = value % 127 + 1;
    }
    if (bench.partValue(2000) <= 0.0f) state.SkipWithError("the NRPN learn did not act");
}
BENCHMARK(FourteenBitNrpnMessage);
} // namespace
