// Sixteen parts of the real engine each playing a groove loop at 48 kHz: layer A of every part
// plays a stereo clip of 16 slices in a sixteenth-note pattern through its pooled loop oscillator,
// its envelope, filter, level and pan. Fails when a part holds no note or is not heard, before or
// after the timed blocks.
#include "bench/RenderBench.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "content/groove/LayerGroove.h"
#include "content/groove/Loop.h"
#include "content/samples/SampleFileAIF_Archive.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/XjAudioBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace renderbench;

namespace
{
constexpr int kParts = 16;
constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
/** Blocks rendered before the keys go down and again before the timed blocks. */
constexpr int kSettleBlocks = 30;
constexpr int kSlices = 16;
constexpr int kSliceFrames = 6000;

/** Sixteen parts of the real engine, each with the saw patch and a groove on layer A, one key held. */
struct GrooveParts
{
    std::filesystem::path folder;
    std::vector<std::unique_ptr<SynthEngine>> parts;
    std::vector<std::unique_ptr<XjAudioBufferStereoBundle>> bundles;

    GrooveParts()
    {
        folder = std::filesystem::temp_directory_path() / "nimbra-bench-groove";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "loop.aif").string();
        std::vector<float> l(kSlices * kSliceFrames);
        std::vector<float> r(l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double decay = std::exp(-static_cast<double>(i % kSliceFrames) / 1500.0);
            l[i] = static_cast<float>(0.5 * decay * std::sin(0.05 * i));
            r[i] = static_cast<float>(0.5 * decay * std::sin(0.031 * i));
        }
        const float* channels[] = {l.data(), r.data()};
        SampleFileAIF_Archive(path.c_str()).writeSamples(channels, 2, static_cast<int>(l.size()), 44100.0);

        Loop loop;
        std::vector<int> begins;
        std::vector<int> ends;
        std::vector<int> slices;
        for (int s = 0; s < kSlices; ++s)
        {
            LoopSlice slice;
            slice.begin = s * kSliceFrames;
            slice.end = (s + 1) * kSliceFrames;
            slice.pitch = s % 4 == 3 ? 0.6f : 0.5f;
            loop.slices.push_back(slice);
            begins.push_back(s * 1152);
            ends.push_back(s * 1152 + 1100);
            slices.push_back((s * 5) % kSlices);
        }
        begins.push_back(kSlices * 1152);
        loop.sequence = SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), kSlices, 4608, 124.0f, 4, 4);

        registerBuiltEffectUnits();
        for (int p = 0; p < kParts; ++p)
        {
            auto part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base,
                                                      false, 4);
            part->setSampleRate(kRate);
            makeSynthPatch(*part, p % 8);
            part->setLayerGroove(LayerGroove::create(0, XjString(path.c_str()), loop));
            parts.push_back(std::move(part));
            bundles.push_back(std::make_unique<XjAudioBufferStereoBundle>());
        }
        for (int b = 0; b < kSettleBlocks; ++b)
            render();
        for (auto& part : parts)
            noteOn(*part, 60);
        for (int b = 0; b < kSettleBlocks; ++b)
            render();
    }
    ~GrooveParts() { std::filesystem::remove_all(folder); }

    void render() { renderEachPart(parts, bundles, kBlock); }

    /** Empty when every part holds a note that plays its groove and every part is heard. */
    std::string check() const
    {
        for (size_t p = 0; p < parts.size(); ++p)
            if (parts[p]->getLayerGroove() == nullptr) return "part " + std::to_string(p + 1) + " has no groove";
        return checkEachPart(parts, bundles, 1);
    }
};

void BM_SixteenPartsPlayingLoops(benchmark::State& state)
{
    GrooveParts parts;
    std::string error = parts.check();
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        parts.render();
        benchmark::DoNotOptimize(parts.bundles[0]->block(0)->left()[0]);
    }
    error = parts.check();
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixteenPartsPlayingLoops);
} // namespace
