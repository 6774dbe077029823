// Memory and creation time of one instance: the master engine created and initialised as the
// plug-in's processor does (eight parts with their note pools, racks and indexes) at 48 kHz.
// One instance is made and freed before the timed ones, so the process-wide objects (thread
// pools, sample database, static tables) are not counted. Counters: "heap_MiB" (bytes the
// allocator holds for the instance), "rss_MiB" (resident memory it adds), "create_ms" (wall time
// of the creation, the mean), "create_min_ms" (the fastest creation: the figure least disturbed by
// other load on a shared machine) and the budgets "heap_budget_MiB" and "create_budget_ms".

#include "bench/RenderBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <unistd.h>

using namespace renderbench;

namespace
{
constexpr double kHeapBudgetMiB = 64.0;
constexpr double kCreateBudgetMs = 150.0;
constexpr double kMiB = 1024.0 * 1024.0;

/** Bytes the allocator has handed out and not taken back (small blocks and mapped ones). */
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

/** Resident bytes of the process. */
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

std::unique_ptr<KestrinMasterEngine> createInstance()
{
    auto master = std::make_unique<KestrinMasterEngine>(nullptr);
    startWithDefaultMulti(*master, 48000.0f, 128); // no default multi here: the factory settings
    master->waitForBackgroundJobs();
    return master;
}

void InstanceCreate(benchmark::State& state)
{
    if (useTemporaryDataFolders().empty())
    {
        state.SkipWithError("no temporary data folder");
        return;
    }
    createInstance()->cleanup();
    double heap = 0.0, rss = 0.0, ms = 0.0, fastest = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        malloc_trim(0);
        const double heapBefore = heapBytes();
        const double rssBefore = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        auto master = createInstance();
        const auto end = std::chrono::steady_clock::now();
        heap += heapBytes() - heapBefore;
        rss += residentBytes() - rssBefore;
        const double took = std::chrono::duration<double, std::milli>(end - start).count();
        ms += took;
        fastest = count == 0 ? took : std::min(fastest, took);
        ++count;
        state.PauseTiming();
        master->cleanup();
        master.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = heap / count / kMiB;
    state.counters["rss_MiB"] = rss / count / kMiB;
    state.counters["create_ms"] = ms / count;
    state.counters["create_min_ms"] = fastest;
    state.counters["heap_budget_MiB"] = kHeapBudgetMiB;
    state.counters["create_budget_ms"] = kCreateBudgetMs;
}
BENCHMARK(InstanceCreate)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
