// The blocks right after a load, at 48 kHz in 128-frame blocks (a budget of 2.67 ms each): the
// master plays the default multi of eight synthesized parts, then a host state, part 1's patch
// file or a multi file (all eight parts) is loaded into it, a key goes down on every part and
// the next blocks are rendered one by one. Counters: "worst_block_ms" (the slowest of those
// blocks, wall time), "worst_block_cpu_ms" (the most CPU time one of them took: steadier on a
// busy machine), "mean_block_ms" and "budget_ms"; the load itself is not timed (it runs off the
// audio thread in a host).

#include "bench/RenderBench.h"

#include "plugin/MasterEventList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace renderbench;

namespace
{
constexpr int kFrames = 128;
constexpr float kRate = 48000.0f;
constexpr double kBudgetMs = 1000.0 * kFrames / kRate;
/** Blocks rendered and timed after each load (0.27 s). */
constexpr int kBlocksAfterLoad = 100;

/** CPU time of the calling thread in milliseconds. */
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * double(t.tv_sec) + 1.0e-6 * double(t.tv_nsec);
}

enum LoadKind
{
    kStateRestore,
    kPatchLoad,
    kMultiLoad
};

void RestoreBlocks(benchmark::State& state)
{
    const auto kind = static_cast<LoadKind>(state.range(0));
    if (useTemporaryDataFolders().empty())
    {
        state.SkipWithError("no temporary data folder");
        return;
    }
    static const std::string failure = writeDefaultSynthMulti();
    if (!failure.empty())
    {
        state.SkipWithError(failure.c_str());
        return;
    }
    KestrinMasterEngine master(nullptr);
    if (!startWithDefaultMulti(master, kRate, kFrames))
    {
        state.SkipWithError("default multi not loaded");
        return;
    }
    master.waitForBackgroundJobs();

    std::vector<std::vector<float>> channels(18, std::vector<float>(kFrames));
    std::vector<float*> outputs;
    for (auto& channel : channels)
        outputs.push_back(channel.data());
    const auto render = [&] { master.processReplacing(nullptr, outputs.data(), kFrames); };
    const auto keys = [&](int status)
    {
        MasterEventList events;
        for (int i = 0; i < kParts; ++i)
            events.addMidi(status | i, keyOfVoice(0), 100, 0);
        master.processEvents(events.asVstEvents());
    };
    for (int b = 0; b < 50; ++b)
        render();

    // What each iteration loads: the master's own state, written the three ways.
    const std::string folder = useTemporaryDataFolders();
    const std::string patchPath = folder + "/Restore.prt_nbr";
    const std::string multiPath = folder + "/Restore.mlt_nbr";
    XjString chunk;
    master.getChunk(chunk);
    const std::string stateText(chunk.getText());
    auto& firstPart = *static_cast<KestrinEngine*>(master.getPart(0));
    if (firstPart.savePatchFile(patchPath.c_str(), "Nimbra") != 1 ||
        master.saveMultiToFile(multiPath.c_str(), nullptr, false) != 1)
    {
        state.SkipWithError("patch or multi not saved");
        master.cleanup();
        return;
    }
    const std::function<int()> load[] = {
        [&] { return master.setChunk(stateText.c_str(), static_cast<int>(stateText.size()) + 1); },
        [&] { return firstPart.loadPatchFromFile(patchPath.c_str(), "Nimbra", -1); },
        [&] { return master.loadMultiFromFile(multiPath.c_str(), "Nimbra", 0); }};

    double worst = 0.0, worstCpu = 0.0, total = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (load[kind]() != 1)
        {
            state.SkipWithError("load failed");
            break;
        }
        keys(0x90);
        state.ResumeTiming();
        for (int b = 0; b < kBlocksAfterLoad; ++b)
        {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            render();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
            worst = std::max(worst, ms);
            total += ms;
            ++blocks;
        }
        state.PauseTiming();
        keys(0x80);
        render();
        state.ResumeTiming();
    }
    state.counters["worst_block_ms"] = worst;
    state.counters["worst_block_cpu_ms"] = worstCpu;
    state.counters["mean_block_ms"] = blocks > 0 ? total / double(blocks) : 0.0;
    state.counters["budget_ms"] = kBudgetMs;
    master.cleanup();
}
BENCHMARK(RestoreBlocks)
    ->ArgName("load")
    ->Arg(kStateRestore)
    ->Arg(kPatchLoad)
    ->Arg(kMultiLoad)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
} // namespace
