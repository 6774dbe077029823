// Creation time of an instance over a user library of 5,000 patches that has no index file yet: the
// master engine started as the plug-in starts it (the library-index builder installed, initialised,
// rate and block size set, the default multi read), its data folder a temporary one. The patches are
// written once, through the engine's own patch document, in 50 category folders. Before every
// creation the index file is removed and the process-wide indexes are released, so every instance
// meets an unindexed library (the instance that wrote the patches has set up what the process
// shares). Counters: "create_ms" (the mean), "create_min_ms" (the fastest, least disturbed by other
// load), "index_ready_ms" (from the start of a creation until the indexes are built, in the
// background) and "create_budget_ms".

#include "bench/RenderBench.h"
#include "plugin/ProjectObjectIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

using namespace renderbench;

namespace
{
constexpr int kPatchCount = 5000;
constexpr int kCategoryCount = 50;
constexpr double kCreateBudgetMs = 150.0;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/** Writes the library's patches with an instance that builds no index; empty on success, else what failed. */
std::string writeLibrary(std::filesystem::path& library)
{
    ObjectIndexBuilder::setInstance(nullptr);
    KestrinMasterEngine writer(nullptr);
    writer.initialize(nullptr);
    XjString data;
    writer.getDataFolder(data);
    library = std::filesystem::path(data.getText()) / "Settings Library/Patches/User";
    auto& part = *static_cast<KestrinEngine*>(writer.getPart(0));
    makeSynthPatch(part, 0);
    for (int i = 0; i < kPatchCount; ++i)
    {
        const auto folder = library / ("Category " + std::to_string(i % kCategoryCount));
        std::filesystem::create_directories(folder);
        const auto path = folder / ("Patch " + std::to_string(i) + ".prt_nbr");
        if (part.savePatchFile(path.c_str(), "User") != 1) return "cannot write " + path.string();
    }
    writer.cleanup();
    ZuzavUvivurEngine::releaseSearchIndexes();
    return {};
}

void InstanceCreateOverLibrary(benchmark::State& state)
{
    if (useTemporaryDataFolders().empty())
    {
        state.SkipWithError("no temporary data folder");
        return;
    }
    std::filesystem::path library;
    if (const std::string failed = writeLibrary(library); !failed.empty())
    {
        state.SkipWithError(failed.c_str());
        return;
    }
    // As the plug-in's factory does.
    ObjectIndexBuilder::installLibraryBuilder();

    double ms = 0.0, fastest = 0.0, ready = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ZuzavUvivurEngine::releaseSearchIndexes();
        std::filesystem::remove(library / "prt_nbr.index");
        state.ResumeTiming();

        const auto start = Clock::now();
        auto master = std::make_unique<KestrinMasterEngine>(nullptr);
        startWithDefaultMulti(*master, 48000.0f, 128); // no default multi here: the factory settings
        const double took = millisecondsSince(start);

        state.PauseTiming();
        if (!master->waitForSearchIndexes() || ZuzavUvivurEngine::getPatchIndex() == nullptr)
        {
            state.SkipWithError("the patch index was not built");
            return;
        }
        ready += millisecondsSince(start);
        XjString folder;
        if (!ZuzavUvivurEngine::getPatchIndex()->findEntryPath("User", "Patch 4999", folder))
        {
            state.SkipWithError("the last patch is not in the index");
            return;
        }
        ms += took;
        fastest = count == 0 ? took : std::min(fastest, took);
        ++count;
        master->cleanup();
        master.reset();
        state.ResumeTiming();
    }
    state.counters["create_ms"] = ms / count;
    state.counters["create_min_ms"] = fastest;
    state.counters["index_ready_ms"] = ready / count;
    state.counters["create_budget_ms"] = kCreateBudgetMs;
    state.counters["patches"] = kPatchCount;
}
BENCHMARK(InstanceCreateOverLibrary)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
