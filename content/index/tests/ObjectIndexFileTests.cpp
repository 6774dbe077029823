/*
 * Follows an index file through its life: built from object files, saved, reloaded, repaired,
 * extended and refused. Most tests load a project over the temporary library, flatten its entries
 * into an EntryMap and compare that with expectedFromScan(), which derives the same map from the
 * object files alone. Loading is not passive, since it can create or refresh mlt_nbr.index, so the
 * order in which files are written and projects loaded decides what is being tested. A fresh
 * project from loadProject() is how the tests see what really reached the disk.
 */
#include "content/index/tests/IndexTestSupport.h"

#include <atomic>
#include <fstream>

using namespace indextest;

namespace
{
using EntryMap = std::map<std::string, std::pair<std::string, Pairs>>;

// Entries are keyed by name alone, so test objects need names that are unique across folders; a
// later one would replace an earlier one. Pairs stay in index order, so comparing two maps checks
// that order as well.
EntryMap entriesOf(SimpleProjectObjectIndex& project)
{
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    project.collectEntries(entries, nullptr, nullptr);
    EntryMap map;
    for (const auto& entry : entries)
        map[entry->name.getText()] = {entry->folderPath.getText(), pairsOf(entry->attributes)};
    return map;
}

class ObjectIndexFiles : public IndexFolderTest
{
protected:
    // Each call also redirects member to the new library index. After a second load, member no
    // longer refers to the first project, even if that one is still alive.
    std::unique_ptr<SimpleProjectObjectIndex> loadProject(const char* name = "Core",
                                                          const std::atomic<bool>* cancel = nullptr)
    {
        LibraryIndexOptions options;
        options.libraryName = name;
        options.cancel = cancel;
        // Kept as a raw pointer for access to the library's own methods; the project created next
        // owns the object.
        member = new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options);
        return std::make_unique<SimpleProjectObjectIndex>(single(member), -1);
    }

    /** What the index must hold: the file's pairs, then the library, then one category per folder level. */
    EntryMap expectedFromScan() const
    {
        EntryMap map;
        for (const ScannedObject& object : scan(library, "mlt_nbr"))
        {
            Pairs pairs = object.ownPairs;
            pairs.emplace_back("Library", "Core");
            std::string attribute = "Category";
            // Walks the folder levels below the library. For Bass/Deep this adds Category=Bass and
            // SubCategory=Deep, and a third level would become SubSubCategory. An object directly
            // in the library folder has the relative path ".", which is skipped, so it gets no
            // category.
            for (const auto& level : fs::relative(object.folder, library))
                if (level != ".")
                {
                    pairs.emplace_back(attribute, level.string());
                    attribute = "Sub" + attribute;
                }
            map[object.name] = {object.folder, pairs};
        }
        return map;
    }

    // Not owned: valid only while the project from the latest loadProject() call exists.
    SimpleLibraryObjectIndex* member = nullptr;
};
} // namespace

TEST_F(ObjectIndexFiles, BuiltIndexHoldsWhatTheFilesHold)
{
    writeLibrary();
    auto project = loadProject();
    // An empty name means that no library failed to load.
    EXPECT_TRUE(project->getFailedLibraryName().getLength() == 0);
    const EntryMap entries = entriesOf(*project);
    EXPECT_EQ(entries, expectedFromScan());
    EXPECT_EQ(entries.count("Odd"), 0u) << "the extension matches case-sensitively";
    ASSERT_EQ(entries.count("Bass Drop"), 1u);
    EXPECT_EQ(entries.at("Bass Drop").first, library.string());
    EXPECT_EQ(entries.at("Thick").second, (Pairs{{"Type", "Pad"},
                                                 {"Mood", "Dark"},
                                                 {"Library", "Core"},
                                                 {"Category", "Bass"},
                                                 {"SubCategory", "Deep"}}));
    // On disk the paths are relative to the library folder.
    const std::string text = readText(library / "mlt_nbr.index");
    EXPECT_NE(text.find("PATH=\"Bass/Deep\""), std::string::npos);
    // Bass Drop lies in the library folder itself, and its path is stored as empty.
    EXPECT_NE(text.find("PATH=\"\""), std::string::npos);
}

TEST_F(ObjectIndexFiles, SavedIndexReadsBackEqualInOneLinePerAttributeLayout)
{
    writeLibrary();
    auto project = loadProject();
    const EntryMap before = entriesOf(*project);
    ASSERT_TRUE(project->writeMemoryIndexToDisk());

    const std::string text = readText(library / "mlt_nbr.index");
    const std::regex attrLine("^ *<ATTR NAME=\"[^\"]*\" VALUE=\"[^\"]*\" />$");
    int attrLines = 0;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("<ATTR") != std::string::npos)
        {
            EXPECT_TRUE(std::regex_match(line, attrLine)) << line;
            ++attrLines;
        }
    // Without a minimum, a file with no ATTR lines would pass the loop unchecked. The 24 generated
    // items alone bring three pairs each, 72 lines, so the bound is far from tight.
    EXPECT_GT(attrLines, 30);
    EXPECT_NE(text.find("PATH=\"Bass/Deep\""), std::string::npos);

    // Loads from the file just saved, so equality shows that names, folders and the order of pairs
    // all survive the round trip.
    auto reread = loadProject();
    EXPECT_EQ(entriesOf(*reread), before);
}

TEST_F(ObjectIndexFiles, DamagedIndexIsReportedAndRebuiltFromTheFiles)
{
    writeLibrary();
    std::string good;
    {
        auto project = loadProject();
        // Loading has already written the index, so a sound file is available here to be cut in
        // half below.
        good = readText(library / "mlt_nbr.index");
    }
    const std::string nested = std::string(300, '<') + "INDEX";
    // The samples cover a file cut off halfway, bytes that are no markup, a wrong root element, a
    // tag that never ends, a long run of opening brackets and an embedded zero byte. The last
    // needs an explicit length, because a C string would end at the zero. Ghost has no object
    // file, so finding it would mean that damaged content had been accepted.
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),
        "\x01\x02 not an index at all",
        "<OTHER VERSION=\"2\"><ENTRY NAME=\"Ghost\" PATH=\"\"></ENTRY></OTHER>",
        "<INDEX VERSION=\"2\"><ENTRY NAME=\"Ghost\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Core\"",
        nested,
        std::string("<INDEX VERSION=\"2\">\0<ENTRY NAME=\"Ghost\"/></INDEX>", 48),
    };
    for (const std::string& text : damaged)
    {
        std::ofstream(library / "mlt_nbr.index", std::ios::binary) << text;
        auto project = loadProject();
        // Checked before the next load, which redirects member. The report belongs to the library
        // index that met the damage.
        EXPECT_NE(member->getDamageReport().getLength(), 0u) << text.substr(0, 40);
        const EntryMap entries = entriesOf(*project);
        EXPECT_EQ(entries, expectedFromScan()) << text.substr(0, 40);
        EXPECT_EQ(entries.count("Ghost"), 0u);
        // The rebuilt file is sound again.
        auto again = loadProject();
        // Now refers to the second load, which read the rebuilt file and has nothing to report.
        EXPECT_EQ(member->getDamageReport().getLength(), 0u);
    }
}

TEST_F(ObjectIndexFiles, OlderVersionIsRebuilt)
{
    writeLibrary();
    // Well-formed, but without a VERSION attribute, so it is the version check and not damage
    // handling that has to reject it.
    std::ofstream(library / "mlt_nbr.index") << "<INDEX><ENTRY NAME=\"Stale\" PATH=\"\"></ENTRY></INDEX>\n";
    LibraryIndexOptions options;
    options.libraryName = "Core";
    auto* index = new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options);
    // Passes 2 where the other tests pass -1. The index must end up at version 2 with the entries
    // of the object files, and without Stale.
    SimpleProjectObjectIndex project(single(index), 2);
    EXPECT_EQ(index->indexVersion(), 2);
    EXPECT_EQ(entriesOf(project), expectedFromScan());
}

TEST_F(ObjectIndexFiles, SaveReportsAFileThatCannotBeWritten)
{
    writeLibrary();
    auto project = loadProject();
    // The entries stay in memory, but the folder for the file is gone, so both ways of saving must
    // return false.
    fs::remove_all(library);
    EXPECT_FALSE(member->saveIndexFile(nullptr));
    EXPECT_FALSE(project->writeMemoryIndexToDisk());
}

TEST_F(ObjectIndexFiles, FactoryLibraryIsNeverWritten)
{
    // Has to happen before writeLibrary(), so that the objects are written below a Factory folder
    // and the library loads as read-only.
    library = root / "Multis" / "Factory" / "Core";
    writeLibrary();
    auto project = loadProject();
    EXPECT_TRUE(member->isReadOnly(nullptr));
    const std::string before = readText(library / "mlt_nbr.index");
    SimpleEntryDescriptor tag;
    tag.name = "Thick";
    tag.library = "Core";
    tag.folderPath = (library / "Bass" / "Deep").c_str();
    tag.attributes.add("Mood", "Gloomy", true);
    EXPECT_TRUE(project->addEntry(tag));
    // Adding and saving both report success for a read-only library, although the file keeps its
    // bytes. The return value alone therefore does not show that anything was written.
    EXPECT_TRUE(project->writeMemoryIndexToDisk());
    EXPECT_EQ(readText(library / "mlt_nbr.index"), before);
    // The user's pair is marked in memory, the library's own are not.
    XjStringList values;
    SimpleEntryDescriptor probe;
    probe.name = "Thick";
    probe.library = "Core";
    ASSERT_TRUE(project->getEntryAttributeValues(probe, "Mood", values));
    // The entry came with Mood=Dark and was tagged with Gloomy; one value shows that the two are
    // not listed side by side.
    EXPECT_EQ(values.count, 1);
}

TEST_F(ObjectIndexFiles, IndexOfACopiedLibraryIsInconsistent)
{
    writeLibrary();
    // The project is dropped at once, but its index file stays behind with entries that belong to
    // Core. Loading the same folder under another name must notice the mismatch and name the
    // library that was asked for.
    loadProject("Core");
    auto renamed = loadProject("Copy of Core");
    EXPECT_STREQ(renamed->getFailedLibraryName().getText(), "Copy of Core");
}

TEST_F(ObjectIndexFiles, EntriesAddedAndRemovedPersist)
{
    writeLibrary();
    auto project = loadProject();
    SimpleEntryDescriptor added;
    added.name = "Fresh";
    added.library = "Core";
    // No object file named Fresh exists, so the entry lives in the index alone and must still
    // survive a reload.
    added.folderPath = (library / "Keys").c_str();
    added.attributes.add("Type", "Lead", true);
    EXPECT_TRUE(project->addEntry(added));
    SimpleEntryDescriptor foreign(added);
    foreign.library = "Elsewhere";
    EXPECT_FALSE(project->addEntry(foreign));
    // The refused entry of the other library does not count as a change.
    EXPECT_EQ(project->getChangeCount(), 1);

    // Nothing was saved explicitly, so finding Fresh here shows that addEntry() itself updates the
    // file. The load after removeEntry() checks the same for removal.
    auto reread = loadProject();
    XjString folder;
    ASSERT_TRUE(reread->findEntryPathInLibrary("Core", "Fresh", folder));
    EXPECT_STREQ(folder.getText(), (library / "Keys").c_str());
    ASSERT_TRUE(reread->removeEntry(added, true));
    auto last = loadProject();
    EXPECT_FALSE(last->findEntryPathInLibrary("Core", "Fresh", folder));
    EXPECT_TRUE(last->findEntryPathInLibrary("Core", "Thick", folder));
    // The name exists, but the library does not, and the search does not fall back to other
    // libraries.
    EXPECT_FALSE(last->findEntryPathInLibrary("Elsewhere", "Thick", folder));
}

TEST_F(ObjectIndexFiles, ObjectFilesAddedAfterTheIndexWasWrittenAreListedOnTheNextLoad)
{
    writeLibrary();
    auto project = loadProject();
    // A change held by the index alone (the file keeps its own pairs).
    SimpleEntryDescriptor edited;
    edited.name = "Thick";
    edited.library = "Core";
    edited.folderPath = (library / "Bass" / "Deep").c_str();
    edited.attributes.add("Mood", "Gloomy", true);
    ASSERT_TRUE(project->addEntry(edited));
    // Captured while the project still exists; it is the expected state of Thick after the reload.
    const Pairs editedPairs = entriesOf(*project).at("Thick").second;
    // Ends the first project before new files appear, so the next load has only the index file and
    // the folder to work from.
    project.reset();

    writeObject("Keys/Later.mlt_nbr", "Type=Lead;");
    writeObject("Top.mlt_nbr", "Type=FX;");
    writeObject("Keys/Ignored.MLT_NBR", "Type=FX;");
    auto reread = loadProject();
    EntryMap expected = expectedFromScan();
    // The scan sees Mood=Dark in the object file. Picking up new files must not undo an edit that
    // is held only by the index, so the edited pairs are expected instead.
    expected["Thick"].second = editedPairs;
    EXPECT_EQ(entriesOf(*reread), expected);
    const std::string text = readText(library / "mlt_nbr.index");
    EXPECT_NE(text.find("NAME=\"Later\" PATH=\"Keys\""), std::string::npos);
    EXPECT_NE(text.find("NAME=\"Top\" PATH=\"\""), std::string::npos);

    // Nothing new: the next load leaves the file as it is.
    reread.reset();
    // Equal bytes show that a load without new objects does not alter the file.
    auto again = loadProject();
    EXPECT_EQ(readText(library / "mlt_nbr.index"), text);
}

TEST_F(ObjectIndexFiles, AStoppedBuildWritesNoIndexFile)
{
    writeLibrary();
    // Set before loading begins, so the build is stopped from the start. It must leave no partial
    // index on disk and no entries in memory, and it names the library as failed.
    const std::atomic<bool> stopped{true};
    auto project = loadProject("Core", &stopped);
    EXPECT_STREQ(project->getFailedLibraryName().getText(), "Core");
    EXPECT_FALSE(fs::exists(library / "mlt_nbr.index"));
    EXPECT_TRUE(entriesOf(*project).empty());
    // A build that is not stopped writes the whole index.
    const std::atomic<bool> running{false};
    // The temporary project lives until the end of the full expression, long enough for
    // entriesOf() to copy everything out.
    EXPECT_EQ(entriesOf(*loadProject("Core", &running)), expectedFromScan());
}

TEST_F(ObjectIndexFiles, LibrariesOfAKindFolder)
{
    const fs::path kind = root / "Patches";
    // Core gets a subfolder and Mine stays empty, which matters for the category folder checked
    // below.
    fs::create_directories(kind / "Factory" / "Core" / "Bass");
    fs::create_directories(kind / "Mine");
    XjStringList folders;
    SimpleLibraryObjectIndex::listLibraryFolders(kind.c_str(), "Factory", folders);
    ASSERT_EQ(folders.count, 1);
    EXPECT_STREQ(folders.at(0)->getText(), (kind / "Mine").c_str());
    // Listing also changes the disk: the empty library Mine has gained a category folder.
    EXPECT_TRUE(fs::is_directory(kind / "Mine" / "My Category"));
    // Emptied so that the next count covers the second call alone.
    folders.removeAll();
    SimpleLibraryObjectIndex::listLibraryFolders((kind / "Factory").c_str(), nullptr, folders);
    ASSERT_EQ(folders.count, 1);
    // Core already holds Bass, and listing it adds no category folder.
    EXPECT_FALSE(fs::exists(kind / "Factory" / "Core" / "My Category"));
}
