// 256 streamed sampled voices at 48 kHz through eight real parts: layer A of every part plays a
// multisample of sixteen stereo 24-bit WAV files (written here, three seconds each, far longer
// than the resident head, looping over their last two seconds) through its filter and envelopes,
// 32 held notes to a part spread over all sixteen files. Reports the real-time factor (seconds of
// audio per second of wall time), the underruns of the sample streams during the timed blocks,
// and "fill_load": CPU seconds of the background threads (stream fills and their helper) per
// second of wall time. Fails when a part is not heard or holds fewer notes than asked.
#include "bench/RenderBench.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileWAV_Archive.h"
#include "content/samples/testing/StackLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/testing/InstallingClient.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjStringList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace renderbench;

namespace
{
constexpr int kVoicesPerPart = 32;
constexpr int kFiles = 16;
constexpr int kBlock = 256;
constexpr int kRate = 48000;
constexpr int kFileFrames = 3 * kRate;
constexpr int kRootKey = 60;
const char* const kLibrary = "Streams";

/** The velocity stack of file f: velocities 8 f + 1 .. 8 f + 8 (the last one up to 127). */
int velocityOfFile(int f)
{
    return 8 * f + 4;
}

/** A stereo 24-bit WAV of two sines (a fifth apart, pitch per file), root key 60, looping over its last two seconds. */
bool writeStereoWav(const std::string& path, int f)
{
    std::vector<float> left(kFileFrames), right(kFileFrames);
    const double w = 2.0 * M_PI * (220.0 + 7.0 * f) / kRate;
    for (int i = 0; i < kFileFrames; ++i)
    {
        left[size_t(i)] = float(0.3 * std::sin(w * i));
        right[size_t(i)] = float(0.3 * std::sin(1.5 * w * i));
    }
    const float* channels[] = {left.data(), right.data()};
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = writeWav24(out, kFileFrames, 2, 24, kRate, channels, kRootKey, kRate, kFileFrames - 1);
    return std::fclose(out) == 0 && written;
}

/** Writes the library root/Streams: one multisample whose sixteen velocity stacks hold a file each. */
std::string writeLibrary(const std::string& root)
{
    const std::string folder = root + "/" + kLibrary;
    std::filesystem::create_directories(folder + "/Waves");
    std::vector<sampledpart::StackFile> files;
    for (int f = 0; f < kFiles; ++f)
    {
        const std::string path = folder + "/Waves/stream" + std::to_string(f) + ".wav";
        if (!writeStereoWav(path, f)) return "";
        files.push_back({8 * f + 1, f == kFiles - 1 ? 127 : 8 * f + 8, path});
    }
    return sampledpart::writeStackLibrary(root, kLibrary, files, kRootKey);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1.0e-9 * double(t.tv_nsec);
}

/** Eight parts with the saw patch's filter and envelopes on a sampled layer A, 32 notes held on each. */
struct StreamingParts
{
    std::filesystem::path folder;
    SampleDatabaseWithSpigots database;
    sampledpart::InstallingClient client;
    std::vector<std::unique_ptr<SynthEngine>> parts;
    std::vector<std::unique_ptr<XjAudioBufferStereoBundle>> bundles;
    std::string error;

    StreamingParts()
    {
        ThreadPool::configureSubPool(1, 24, "Streaming", 2);
        ThreadPool::configureSubPool(0, 12, "General Purpose", 1);
        folder = useTemporaryDataFolders() + "/samples";
        const std::string multisample = writeLibrary(folder.string());
        if (multisample.empty())
        {
            error = "the sample files could not be written";
            return;
        }
        XjStringList roots;
        XjString root(folder.c_str());
        roots.addString(&root, true);
        database.registerClient(roots, &client);

        SoundsourceEntry entry;
        entry.name = multisample.c_str();
        entry.library = kLibrary;
        registerBuiltEffectUnits();
        for (int p = 0; p < kParts; ++p)
        {
            auto part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base,
                                                      false, 4);
            part->setSampleRate(float(kRate));
            makeSynthPatch(*part, p);
            // Cutoffs from 0.7 up turn a sampled layer's output into NaN at 48 kHz (reported): kept below.
            part->setParameter(kLayerBase + 303, 0.5f + 0.02f * float(p));
            part->setParameter(kLayerBase, intToParam(10000)); // layer A plays the multisample
            part->setParameter(kMultisampleBase + 0, 0.75f);    // its sample layer 1 at unity gain
            part->setParameter(kMultisampleBase + 5, 1.0f);     // and switched on
            part->setSampleLoadService(&database);
            part->setLoadHandler(&client);
            client.parts.push_back(part.get());
            part->getSoundsourceLoader()->loadSoundsourceSlot(0, entry, false, 0, ThinningRule());
            parts.push_back(std::move(part));
            bundles.push_back(std::make_unique<XjAudioBufferStereoBundle>());
        }
        for (auto& part : parts)
        {
            SoundsourceLoadController& loader = *part->getSoundsourceLoader();
            for (int i = 0; i < 3000 && (loader.getSlotMultisample(0, 0) == nullptr || loader.getLoadsInFlight() > 0);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (loader.getSlotMultisample(0, 0) == nullptr) error = "a part's multisample did not load";
        }
        render();
        for (int p = 0; p < kParts; ++p)
            for (int v = 0; v < kVoicesPerPart; ++v)
                noteOn(*parts[size_t(p)], 40 + v, velocityOfFile((p * kVoicesPerPart + v) % kFiles));
        // Past the attack and into the part of the files that streams in.
        for (int b = 0; b < kRate / kBlock; ++b)
            render();
    }
    ~StreamingParts()
    {
        client.parts.clear();
        parts.clear();
    }

    void render() { renderEachPart(parts, bundles, kBlock); }

    /** Empty when every part holds its notes and is heard. */
    std::string check() const { return error.empty() ? checkEachPart(parts, bundles, kVoicesPerPart) : error; }
};

void BM_StreamedVoices(benchmark::State& state)
{
    StreamingParts parts;
    std::string error = parts.check();
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const int32_t underrunsBefore = SampleFileSpigot::underrunCount();
    const double processBefore = processCpuSeconds();
    const double threadBefore = threadCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        parts.render();
        benchmark::DoNotOptimize(parts.bundles[0]->block(0)->left()[0]);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double renderCpu = threadCpuSeconds() - threadBefore;
    const double backgroundCpu = processCpuSeconds() - processBefore - renderCpu;
    error = parts.check();
    if (!error.empty()) state.SkipWithError(error.c_str());

    const double audioSeconds = double(state.iterations()) * kBlock / kRate;
    state.counters["voices"] = kParts * kVoicesPerPart;
    state.counters["realtime_factor"] = wall > 0.0 ? audioSeconds / wall : 0.0;
    state.counters["render_cpu_rtf"] = renderCpu > 0.0 ? audioSeconds / renderCpu : 0.0;
    state.counters["underruns"] = double(SampleFileSpigot::underrunCount() - underrunsBefore);
    state.counters["fill_load"] = wall > 0.0 ? backgroundCpu / wall : 0.0;
}
BENCHMARK(BM_StreamedVoices)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
