// Sixteen parts each playing a groove loop at 48 kHz: one loop oscillator per part on a
// stereo clip of 16 slices, a sixteenth-note pattern and its own edit-group bundle.
#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"
#include "content/groove/SlicedLoopOsc.h"
#include "content/samples/SampleFileAIF_Archive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr int kParts = 16;
constexpr int kBlock = 512;
constexpr int kSlices = 16;
constexpr int kSliceFrames = 6000;

struct TempoHost : SequenceCallback
{
    int onSequenceEvent(int, int, int, int, int, int, float, float, float, const Loop*) override { return 0; }
    float getTempo() override { return 124.0f; }
};

struct GrooveParts
{
    std::filesystem::path folder;
    std::unique_ptr<AudioClip> clip;
    Loop loop;
    TempoHost host;
    std::vector<std::unique_ptr<EditGroupBundle>> bundles;
    std::vector<std::unique_ptr<SlicedLoopOsc>> oscs;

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
        clip = std::make_unique<AudioClip>(XjString(path.c_str()), XjString("Bench"));
        clip->loadAllChannels();
        loop.clip = clip.get();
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
        for (int p = 0; p < kParts; ++p)
        {
            bundles.push_back(std::make_unique<EditGroupBundle>(1));
            oscs.push_back(std::make_unique<SlicedLoopOsc>(440.0f, 44100.0f, 0, 1));
            oscs.back()->setSampleRates(440.0f, 48000.0f);
            oscs.back()->setEditGroupBundle(bundles.back().get());
            oscs.back()->startLoop(loop, 1.0f, p * 97, nullptr, &host, 0, 1.0f, nullptr, 0);
        }
    }
    ~GrooveParts() { std::filesystem::remove_all(folder); }
};

void BM_SixteenPartsPlayingLoops(benchmark::State& state)
{
    GrooveParts parts;
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    for (auto _ : state)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        for (auto& osc : parts.oscs)
            osc->renderBlock(left.data(), right.data(), kBlock, 0);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 48000.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixteenPartsPlayingLoops);
} // namespace
