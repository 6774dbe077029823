// The master render of eight parts at 48 kHz in 512-frame blocks: mixing, aux
// and master busses and routing around parts that each sound 16 voices (a
// naive sawtooth per voice stands in for the part's own voice
// render), and the same with eight idle parts. "realtime" is audio seconds
// rendered per second of processing.
#include "engine/voice/XjAudioBuffer.h"
#include "plugin/MasterEventList.h"
#include "plugin/ZuzavUvivurEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;
constexpr int kVoices = 16;

/** A part that sums one sawtooth per held key on its channel. */
class SawPart : public XjEngine
{
public:
    SawPart() : XjEngine(nullptr, 1, 2936) {}
    void applyParameter(int, float) override {}
    int processEvents(const Vst2::VstEvents* events) override
    {
        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto& midi = *reinterpret_cast<const Vst2::VstMidiEvent*>(Vst2::eventSlots(*events)[i]);
            const int status = static_cast<unsigned char>(midi.midiData[0]);
            if ((status & 0xF0) == 0x90 && voices < kVoices)
            {
                increments[voices] = (110.0f + 20.0f * static_cast<float>(voices)) / kRate;
                ++voices;
            }
        }
        return 1;
    }
    int render(XjAudioBufferStereoBundle** bundles, int, int, void*, float gain, float, int, int) override
    {
        if (voices == 0) return 0;
        XjAudioBufferStereoBundle& bundle = **bundles;
        for (int b = 0; b < bundle.blockCount(); ++b)
        {
            XjAudioBuffer& block = *bundle.block(b);
            float* left = block.left();
            float* right = block.right();
            for (int v = 0; v < voices; ++v)
            {
                float phase = phases[v];
                const float increment = increments[v];
                for (uint32_t j = 0; j < block.frameCount; ++j)
                {
                    phase += increment;
                    if (phase >= 1.0f) phase -= 1.0f;
                    const float sample = (2.0f * phase - 1.0f) * gain * 0.05f;
                    left[j] += sample;
                    right[j] += sample;
                }
                phases[v] = phase;
            }
        }
        return 0;
    }
    int voices = 0;
    float phases[kVoices] = {};
    float increments[kVoices] = {};
};

class BenchMaster : public ZuzavUvivurEngine
{
public:
    BenchMaster() : ZuzavUvivurEngine(nullptr, 8) {}
    ~BenchMaster() override { cleanup(); }

protected:
    XjEngine* newPart(int) override { return new SawPart(); }
};

void renderBlocks(benchmark::State& state, bool sounding)
{
    BenchMaster master;
    master.initialize(nullptr);
    master.setSampleRate(kRate);
    master.setMaximumBlockSize(kFrames);
    // Parts 0..7 on channels 1..8, pairs 0 (parts 0-3) and 1..4; aux send 1 used by part 2.
    for (int i = 4; i < 8; ++i)
        master.setParameter(ZuzavUvivurEngine::kOutputId + i, 0.02f * static_cast<float>(i - 3));
    master.setParameter(ZuzavUvivurEngine::kAuxSendId + 4 * 2, 0.3f);
    if (sounding)
    {
        MasterEventList events;
        for (int i = 0; i < 8; ++i)
            for (int v = 0; v < kVoices; ++v)
                events.addMidi(0x90 | i, 40 + v, 100, 0);
        master.processEvents(events.asVstEvents());
    }
    std::vector<std::vector<float>> channels(18, std::vector<float>(kFrames));
    std::vector<float*> outputs;
    for (auto& channel : channels)
        outputs.push_back(channel.data());
    for (auto _ : state)
    {
        master.processReplacing(nullptr, outputs.data(), kFrames);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate,
                                                    benchmark::Counter::kIsRate);
}

void MasterRenderEightPartsSixteenVoices(benchmark::State& state)
{
    renderBlocks(state, true);
}
BENCHMARK(MasterRenderEightPartsSixteenVoices);

void MasterRenderEightIdleParts(benchmark::State& state)
{
    renderBlocks(state, false);
}
BENCHMARK(MasterRenderEightIdleParts);
} // namespace
