// The sound browser over an index of 10,000 patches: from the last keystroke of a
// search text to its rows in the result list (the query on the browser's worker,
// the answer applied by the pane's idle), and the query passes alone.

#include "IndexBenchSupport.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserQuery.h"
#include "gui/browser/ObjectIndexBrowser.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr int kEntries = 10000;

/** A library of kEntries patch documents in 40 category folders, made once per run. */
const std::string& libraryFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/nimbra-bench-browser-XXXXXX";
        const std::string root = mkdtemp(pattern) != nullptr ? pattern : "/tmp/nimbra-bench-browser";
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        const std::string library = root + "/Factory/Core Library";
        const char* types[] = {"Synth", "Organ", "FM", "Sampled", "Noise"};
        const char* genres[] = {"Pop", "Ambient", "Techno", "Funk", "Cinematic", "Rock"};
        const char* words[] = {"Soft", "Bright", "Round", "Deep", "Warm", "Glass", "Dark", "Wide"};
        const char* kinds[] = {"Pad", "Lead", "Bass", "Pluck", "Bell", "Keys", "Strings", "Hit"};
        for (int i = 0; i < kEntries; ++i)
        {
            const std::string category = library + "/" + kinds[i % 8] + "/Set " + std::to_string(i % 5);
            std::filesystem::create_directories(category);
            const std::string name = std::string(words[(i / 8) % 8]) + " " + kinds[i % 8] + " " + std::to_string(i);
            const std::string attributes = std::string("Type=") + types[i % 5] + ";Genre=" + genres[i % 6] +
                                           ";Mood=Mood " + std::to_string(i % 37) + ";Rtng=" + std::to_string(i % 6) +
                                           ";";
            indexbench::writeIndexedObject(category + "/" + name + ".prt_nbr", attributes);
        }
        return library;
    }();
    return folder;
}

std::unique_ptr<SimpleProjectObjectIndex> loadIndex()
{
    LibraryIndexOptions options;
    options.libraryName = "Core Library";
    SimpleProjectObjectIndex::LibraryList libraries;
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(libraryFolder().c_str(), "prt_nbr", options));
    return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
}

/** Keystroke to rows: the search field's report, the worker's query, the idle that fills the list. */
void BM_SearchKeystrokeToListOver10000Entries(benchmark::State& state)
{
    auto index = loadIndex();
    ObjectIndexBrowser browser(nullptr, -1, 5, 177);
    browser.buildControls("Patch", 0, 0, index.get(), nullptr, 1, nullptr, true);
    browser.setColumnAttribute(0, "Library");
    browser.runQuery(0, true);
    browser.waitForQuery(60000); // the first query reads the entries
    // The cleared field lists every entry: the largest list to fill.
    const char* texts[] = {"warm pad", "bright OR glass", "NOT synth", "pad AND techno", "Search"};
    int turn = 0;
    double worstMs = 0.0;
    size_t rows = 0;
    for (auto _ : state)
    {
        browser.setSearchText(texts[turn++ % 5]);
        const auto start = std::chrono::steady_clock::now();
        browser.valueChanged(nullptr, browser.getSearchField());
        while (browser.idle() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        rows = size_t(browser.getCurrentList()->getList()->getLineCount());
    }
    state.counters["rows"] = double(rows);
    state.counters["worst_ms"] = worstMs;
    std::printf("keystroke to list over %d entries: worst %.2f ms (goal 50 ms)\n", kEntries, worstMs);
}
BENCHMARK(BM_SearchKeystrokeToListOver10000Entries)->Unit(benchmark::kMillisecond)->Iterations(40);

/** The query passes alone (filters, search, sort) over the in-memory entries. */
void BM_QueryPassesOver10000Entries(benchmark::State& state)
{
    auto index = loadIndex();
    auto entries = std::make_shared<BrowserEntrySet>();
    entries->load(*index);
    BrowserQueryInput input;
    input.columnName[0] = "Library";
    input.columnName[1] = "Type";
    input.selected[1] = {"Synth", "FM"};
    input.searchText = "warm";
    input.sortSettings.mode = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        BrowserQueryResult result = BrowserQuery::run(entries, input);
        benchmark::DoNotOptimize(result.rows.data());
    }
}
BENCHMARK(BM_QueryPassesOver10000Entries)->Arg(kSortAToZ)->Arg(kSortRatings)->Arg(kSortRandom)->Arg(kSortNewestFirst)
    ->Unit(benchmark::kMillisecond);
} // namespace
