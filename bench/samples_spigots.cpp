// Streaming sample playback: 256 voices, each reading its own file through a streamed
// spigot, at increments 1.0 and 1.37, in ns per output frame per voice. While they render,
// one voice after another leaves and re-attaches, so that the release of its filled memory
// and a new background fill of its file keep running on the streaming pool.
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kVoices = 256;
constexpr int kRate = 44100;
constexpr int kFrames = 2 * kRate;
constexpr int kHead = 22044; // the default head at 44100 Hz

void putLE(std::vector<unsigned char>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

/** A 16-bit stereo WAV of two sines at frequencies that differ per file. */
void writeWav(const std::string& path, int index)
{
    std::vector<unsigned char> b;
    const uint32_t bytes = uint32_t(kFrames) * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    putLE(b, 36 + bytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, 2, 2);
    putLE(b, kRate, 4);
    putLE(b, kRate * 4, 4);
    putLE(b, 4, 2);
    putLE(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    putLE(b, bytes, 4);
    const double w = 2.0 * M_PI * (110.0 + index) / kRate;
    for (int f = 0; f < kFrames; ++f)
    {
        putLE(b, uint32_t(int16_t(12000.0 * std::sin(w * f))) & 0xFFFF, 2);
        putLE(b, uint32_t(int16_t(12000.0 * std::sin(1.5 * w * f))) & 0xFFFF, 2);
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(b.data(), 1, b.size(), out);
    std::fclose(out);
}

struct Voices
{
    std::filesystem::path folder;
    std::vector<std::unique_ptr<SampleFileSpigot>> spigots;
    std::vector<std::unique_ptr<SampleFileSpigotClone>> readers;

    Voices()
    {
        ThreadPool::configureSubPool(1, 24, "Streaming", 2);
        ThreadPool::configureSubPool(0, 12, "General Purpose", 1);
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-spigots-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        for (int i = 0; i < kVoices; ++i)
        {
            const std::string path = (folder / ("voice" + std::to_string(i) + ".wav")).string();
            writeWav(path, i);
            auto spigot = std::make_unique<SampleFileSpigot>();
            StreamableSampleFile* file = openSampleFile(path.c_str(), nullptr);
            if (file == nullptr || spigot->openFromSampleFile(file, kSpigotStreamed, 0, 60, 440.0f, 1.0f,
                                                              0.5f, nullptr) != kSampleFileOk)
                std::fprintf(stderr, "voice %d could not be opened\n", i);
            spigots.push_back(std::move(spigot));
            readers.push_back(std::make_unique<SampleFileSpigotClone>());
        }
    }
    ~Voices()
    {
        readers.clear();
        spigots.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void start(int voice, double increment)
    {
        SampleFileSpigotClone& reader = *readers[size_t(voice)];
        reader.attach(spigots[size_t(voice)].get(), 261.6f, float(kRate), 0);
        reader.increment = increment;
        reader.position = double((voice * 977) % (kHead / 2));
    }
};

Voices& voices()
{
    static Voices instance;
    return instance;
}

void streamingVoices(benchmark::State& state)
{
    Voices& v = voices();
    const double increment = double(state.range(0)) / 100.0;
    for (int i = 0; i < kVoices; ++i)
        v.start(i, increment);
    const int32_t underrunsBefore = SampleFileSpigot::underrunCount();
    float left[128], right[128];
    int64_t blocks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kVoices; ++i)
        {
            SampleFileSpigotClone& reader = *v.readers[size_t(i)];
            // Voices stay inside the resident head so that every block is real work.
            if (reader.position > double(kHead - 400)) reader.position = double((i * 977) % (kHead / 2));
            reader.render(left, right, 128, 0, nullptr, 0, 0.7f, 0.7f);
        }
        benchmark::DoNotOptimize(left[17]);
        // Every 16th pass one voice leaves (its filled memory is released) and comes back
        // (a new fill of its file starts).
        if ((++blocks & 15) == 0)
        {
            const int voice = int((blocks >> 4) % kVoices);
            v.readers[size_t(voice)]->detach();
            v.start(voice, increment);
        }
    }
    for (int i = 0; i < kVoices; ++i)
        v.readers[size_t(i)]->detach();
    const double frames = double(state.iterations()) * kVoices * 128;
    // Shown as time per output frame per voice (e.g. "8.1ns").
    state.counters["per_frame_voice"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["underruns"] = double(SampleFileSpigot::underrunCount() - underrunsBefore);
}
} // namespace

BENCHMARK(streamingVoices)->Arg(100)->Arg(137)->Unit(benchmark::kMicrosecond)->UseRealTime();
