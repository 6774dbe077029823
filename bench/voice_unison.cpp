// One oscillator voice with its eight detune-unison voices: the main signal plus eight
// table-sine copies rendered through the unison engine, per 128-frame block.
// The "time_per_sample" counter is the cost of one output frame (shown in ns).

#include "engine/modulation/ModMatrix.h"
#include "engine/voice/DetuneUnison.h"
#include "engine/voice/SineTable.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"
#include "engine/voice/XjAudioBuffer.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr float kTwoPi = 6.2831855f;

/** A sine oscillator whose eight unison copies each keep their own phase. */
class SineVoices : public VoiceMultiplierDataSource_Callback
{
public:
    void setVoicePhase(int voice, float phase, int, int, int) override { phases[voice] = phase * kTwoPi; }
    float getVoicePhase(int voice) override { return phases[voice] / kTwoPi; }
    void setVoiceFrequency(int voice, float f) override { increments[voice] = kTwoPi * f / 44100.0f; }
    int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int, float*, int, int) override
    {
        float phase = phases[voice];
        const float increment = increments[voice];
        float* left = block.left();
        float* right = block.right();
        for (int k = 0; k < frames; ++k)
        {
            left[k] = right[k] = sine.read(phase);
            phase += increment;
            if (phase >= kTwoPi) phase -= kTwoPi;
        }
        phases[voice] = phase;
        return 1;
    }
    float getBaseFrequency(int) override { return 220.0f; }
    float getSampleRate(int) override { return 44100.0f; }

    void renderMain(XjAudioBuffer& block)
    {
        setVoiceFrequency(8, 220.0f);
        renderVoice(8, block, int(block.frameCount), 0, nullptr, 0, 0);
    }

    SineTable sine;
    float phases[9] = {};
    float increments[9] = {};
};

void BM_OscillatorWithEightUnisonVoices(benchmark::State& state)
{
    SineVoices source;
    DetuneUnison unison;
    unison.source = &source;
    unison.reset(0.8f, 0.5f, 0.0f);
    ModTarget voices, spread, width;
    voices.base = 1.0f;
    spread.base = 0.4f;
    width.base = 0.7f;
    XjAudioBuffer block;

    for (auto _ : state)
    {
        block.clear(XjAudioBuffer::kMaxFrames);
        source.renderMain(block);
        unison.render(block, 0, nullptr, 0, &voices, &spread, &width, 1.0f, 0.0f);
        benchmark::DoNotOptimize(block.samples);
    }
    // Seconds per frame, printed with an SI prefix (n = nanoseconds).
    state.counters["time_per_sample"] =
        benchmark::Counter(double(state.iterations()) * XjAudioBuffer::kMaxFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_OscillatorWithEightUnisonVoices);
