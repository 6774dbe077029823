/*
 * Runs one loader thread that adds entries to a project index while two browser threads query it
 * in different sort modes. The browsers count what they find wrong in a shared atomic instead of
 * asserting, and the main thread judges that count, the change notifications and the final size
 * after joining all three threads.
 */
#include "content/index/tests/IndexTestSupport.h"

#include <atomic>
#include <thread>

using namespace indextest;

namespace
{
class CountingListener : public IndexDataChangeListener
{
public:
    void indexDataChanged(ObjectIndex*) override { ++changes; }
    std::atomic<int> changes{0};
};
} // namespace

using ObjectIndexThreads = IndexFolderTest;

// Browsers query while a loader thread adds entries: every query sees a whole
// index, and the number of entries it sees never goes down.
TEST_F(ObjectIndexThreads, QueriesRunWhileALoaderAddsEntries)
{
    writeLibrary();
    LibraryIndexOptions options;
    options.libraryName = "Core";
    SimpleProjectObjectIndex project(
        single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
    CountingListener listener;
    project.addListener(&listener);
    const size_t initial = scan(library, "mlt_nbr").size();
    constexpr int kAdded = 120;

    std::atomic<bool> loading{true};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kAdded; ++i)
            {
                SimpleEntryDescriptor entry;
                entry.name = ("Loaded " + std::to_string(i)).c_str();
                entry.library = "Core";
                entry.folderPath = (library / "Loaded").c_str();
                entry.attributes.add("Type", i % 2 == 0 ? "Pad" : "Bass", true);
                project.addEntry(entry);
            }
            loading = false;
        });

    auto browse = [&](int mode, std::atomic<int>& failures)
    {
        size_t seen = initial;
        // At least two rounds run even if loading has already ended; 2000 bounds the loop.
        for (int round = 0; round < 2000 && (loading || round < 2); ++round)
        {
            NameCollector all;
            XjStringList noFilter;
            project.query(&noFilter, nullptr, all, nullptr, mode);
            // A result may not shrink from one round to the next, nor exceed the initial entries
            // plus the 120 added ones.
            if (all.names.size() < seen || all.names.size() > initial + kAdded) ++failures;
            seen = all.names.size();
            XjStringList values;
            project.getAttributeValues("Type", values, &noFilter, nullptr, AttributeValueCounts());
            XjString folder;
            if (!project.findEntryPathInLibrary("Core", "Thick", folder)) ++failures;
        }
    };
    std::atomic<int> failures{0};
    std::thread byName([&] { browse(ObjectIndex::kSortByName, failures); });
    std::thread streamed([&] { browse(ObjectIndex::kSortStreamed, failures); });
    loader.join();
    byName.join();
    streamed.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(listener.changes.load(), kAdded);
    NameCollector all;
    project.query(nullptr, nullptr, all, nullptr, ObjectIndex::kSortStreamed);
    EXPECT_EQ(all.names.size(), initial + kAdded);
    // The listener is declared after the project and so destroyed before it; removing it here
    // keeps the project from holding a pointer to a dead object.
    project.removeListener(&listener);
}
