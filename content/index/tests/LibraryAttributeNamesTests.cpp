/*
 * Checks how attribute names are stored for a library and scope, and which library answers when
 * the one asked has none. The fixture puts five empty libraries into one project index; tests
 * write with store() and read with namesOf(), which also reports whether anything was found. Names
 * stored by one step stay in force for the next, so the order of the steps within a test matters.
 */
#include "IndexTestSupport.h"

using namespace indextest;

namespace
{
/** Libraries "Factory" (the factory folder), "Core Library", "Sharing", "Nimbra Library" and "Other". */
class LibraryAttributeNames : public IndexFolderTest
{
protected:
    void SetUp() override
    {
        IndexFolderTest::SetUp();
        // The name is static and so shared by all project indexes, which is why TearDown sets it
        // again. Using a name other than "Core Library" here lets the two fallback steps be told
        // apart.
        SimpleProjectObjectIndex::setCoreLibraryName("Nimbra Library");
        SimpleProjectObjectIndex::LibraryList libraries;
        for (const char* name : {"Factory", "Core Library", "Sharing", "Nimbra Library", "Other"})
        {
            const fs::path folder = root / "Patches" / name;
            fs::create_directories(folder);
            LibraryIndexOptions options;
            options.libraryName = name;
            libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(folder.c_str(), "prt_nbr", options));
        }
        index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
    }
    void TearDown() override
    {
        // The index is destroyed before the base class deletes the folders it works on.
        index.reset();
        SimpleProjectObjectIndex::setCoreLibraryName("Core Library");
        IndexFolderTest::TearDown();
    }

    std::vector<std::string> namesOf(const char* library, const char* scope, bool& found)
    {
        XjStringList out;
        // The marker shows what the call did to the list: it survives when nothing is found and is
        // gone when names are delivered.
        out.add("untouched");
        found = index->getLibraryAttributeNames(library, scope, out);
        std::vector<std::string> names;
        for (int i = 0; i < out.count; ++i)
            names.emplace_back(out.at(i)->getText());
        return names;
    }

    // Replaces the whole list of that one scope; other scopes of the library keep theirs.
    void store(const char* library, const char* scope, std::initializer_list<const char*> names)
    {
        XjStringList list;
        for (const char* name : names)
            list.add(name);
        index->setLibraryAttributeNames(library, scope, list);
    }

    std::unique_ptr<SimpleProjectObjectIndex> index;
};
} // namespace

TEST_F(LibraryAttributeNames, StoredNamesAreReadBackPerScopeInTheLibrarysPreferencesDocument)
{
    store("Other", "Bass", {"Type", "Genre", "SubCategory"});
    store("Other", "Pad", {"Mood"});
    const std::string text = readText(root / "Patches" / "Other" / "Preferences.xml");
    EXPECT_NE(text.find("HalcyraPreferences"), std::string::npos) << text;
    // Names are numbered from zero, so the third one, SubCategory, is ATTR2.
    EXPECT_TRUE(std::regex_search(text, std::regex("NAME=\"ATTR2\"\\s+VALUE=\"SubCategory\""))) << text;

    bool found = false;
    EXPECT_EQ(namesOf("Other", "Bass", found), (std::vector<std::string>{"Type", "Genre", "SubCategory"}));
    EXPECT_TRUE(found);
    store("Other", "Bass", {"Author"}); // the scope is replaced, not merged
    EXPECT_EQ(namesOf("Other", "Bass", found), (std::vector<std::string>{"Author"}));
    EXPECT_EQ(namesOf("Other", "Pad", found), (std::vector<std::string>{"Mood"}));
}

TEST_F(LibraryAttributeNames, LibrariesWithoutNamesFallBackToCoreLibraryThenToTheCoreLibrary)
{
    bool found = true;
    // Nothing stored anywhere: the core library answers false and the caller keeps its list.
    EXPECT_EQ(namesOf("Other", "Bass", found), (std::vector<std::string>{"untouched"}));
    EXPECT_FALSE(found);
    EXPECT_EQ(namesOf("Nimbra Library", "Bass", found), (std::vector<std::string>{"untouched"}));
    EXPECT_FALSE(found);
    // Sharing answers with names of its own even though nothing has been stored yet, so it does
    // not reach the fallback.
    EXPECT_EQ(namesOf("Sharing", "Bass", found), (std::vector<std::string>{"Author", "Type", "Genre"}));
    EXPECT_TRUE(found);

    // The last fallback is filled first, so that Timbre can be seen at all. Once Core Library
    // holds Source, that wins for the same question, which proves the order of the two steps.
    store("Nimbra Library", "Bass", {"Timbre"});
    EXPECT_EQ(namesOf("Other", "Bass", found), (std::vector<std::string>{"Timbre"}));
    store("Core Library", "Bass", {"Source"});
    EXPECT_EQ(namesOf("Other", "Bass", found), (std::vector<std::string>{"Source"}));
    // A library that is not in the project takes the same fallback path as one without names.
    EXPECT_EQ(namesOf("No Such Library", "Bass", found), (std::vector<std::string>{"Source"}));

    store("Factory", "Bass", {"Model"});
    // These three names stand for no single library and are answered by Factory. Model is stored
    // nowhere else, so an answer from Core Library would show up as Source.
    for (const char* all : {"", "All", "all halcyra"})
        EXPECT_EQ(namesOf(all, "Bass", found), (std::vector<std::string>{"Model"})) << all;

    store("No Such Library", "Bass", {"Lost"}); // an unknown library stores nothing
    EXPECT_FALSE(fs::exists(root / "Patches" / "No Such Library"));
}
