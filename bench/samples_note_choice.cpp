// The sample choice of one note start at its worst: a multisample of 128 zones whose
// sounds have four layers of sixteen velocity stacks of four round-robin waveforms,
// chosen through a layer's soundsource holder with shuffled round robin. Measured:
// a note in the last zone, and a note whose own zone has no loaded samples so that
// every zone is weighed for the nearest fallback.
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/MultisampleWithSegues.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kZones = 128;
constexpr int kLayers = 4;
constexpr int kStacks = 16;
constexpr int kWaveforms = 4;

struct WorstCase
{
    SampleFileSpigot stream;
    SampledInstrument instrument{"Worst"};
    InstrumentMultisample multisample{"Worst"};
    MultisampleWithSegues holder;

    explicit WorstCase(bool lastZoneUnloaded)
    {
        for (int key = 0; key < kZones; ++key)
        {
            auto* sound = new SingleSound("");
            sound->name.appendFormat("K%d", key);
            sound->id = key;
            for (int l = 0; l < kLayers; ++l)
            {
                auto* layer = new LayerWithStackOfVelocities("");
                layer->name.appendFormat("L%d", l);
                for (int s = 0; s < kStacks; ++s)
                {
                    auto* stack = new VelocityWithStackOfSampleWaveforms();
                    stack->minimum = s * 8;
                    stack->maximum = s * 8 + 7;
                    for (int w = 0; w < kWaveforms; ++w)
                    {
                        auto* waveform = new SampleWaveform();
                        waveform->roundRobinSequenceNum = w;
                        waveform->spigot = lastZoneUnloaded && key == kZones - 1 ? nullptr : &stream;
                        stack->addWaveform(waveform);
                    }
                    layer->addStack(stack);
                }
                sound->addLayer(layer);
            }
            instrument.sounds.addRecord(sound, true);

            auto* zone = new MultisampleZone();
            zone->minPitch = zone->maxPitch = key;
            zone->minVelocity = 0;
            zone->maxVelocity = 127;
            zone->id = key;
            zone->names.group = &instrument;
            multisample.addZone(zone);
        }
        multisample.roundRobinMode = 2;
        holder.setMultisample(&multisample, MultisampleWithSegues::kMainSlot, -1, -1);
    }
};

void noteChoice(benchmark::State& state, bool lastZoneUnloaded)
{
    WorstCase worst(lastZoneUnloaded);
    PlayInfoCrossfadePairsPerLayer pairs;
    int velocity = 1;
    for (auto _ : state)
    {
        worst.holder.findZones(kZones - 1, velocity, 0, nullptr, &pairs, 0, false, false, false);
        benchmark::DoNotOptimize(pairs);
        velocity = velocity % 127 + 1;
    }
}

void BM_NoteInLastZone(benchmark::State& state)
{
    noteChoice(state, false);
}

void BM_NoteFallingBackOverAllZones(benchmark::State& state)
{
    noteChoice(state, true);
}
} // namespace

BENCHMARK(BM_NoteInLastZone);
BENCHMARK(BM_NoteFallingBackOverAllZones);
