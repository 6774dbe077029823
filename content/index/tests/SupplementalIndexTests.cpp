// What a user adds to entries of read-only libraries: marked in memory, kept in the user's supplemental
// index (only the added pairs, with the library's name and a relative folder), merged back at every load,
// and the read-only library's own index file never touched.

#include "content/index/SupplementalSimpleLibraryObjectIndex.h"
#include "content/index/tests/IndexTestSupport.h"

#include <tinyxml.h>

using namespace indextest;

namespace
{
class SupplementalIndex : public IndexFolderTest
{
protected:
    void SetUp() override
    {
        IndexFolderTest::SetUp();
        library = root / "Multis" / "Factory" / "Core";
        supplementalPath = root / "User" / "Supplemental" / "mlt_nbr.index";
        writeLibrary();
    }

    std::unique_ptr<SimpleProjectObjectIndex> loadProject()
    {
        LibraryIndexOptions options;
        options.libraryName = "Core";
        options.supplementalIndexPath = supplementalPath.c_str();
        return std::make_unique<SimpleProjectObjectIndex>(single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
    }

    /** Thick's own pairs plus the given extra ones, as a browser hands a tagged entry to the index. */
    SimpleEntryDescriptor thickWith(const Pairs& extra)
    {
        SimpleEntryDescriptor entry;
        entry.name = "Thick";
        entry.library = "Core";
        entry.folderPath = (library / "Bass" / "Deep").c_str();
        entry.attributes.add("Type", "Pad", true);
        entry.attributes.add("Mood", "Dark", true);
        for (const auto& [name, value] : extra)
            entry.attributes.add(name.c_str(), value.c_str(), true);
        return entry;
    }

    /** The (NAME, VALUE, SUPL) of every ATTR of the named entry of an index file. */
    static std::vector<std::vector<std::string>> attrsInFile(const fs::path& file, const char* entryName,
                                                             std::string* pathOut = nullptr)
    {
        TiXmlDocument document;
        std::vector<std::vector<std::string>> found;
        if (!document.LoadFile(file.c_str())) return found;
        for (TiXmlElement* entry = document.RootElement()->FirstChildElement("ENTRY"); entry != nullptr;
             entry = entry->NextSiblingElement("ENTRY"))
        {
            if (std::string(entry->Attribute("NAME")) != entryName) continue;
            if (pathOut != nullptr) *pathOut = entry->Attribute("PATH");
            for (TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
                 attr = attr->NextSiblingElement("ATTR"))
                found.push_back({attr->Attribute("NAME"), attr->Attribute("VALUE"),
                                 attr->Attribute("SUPL") != nullptr ? attr->Attribute("SUPL") : ""});
        }
        return found;
    }

    fs::path supplementalPath;
};

std::vector<std::string> moodsOf(SimpleProjectObjectIndex& project)
{
    SimpleEntryDescriptor probe;
    probe.name = "Thick";
    probe.library = "Core";
    XjStringList values;
    project.getEntryAttributeValues(probe, "Mood", values);
    std::vector<std::string> moods;
    for (int i = 0; i < values.count; ++i)
        moods.emplace_back(values.at(i)->getText());
    return sorted(moods);
}
} // namespace

TEST_F(SupplementalIndex, ATagOnAFactoryEntryLivesInTheUsersFileAndComesBackAtTheNextLoad)
{
    const fs::path factoryIndex = library / "mlt_nbr.index";
    std::string factoryBefore;
    {
        auto project = loadProject();
        factoryBefore = readText(factoryIndex);
        ASSERT_TRUE(project->addEntry(thickWith({{"Mood", "Gloomy"}})));
        EXPECT_EQ(moodsOf(*project), (std::vector<std::string>{"Dark", "Gloomy"}));
    }
    EXPECT_EQ(readText(factoryIndex), factoryBefore);

    // The user's file holds the library's name and the added pair only, its folder relative to the library.
    std::string storedPath;
    const auto stored = attrsInFile(supplementalPath, "Thick", &storedPath);
    EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"Library", "Core", ""}, {"Mood", "Gloomy", ""}}));
    EXPECT_EQ(storedPath, "Bass/Deep");

    // A new load merges it back, marked as the user's; the factory's own pairs stay unmarked.
    auto reloaded = loadProject();
    EXPECT_EQ(moodsOf(*reloaded), (std::vector<std::string>{"Dark", "Gloomy"}));
    SimpleEntryDescriptor own = thickWith({});
    own.attributes.clear();
    ASSERT_TRUE(reloaded->findEntry(own, false, nullptr));

    // Removing the tag again empties the difference: the entry leaves the user's file.
    ASSERT_TRUE(reloaded->addEntry(thickWith({})));
    EXPECT_TRUE(attrsInFile(supplementalPath, "Thick").empty());
    EXPECT_TRUE(fs::exists(supplementalPath));
    EXPECT_EQ(readText(factoryIndex), factoryBefore);
    EXPECT_EQ(moodsOf(*loadProject()), (std::vector<std::string>{"Dark"}));
}

TEST_F(SupplementalIndex, AnAbsoluteFolderInTheUsersFileIsMadeRelativeOnMerge)
{
    fs::create_directories(supplementalPath.parent_path());
    {
        std::ofstream out(supplementalPath);
        out << "<INDEX VERSION=\"2\">\n<ENTRY NAME=\"Round\" PATH=\"" << (library / "Bass").string()
            << "\">\n <ATTR NAME=\"Library\" VALUE=\"Core\" />\n <ATTR NAME=\"Mood\" VALUE=\"Stormy\" />\n"
            << "</ENTRY>\n<ENTRY NAME=\"Round\" PATH=\"Bass\">\n <ATTR NAME=\"Library\" VALUE=\"Elsewhere\" />\n"
            << " <ATTR NAME=\"Mood\" VALUE=\"Lost\" />\n</ENTRY>\n</INDEX>\n";
    }
    auto project = loadProject();
    SimpleEntryDescriptor probe;
    probe.name = "Round";
    probe.library = "Core";
    XjStringList values;
    ASSERT_TRUE(project->getEntryAttributeValues(probe, "Mood", values));
    std::vector<std::string> moods;
    for (int i = 0; i < values.count; ++i)
        moods.emplace_back(values.at(i)->getText());
    // The entry of a library the project does not hold is left alone.
    EXPECT_EQ(sorted(moods), (std::vector<std::string>{"Dark", "Stormy", "Warm"}));
    std::string storedPath;
    attrsInFile(supplementalPath, "Round", &storedPath);
    EXPECT_EQ(storedPath, "Bass");
}

TEST_F(SupplementalIndex, WithoutASupplementalFileTheTagStaysInMemory)
{
    LibraryIndexOptions options;
    options.libraryName = "Core";
    auto project = std::make_unique<SimpleProjectObjectIndex>(single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
    EXPECT_TRUE(project->addEntry(thickWith({{"Mood", "Gloomy"}})));
    EXPECT_EQ(moodsOf(*project), (std::vector<std::string>{"Dark", "Gloomy"}));
    EXPECT_FALSE(fs::exists(supplementalPath));
}
