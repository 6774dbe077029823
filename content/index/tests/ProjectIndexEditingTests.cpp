// A browser's edits through the project index: attribute changes written into the object file (and the
// index), refused for files that cannot be written; the first change of a read-only library backs up the
// user's supplemental file; a library folder added later is indexed at the next load.

#include "content/index/IndexFileRewrites.h"
#include "content/index/tests/IndexTestSupport.h"

#include <unistd.h>

using namespace indextest;

namespace
{
class ProjectIndexEditing : public IndexFolderTest
{
protected:
    // Builds a project over one library folder. Without a supplemental path that option keeps its
    // default. Each call makes a new project from what is on disk, which the tests use as a new
    // session.
    std::unique_ptr<SimpleProjectObjectIndex> loadProject(const fs::path& folder, const char* name,
                                                          const fs::path& supplemental = {})
    {
        LibraryIndexOptions options;
        options.libraryName = name;
        if (!supplemental.empty()) options.supplementalIndexPath = supplemental.c_str();
        return std::make_unique<SimpleProjectObjectIndex>(
            single(new SimpleLibraryObjectIndex(folder.c_str(), "mlt_nbr", options)), -1);
    }

    // Describes the entry Round with its full set of pairs, of which only Mood varies. The folder
    // is taken from library at the time of the call, so a test that moves the library must do so
    // first.
    SimpleEntryDescriptor roundWith(const char* mood)
    {
        SimpleEntryDescriptor entry;
        entry.name = "Round";
        entry.library = "Core";
        entry.folderPath = (library / "Bass").c_str();
        entry.attributes.add("Type", "Bass", true);
        entry.attributes.add("Mood", mood, true);
        return entry;
    }

    std::string attributeText(const fs::path& file)
    {
        XjString text;
        int start = 0, end = 0;
        // A failed read gives a text that no expected attribute string equals. The result is
        // copied into the returned string before the local text is destroyed.
        return readAttributeTextFromFile(file.c_str(), text, start, end) ? text.getText() : "<unreadable>";
    }
};
} // namespace

TEST_F(ProjectIndexEditing, AttributeChangesGoIntoTheObjectFileAndTheIndex)
{
    writeLibrary();
    const fs::path file = library / "Bass" / "Round.mlt_nbr";
    {
        auto project = loadProject(library, "Core");
        // Without alsoIndex only the file changes.
        ASSERT_TRUE(project->updateEntryAttributes(roundWith("Calm"), false));
        EXPECT_EQ(attributeText(file), "Type=Bass;Mood=Calm;");
        // The probe only has to identify the entry; its own empty Mood is not the value asked for.
        SimpleEntryDescriptor probe = roundWith("");
        XjStringList moods;
        ASSERT_TRUE(project->getEntryAttributeValues(probe, "Mood", moods));
        // The file already says Calm, while the index still answers with the value it loaded.
        EXPECT_STREQ(moods.at(0)->getText(), "Warm");

        ASSERT_TRUE(project->updateEntryAttributes(roundWith("Stormy"), true));
        EXPECT_EQ(attributeText(file), "Type=Bass;Mood=Stormy;");
    }
    // The index file was saved with the change.
    auto reloaded = loadProject(library, "Core");
    SimpleEntryDescriptor probe = roundWith("");
    XjStringList moods;
    ASSERT_TRUE(reloaded->getEntryAttributeValues(probe, "Mood", moods));
    // One value shows that Stormy replaced Warm and was not added beside it.
    ASSERT_EQ(moods.count, 1);
    EXPECT_STREQ(moods.at(0)->getText(), "Stormy");
}

TEST_F(ProjectIndexEditing, AFileThatCannotBeWrittenRefusesTheChangeAndNothingChanges)
{
    writeLibrary();
    auto project = loadProject(library, "Core");
    SimpleEntryDescriptor missing = roundWith("Calm");
    missing.name = "Nowhere";
    EXPECT_FALSE(project->updateEntryAttributes(missing, true));
    // The refused change must not create the object file it failed to find.
    EXPECT_FALSE(fs::exists(library / "Bass" / "Nowhere.mlt_nbr"));

    // The skip comes after the missing-file case, so that part is checked for the superuser as
    // well.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files: the protected-file case needs a user";
    const fs::path file = library / "Bass" / "Round.mlt_nbr";
    const std::string before = readText(file);
    // Write permission is taken from the owner too, since the test runs as the owner of the file
    // it has just written.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(project->updateEntryAttributes(roundWith("Calm"), true));
    EXPECT_EQ(readText(file), before);
}

TEST_F(ProjectIndexEditing, TheFirstReadOnlyChangeOfEachSessionBacksUpTheSupplementalFile)
{
    // Set before writeLibrary, so that the objects are written below the Factory folder and
    // roundWith builds its paths from there.
    library = root / "Multis" / "Factory" / "Core";
    writeLibrary();
    const fs::path supplemental = root / "Tags" / "mlt_nbr.index";
    // Counts the regular files below Tags other than the supplemental index itself, wherever the
    // backup is put.
    auto backups = [&]
    {
        int count = 0;
        for (const auto& item : fs::recursive_directory_iterator(root / "Tags"))
            count += item.is_regular_file() && item.path() != supplemental;
        return count;
    };
    // Loading made the (empty) supplemental file; each session's first change backs it up, once.
    for (int session = 1; session <= 2; ++session)
    {
        auto project = loadProject(library, "Core", supplemental);
        ASSERT_TRUE(fs::exists(supplemental));
        ASSERT_TRUE(project->updateEntryAttributes(roundWith("Calm"), false));
        ASSERT_TRUE(project->addEntry(roundWith("Stormy")));
        // Two changes are made per session but one backup is added: the count is 1 after the first
        // session and 2 after the second.
        EXPECT_EQ(backups(), session);
    }
}

TEST_F(ProjectIndexEditing, AnAddedLibraryFolderIsIndexedAtTheNextLoad)
{
    writeLibrary();
    const fs::path extra = root / "Multis" / "Extra";
    writeObject("Leads/Saw Lead.mlt_nbr", "Type=Lead;", extra);
    auto project = loadProject(library, "Core");
    project->addLibraryFolder(extra.c_str());
    // The library counts at once; its entries are looked up only after the load below.
    EXPECT_EQ(project->getLibraryCount(), 2);
    ASSERT_TRUE(project->getAllIndexesIntoMemory(-1));
    XjString folder;
    // No name was given for the added folder; it is found under "Extra", the last part of its
    // path.
    ASSERT_TRUE(project->findEntryPathInLibrary("Extra", "Saw Lead", folder));
    EXPECT_EQ(fs::path(folder.getText()), extra / "Leads");
}
