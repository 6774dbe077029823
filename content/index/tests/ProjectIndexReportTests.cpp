// The maintenance reports and the smaller project-index services, over libraries written by the test.

#include "content/index/IndexFileRewrites.h"
#include "content/index/tests/IndexTestSupport.h"

using namespace indextest;

namespace
{
class ProjectIndexReports : public IndexFolderTest
{
protected:
    // Makes a project over several libraries of one file extension, in the order given. The list
    // holds unique pointers, so it has to be moved into the project.
    std::unique_ptr<SimpleProjectObjectIndex> loadKind(std::vector<std::pair<fs::path, const char*>> libraries,
                                                       const char* extension)
    {
        SimpleProjectObjectIndex::LibraryList list;
        for (const auto& [folder, name] : libraries)
        {
            LibraryIndexOptions options;
            options.libraryName = name;
            list.push_back(std::make_unique<SimpleLibraryObjectIndex>(folder.c_str(), extension, options));
        }
        return std::make_unique<SimpleProjectObjectIndex>(std::move(list), -1);
    }

    /** A patch document whose oscillators name soundsources of library "Sounds". */
    void writePatch(const fs::path& path, std::vector<const char*> soundsources)
    {
        fs::create_directories(path.parent_path());
        ObjectFileArchive archive(path.c_str());
        ArchiveElement writer;
        // An ASSERT in this helper leaves only the helper, not the calling test, and needs its
        // return type to be void.
        ASSERT_TRUE(archive.openForWrite(writer));
        writer.writeStart("SYNTHENG");
        writer.endStartTag();
        writer.writeStart("VOICE");
        writer.endStartTag();
        // Elements alternate between the two kinds, so {"Piano", "Choir", "Elsewhere"} becomes
        // OSC, MS_IM_A, OSC. A report that read only one kind would miss Choir.
        for (size_t i = 0; i < soundsources.size(); ++i)
        {
            writer.writeStart(i % 2 == 0 ? "OSC" : "MS_IM_A");
            writer.writeAttribute("library", "Sounds");
            writer.writeAttribute("name", soundsources[i]);
            writer.endStartTag();
            // The end tag must repeat the name chosen for the start tag at the same i.
            writer.writeEnd(i % 2 == 0 ? "OSC" : "MS_IM_A");
        }
        writer.writeEnd("VOICE");
        writer.writeEnd("SYNTHENG");
        // The patch has to be closed before an index or a report reads the file.
        ASSERT_TRUE(archive.close());
    }
};
} // namespace

TEST_F(ProjectIndexReports, SoundsourceUsageCountsThePatchesOfTheSameKindOfFolder)
{
    const fs::path sounds = root / "Samples" / "Factory" / "Sounds";
    for (const char* name : {"Piano", "Choir", "Unused"})
        writeObject(std::string("Keys/") + name + ".zmap", "Type=Keys;", sounds);
    const fs::path patches = root / "Patches" / "Factory" / "Core";
    // Piano is named twice, once in each kind of element, to show that a patch counts a
    // soundsource once.
    writePatch(patches / "Keys" / "Grand.prt_nbr", {"Piano", "Piano"});
    // No soundsource file called Elsewhere is written, so the report is expected to leave that
    // name out.
    writePatch(patches / "Keys" / "Layered.prt_nbr", {"Piano", "Choir", "Elsewhere"});
    writePatch(root / "Patches" / "User" / "Mine" / "Own.prt_nbr", {"Choir"}); // not a factory folder

    auto soundIndex = loadKind({{sounds, "Sounds"}}, "zmap");
    auto patchIndex = loadKind({{patches, "Core"}, {root / "Patches" / "User" / "Mine", "Mine"}}, "prt_nbr");
    const fs::path report = root / "usage.txt";
    SimpleProjectObjectIndex::writeSoundsourceUsageReport(*soundIndex, "Sounds", *patchIndex, report.c_str(), nullptr);
    const std::string text = readText(report);
    EXPECT_NE(text.find(" \n\n*****  Core *****\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Grand\" uses SSs:     Piano,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Layered\" uses SSs:     Piano,   Choir,\n"), std::string::npos) << text;
    // The user patch is in the patch index but lies outside the Factory folder that holds the
    // soundsources, so it is not reported.
    EXPECT_EQ(text.find("Own"), std::string::npos) << text;
    // Piano has 2 from Grand and Layered. Choir has 1 from Layered, as the user patch that also
    // names it does not count. Unused is still listed, with 0.
    EXPECT_NE(text.find(" 2 \"Piano\"\n 1 \"Choir\"\n 0 \"Unused\"\n"), std::string::npos) << text;
}

TEST_F(ProjectIndexReports, TagReportListsMissingRareAndSummedTagsAndFlagsForbiddenOnes)
{
    writeLibrary();
    auto project = loadKind({{library, "Core"}}, "mlt_nbr");
    const fs::path report = root / "tags.txt";
    EXPECT_TRUE(project->writeTagReport(report.c_str(), nullptr));
    const std::string text = readText(report);
    // Every one of the 24 generated entries lacks the descriptive tags.
    char line[256];
    // The expected line is formatted with the name padded to 30 characters, because the search
    // below compares the spacing too.
    std::snprintf(line, sizeof line, "\t%-30s\t[%s]\t\t%s, \t%s, \t%s\n", "Item 0", "Gen", "URL", "Description",
                  "Keywords");
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find(" Rare types in Category Bass:\n"), std::string::npos);
    EXPECT_NE(text.find("Summary Statistics for Category Gen"), std::string::npos);
    EXPECT_NE(text.find("         24    Type\n"), std::string::npos) << text;
    const size_t summary = text.find("Summary Statistics for Category Gen");
    // Cuts out the part between the heading for Gen and its "Values:" line, so that a Rtng
    // elsewhere in the report cannot affect the check.
    const std::string genTypes = text.substr(summary, text.find("   Values:", summary) - summary);
    EXPECT_EQ(genTypes.find("Rtng"), std::string::npos) << "hidden types are not summed: " << genTypes;

    // Below a folder filter the ratings are forbidden tags.
    EXPECT_FALSE(project->writeTagReport(report.c_str(), (library / "Gen").c_str()));
    EXPECT_NE(readText(report).find("Patch Item 0 has forbidden tag \"Rtng\"\n"), std::string::npos);
    // The folder "missing" was not created, yet true is expected: the result speaks of forbidden
    // tags, not of whether the report could be written.
    EXPECT_TRUE(project->writeTagReport((root / "missing" / "tags.txt").c_str(), nullptr));
}

TEST_F(ProjectIndexReports, NamesFoldersVersionsAndAttributeRewrites)
{
    writeLibrary();
    auto project = loadKind({{library, "Core"}}, "mlt_nbr");
    XjStringList names;
    // The library is called "Core"; the lower-case name checks that case does not matter here.
    project->getEntryNamesOfLibrary("core", names);
    EXPECT_EQ(names.count, 30); // the upper-case extension is not indexed
    XjString folder;
    ASSERT_TRUE(project->makeFolderInLibrary("Fresh", "Core", folder));
    EXPECT_TRUE(fs::is_directory(library / "Fresh"));
    // No library is called "Other", so there is no place to make the folder.
    EXPECT_FALSE(project->makeFolderInLibrary("Fresh", "Other", folder));
    EXPECT_EQ(project->lowestIndexVersion(), 2);

    // Project renames rewrite the index file's lines; the first one is backed up.
    const fs::path index = library / "mlt_nbr.index";
    // Takes a list because several old values can be replaced by one new value in a single
    // rewrite.
    XjStringList old;
    old.add("Dark");
    ASSERT_TRUE(project->rewriteAttributeInFile(index.c_str(), "Mood", old, "Gloomy"));
    // The checks read the file itself, so they say nothing about the values the loaded project
    // holds in memory.
    EXPECT_EQ(readText(index).find("VALUE=\"Dark\""), std::string::npos);
    EXPECT_NE(readText(index).find("VALUE=\"Gloomy\""), std::string::npos);
    EXPECT_TRUE(fs::exists(library / "backup" / "mlt_nbr.index.0"));
}
