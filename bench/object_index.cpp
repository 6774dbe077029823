// The object index over a library of 10,000 multis: building the index file from
// the object files, and a text query over the loaded index.

#include "IndexBenchSupport.h"

#include "content/index/SimpleProjectObjectIndex.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int kEntries = 10000;

/** A library folder of kEntries small multi documents in 100 category folders, made once per run. */
const std::string& libraryFolder()
{
    // The lambda runs on the first call and later calls reuse the folder. Both benchmarks make
    // that first call before their timed loops, so writing the files is not measured.
    static const std::string folder = []
    {
        char pattern[] = "/tmp/nimbra-bench-index-XXXXXX";
        // mkdtemp fills in the X characters of pattern itself, so it must be a writable array. On
        // failure a fixed path is used.
        const std::string root = mkdtemp(pattern) != nullptr ? pattern : "/tmp/nimbra-bench-index";
        // Set before an index is created, and for the whole process.
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
        const std::string library = root + "/Core";
        const char* types[] = {"Pad", "Bass", "Lead", "Keys", "FX"};
        for (int i = 0; i < kEntries; ++i)
        {
            const std::string category = library + "/Category " + std::to_string(i % 100);
            std::filesystem::create_directories(category);
            const std::string path = category + "/Entry " + std::to_string(i) + ".mlt_nbr";
            // Entry 437 lands in Category 37 with type Lead, Mood 30 and rating 2.
            const std::string attributes = std::string("Type=") + types[i % 5] + ";Mood=Mood " +
                                           std::to_string(i % 37) + ";Rtng=" + std::to_string(i % 5) + ";";
            indexbench::writeIndexedObject(path, attributes);
        }
        return library;
    }();
    return folder;
}

std::unique_ptr<SimpleProjectObjectIndex> loadIndex()
{
    LibraryIndexOptions options;
    options.libraryName = "Core";
    SimpleProjectObjectIndex::LibraryList libraries;
    // The extension has to match the one the entries are written with.
    libraries.push_back(
        std::make_unique<SimpleLibraryObjectIndex>(libraryFolder().c_str(), "mlt_nbr", options));
    return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
}

class Counter : public ObjectIndexCallback
{
public:
    void entryFound(ArchiveElement&) override { ++found; }
    int found = 0;
};

void BM_BuildIndexOf10000Entries(benchmark::State& state)
{
    const std::string indexFile = libraryFolder() + "/mlt_nbr.index";
    for (auto _ : state)
    {
        // Deleting the file makes each iteration start without an index. On a missing file remove
        // just returns false, so the first iteration needs no special case.
        std::filesystem::remove(indexFile);
        auto index = loadIndex();
        benchmark::DoNotOptimize(index.get());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BuildIndexOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextQueryOver10000Entries(benchmark::State& state)
{
    // Loaded once outside the loop, so the timing covers queries alone.
    auto index = loadIndex();
    XjStringList noFilter;
    for (auto _ : state)
    {
        // A fresh counter keeps hits from adding up across iterations.
        Counter counter;
        // The text resembles the Mood values in lower case. Mood 3 itself is on entries 3, 40, 77
        // and so on, 271 in total.
        index->query(&noFilter, nullptr, counter, "mood 3", ObjectIndex::kSortByName);
        benchmark::DoNotOptimize(counter.found);
    }
    // Counts entries in the library, not hits.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TextQueryOver10000Entries)->Unit(benchmark::kMillisecond);
} // namespace
