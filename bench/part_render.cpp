// One part rendering a held chord of a 4-layer synthesized patch at 48 kHz, in host blocks
// of 512 frames, with the render counters of bench/RenderBench.h.

#include "bench/RenderBench.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace renderbench;

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
/** Blocks rendered before the keys go down and again before the timed blocks. */
constexpr int kSettleBlocks = 30;

std::unique_ptr<SynthEngine> makeFourLayerPart()
{
    registerBuiltEffectUnits();
    auto part =
        std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4);
    part->setSampleRate(kRate);
    const int waveforms[4] = {0, 1, 3, 5};
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        part->setParameter(b + 196, 1.0f);
        part->setParameter(b + 0, intToParam(waveforms[layer]));
        part->setParameter(b + 1, 0.6f);
        part->setParameter(b + 11, 0.25f + 0.15f * layer);
        part->setParameter(b + 6, 0.5f);
        part->setParameter(b + 7, 0.5f);
        part->setParameter(b + 19, intToParam(2));
        part->setParameter(b + 9, intToParam(24));
        part->setParameter(b + 303, 0.8f);
        Stage8* amp = part->getLayer(layer).getEnvelopeShape(0);
        amp->setPointCount(3);
        const float levels[] = {0.0f, 1.0f, 0.8f, 0.0f};
        const float times[] = {0.0f, 0.001f, 0.01f, 0.03f};
        for (int i = 0; i <= 3; ++i)
        {
            amp->setTime(i, times[i]);
            amp->setLevel(i, levels[i]);
        }
    }
    part->setParameter(kLayerBase + 12, intToParam(2));
    part->setParameter(2499, 0.75f);
    part->setParameter(2496, intToParam(63));
    return part;
}

/** Arg: voices held. The part must sound with every voice before and after the timed blocks. */
void BM_PartRender(benchmark::State& state)
{
    auto part = makeFourLayerPart();
    XjAudioBufferStereoBundle bundle;
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    const int voices = static_cast<int>(state.range(0));
    auto renderBlock = [&]
    {
        bundle.resizeAndClear(kBlock);
        part->render(list, kBlock, 1, nullptr, 1.0f, 0.5f, 0, 0);
    };
    // The part takes its parameters a share per block (polyphony among them) before the keys go down.
    for (int b = 0; b < kSettleBlocks; ++b)
        renderBlock();
    for (int v = 0; v < voices; ++v)
        noteOn(*part, 30 + v);
    for (int b = 0; b < kSettleBlocks; ++b)
        renderBlock();
    auto check = [&]
    {
        if (part->countSoundingNotes() != voices) return std::string("not every voice sounds");
        const XjAudioBuffer& block = *bundle.block(bundle.blockCount() - 1);
        if (!isSoundingLevel(stereoLevel(block.left(), block.right(), int(block.frameCount))))
            return std::string("the part does not sound");
        return std::string();
    };
    std::string error = check();
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }

    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        renderBlock();
        benchmark::DoNotOptimize(bundle.block(0)->left()[0]);
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    error = check();
    if (!error.empty())
        state.SkipWithError(error.c_str());
    else
        setRenderCounters(state, voices, double(state.iterations()) * kBlock / kRate, cpuSeconds);
}
BENCHMARK(BM_PartRender)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
} // namespace
