// Reading sample files into the float buffer: a 60 s stereo 24-bit WAV and a FLAC
// of the same audio, in MB of 24-bit PCM per second, and the background fill's
// latency from the request to the last frame in memory.
#include "content/samples/SampleFileWAV_Archive.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kFrames = 60 * kRate;

// The WAV is synthesised, closed and then reopened as the source of the FLAC, so both files hold
// the same audio. If that conversion fails, only a message is printed.
struct Fixture
{
    std::filesystem::path folder;
    std::string wav, flac;

    Fixture()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string that
        // outlives the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        wav = (folder / "bench.wav").string();
        flac = (folder / "bench.flc").string();
        std::vector<float> left(kFrames), right(kFrames);
        uint32_t noise = 1;
        for (int i = 0; i < kFrames; ++i)
        {
            // Unsigned wrap-around gives a repeatable sequence from the fixed seed. Read as a
            // signed number and scaled by 0.05 / 2^31, it stays within +-0.05, so with the 0.6
            // sine a sample peaks near 0.65, below full scale.
            noise = noise * 1664525u + 1013904223u;
            const float n = float(int32_t(noise)) * (0.05f / 2147483648.0f);
            left[size_t(i)] = 0.6f * std::sin(float(i) * 0.0627f) + n;
            right[size_t(i)] = 0.6f * std::sin(float(i) * 0.0411f) - n;
        }
        const float* arrays[2] = {left.data(), right.data()};
        FILE* out = std::fopen(wav.c_str(), "wb");
        writeWav24(out, kFrames, 2, 24, kRate, arrays, 60, 0, 0);
        std::fclose(out);
        StreamableSampleFile* file = openSampleFile(wav.c_str(), nullptr);
        if (file == nullptr || file->writeAsFLAC(flac.c_str(), 0) != 1)
            std::fprintf(stderr, "bench fixture could not be made\n");
        delete file;
        ThreadPool::configureSubPool(1, 4, "Streaming", 2);
        ThreadPool::configureSubPool(0, 2, "General Purpose", 1);
    }
    ~Fixture()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture()
{
    // Built on first use and kept until exit, so repeated calls of the benchmark functions share
    // one pair of files.
    static Fixture f;
    return f;
}

// Opening and deleting the file lie inside the timed loop and count towards the result.
void readWhole(benchmark::State& state, const std::string& path)
{
    for (auto _ : state)
    {
        StreamableSampleFile* file = openSampleFile(path.c_str(), nullptr);
        if (file == nullptr)
        {
            state.SkipWithError("cannot open");
            return;
        }
        file->readFrames(2, nullptr, 0, 0, -1, false, nullptr, 0.0f);
        benchmark::DoNotOptimize(file->buffer.fullLeft[kFrames - 1]);
        delete file;
    }
    // Six bytes per frame are two channels of three bytes, 15,876,000 bytes a pass. FLAC is
    // counted by this decoded size too, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames) * 6);
}

void BM_ReadWav24Stereo60s(benchmark::State& state)
{
    readWhole(state, fixture().wav);
}
void BM_ReadFlac24Stereo60s(benchmark::State& state)
{
    readWhole(state, fixture().flac);
}

/** From the fill request to the whole file in memory, with no pause between steps. */
void fillLatency(benchmark::State& state, const std::string& path)
{
    // The argument is in tenths: 1 sets 0.1 and 5 sets 0.5.
    setStreamReadSize(float(state.range(0)) / 10.0f);
    for (auto _ : state)
    {
        StreamableSampleFile* file = openSampleFile(path.c_str(), nullptr);
        if (file == nullptr)
        {
            state.SkipWithError("cannot open");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f);
        for (;;)
        {
            {
                // The lock ends before the yield, so the fill can take the mutex between polls.
                // The wait relies on fillJobActive being set by the time readFrames returns.
                std::lock_guard<std::mutex> lock(file->fillJobMutex);
                if (!file->fillJobActive) break;
            }
            std::this_thread::yield();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Deleted only once the job is inactive, and after the time was taken.
        delete file;
    }
    setStreamReadSize(0.1f);
}

void BM_FillLatencyWav(benchmark::State& state)
{
    fillLatency(state, fixture().wav);
}
void BM_FillLatencyFlac(benchmark::State& state)
{
    fillLatency(state, fixture().flac);
}
} // namespace

BENCHMARK(BM_ReadWav24Stereo60s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlac24Stereo60s)->Unit(benchmark::kMillisecond);
// Manual time makes the framework use the value from SetIterationTime, which leaves out opening
// and deleting.
BENCHMARK(BM_FillLatencyWav)->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLatencyFlac)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
