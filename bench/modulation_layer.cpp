// Cost of one layer's modulation update per 128-frame pass: the amplitude, filter
// and modulation envelopes and the LFO of every sounding voice, the part's eight
// LFOs, and a matrix with all 48 routes in use.

#include "engine/modulation/LFO.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/MultiModeEnvelope.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The LFO ticks, envelope renders and ramp advances all take this length, and items are counted as
// iterations times it, so the items rate reads as frames per second.
constexpr int kFrames = 128;

struct VoiceModulation
{
    MultiModeEnvelope amp, filter, mod;
    LFO lfo;
};

// The matrix is handed plain addresses of sources and targets. The sources are therefore members,
// and the targets sit behind unique_ptr, so growth of the vector does not move a target already
// added.
struct LayerRig
{
    ModMatrix matrix;
    ModSource partLfoSources[8];
    LFO partLfos[8];
    ModSource ampSource, filterSource, modSource, voiceLfoSource;
    std::vector<std::unique_ptr<ModTarget>> targets;
    std::vector<std::unique_ptr<VoiceModulation>> voices;

    explicit LayerRig(int voiceCount)
    {
        for (int i = 0; i < 8; ++i)
        {
            partLfoSources[i].bipolar = 1;
            partLfos[i].setWaveform(i % 7);
            partLfos[i].setup(0.5f, 0.5f, 0.5f + static_cast<float>(i));
            matrix.addSource(&partLfoSources[i], "LFO");
        }
        voiceLfoSource.bipolar = 1;
        matrix.addSource(&ampSource, "Layer A AENV");
        matrix.addSource(&filterSource, "Layer A FENV");
        matrix.addSource(&modSource, "ModEnv1");
        matrix.addSource(&voiceLfoSource, "LFO voice");
        matrix.beginTargetGroup(4);
        for (int t = 0; t < 64; ++t)
        {
            targets.push_back(std::make_unique<ModTarget>());
            targets.back()->paramId = 100 + t;
            matrix.addTarget(targets.back().get(), "target", 100 + t, nullptr, 0);
        }
        matrix.endTargetGroup();
        // Source numbers wrap at the matrix's own count, so they stay in range if sources are
        // added or dropped. Target numbers wrap at 16, so routes share targets: slots 3, 19 and 35
        // all take number 3, and numbers 16 to 63 get no route.
        for (int s = 0; s < kModSlotCount; ++s)
        {
            matrix.setSlotSource(s % matrix.getSourceCount(), s);
            matrix.setSlotTarget(s % 16, s);
            matrix.setSlotSmoothing(s, s % 2 == 0 ? 0.6f : 0.0f);
            matrix.setSlotAll(s, s % 5 == 0 ? 1 : 0);
        }

        MultiModeEnvelopeInitializer list(8);
        for (int i = 0; i <= 8; ++i)
        {
            // A list made with 8 is filled at points 0 to 8 inclusive. Levels go 0.3, 0.9, 0.3 and
            // so on, ending at 0.
            list.levels[i] = i == 8 ? 0.0f : (i % 2 == 0 ? 0.3f : 0.9f);
            list.lengths[i] = 2000 + 500 * i;
            // Gives nine different shapes: 0, 7, 14, 21, 6, 13, 20, 5, 12.
            list.shapes[i] = (i * 7) % 22;
            list.curves[i] = 0.3f;
        }
        list.loop = 1;
        for (int v = 0; v < voiceCount; ++v)
        {
            voices.push_back(std::make_unique<VoiceModulation>());
            VoiceModulation& voice = *voices.back();
            // All envelopes start from the same list with the same arguments; the voices differ in
            // their LFOs alone.
            for (MultiModeEnvelope* envelope : {&voice.amp, &voice.filter, &voice.mod})
                envelope->start(list, list.loop, 0, 120.0f, 44100.0f, 0.0f, 0, 0, 120.0f);
            // Voice 12, for example, gets waveform 3 and restarts with 0.2 as its second argument.
            voice.lfo.setWaveform(v % 9);
            voice.lfo.restart(0, 0.1f * static_cast<float>(v % 10), 0.3f);
        }
    }

    // Sources are refreshed first and the matrix advances once afterwards, not once per voice. The
    // part LFOs pass -1 where voice sources pass their voice number.
    void pass()
    {
        for (int i = 0; i < 8; ++i)
            partLfoSources[i].setValue(partLfos[i].tick(kFrames), -1);
        for (int v = 0; v < static_cast<int>(voices.size()); ++v)
        {
            VoiceModulation& voice = *voices[v];
            float level = 0.0f;
            int active = 0, event = 0;
            // The three renders share level, so its value has to reach its source before the next
            // render runs.
            voice.amp.render(0, level, active, kFrames, event);
            ampSource.setValue(level, v);
            voice.filter.render(0, level, active, kFrames, event);
            filterSource.setValue(level, v);
            voice.mod.render(0, level, active, kFrames, event);
            modSource.setValue(level, v);
            voiceLfoSource.setValue(voice.lfo.tick(kFrames), v);
        }
        matrix.advanceSourceRamps(kFrames);
        matrix.advanceSmoothing();
    }
};
} // namespace

static void BM_LayerModulationPass(benchmark::State& state)
{
    LayerRig rig(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        rig.pass();
        benchmark::DoNotOptimize(rig.targets[3]->voiceSums[0]);
    }
    // The voice count is left out: a pass counts 128 items with 64 voices as with one.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LayerModulationPass)->Arg(1)->Arg(16)->Arg(64);

static void BM_EnvelopeAdvance(benchmark::State& state)
{
    MultiModeEnvelopeInitializer list(8);
    for (int i = 0; i <= 8; ++i)
    {
        list.lengths[i] = 100000;
        // All points take the shape under test, so one run measures one shape.
        list.shapes[i] = static_cast<int>(state.range(0));
        list.levels[i] = i % 2 == 0 ? 0.2f : 0.8f;
    }
    list.loop = 1;
    MultiModeEnvelope envelope;
    envelope.start(list, 1, 0, 120.0f, 44100.0f, 0.0f, 0, 0, 120.0f);
    for (auto _ : state)
    {
        float level = 0.0f;
        int active = 0, event = 0;
        envelope.render(0, level, active, kFrames, event);
        benchmark::DoNotOptimize(level);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EnvelopeAdvance)->Arg(0)->Arg(14)->Arg(18)->Arg(19);

static void BM_ChaosLfoTick(benchmark::State& state)
{
    LFO lfo;
    lfo.setWaveform(6);
    for (auto _ : state)
        benchmark::DoNotOptimize(lfo.tick(kFrames));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ChaosLfoTick);
