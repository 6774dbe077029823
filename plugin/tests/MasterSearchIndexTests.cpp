/*
 * Checks the multi and patch search indexes, which the process holds once and its engine instances
 * share. Initialising a master starts the build: the installed ObjectIndexBuilder and the master's
 * own addLibraryIndexes fill a library list, and the builder turns that list into an index. Here a
 * fake builder records its calls and makes simple list-backed indexes. Because the indexes and the
 * builder are static, the fixture clears them around each test, and a test waits with
 * waitForSearchIndexes before it reads the results.
 */
#include "plugin/ProjectObjectIndex.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// An index over a copied library list. A lookup scans for an exact name and writes the folder only
// on a hit, so a miss leaves the caller's string as it was. With duplicate names the first one
// wins. The bad-library name must not be null; an empty string is passed when there is none to
// report.
class ListIndex : public ProjectObjectIndex
{
public:
    explicit ListIndex(const LibraryList& l, const char* bad) : libraries(l), inconsistent(bad) {}
    bool findEntryPath(const char*, const char*, XjString&) override { return false; }
    bool findLibrary(const char* name, XjString& folder) override
    {
        for (const LibraryRecord& r : libraries)
            if (std::string(r.name.getText()) == name)
            {
                folder = r.folder;
                return true;
            }
        return false;
    }
    const char* getInconsistentLibrary() const override { return inconsistent.c_str(); }
    LibraryList libraries;
    std::string inconsistent;
};

/** Lists one library per call, named after the extension and the pass, and counts the indexes it makes. */
class FakeBuilder : public ObjectIndexBuilder
{
public:
    void addLibrariesFromFolder(LibraryList& list, const char* root, const char* extension, bool factoryOnly,
                                const char* userTags) override
    {
        LibraryRecord r;
        r.name = (std::string(extension) + (factoryOnly ? " factory" : " rest")).c_str();
        r.folder = root;
        list.push_back(r);
        // The tag folder is stored as a string, so the argument must not be null.
        tagFolders.push_back(userTags);
    }
    ProjectObjectIndex* newProjectIndex(const LibraryList& list) override
    {
        ++made;
        // The first index made is taken to be the multi index, so only that one carries the bad
        // library name. The test of the warning depends on multis being built before patches. The
        // builder keeps no pointer to the new index.
        return new ListIndex(list, made == 1 ? badMultiLibrary.c_str() : "");
    }
    int made = 0;
    std::string badMultiLibrary;
    std::vector<std::string> tagFolders;
};

/** A master whose product adds one library of its own to each index. */
class ProductMaster : public ToneMaster
{
protected:
    // Kind 1 is the multi index and other kinds count as patches. The record's folder is left
    // unset, which matters to a test that reads a folder after a lookup.
    void addLibraryIndexes(LibraryList& list, int kind, const char*) override
    {
        LibraryRecord r;
        r.name = kind == 1 ? "Own Multis" : "Own Patches";
        list.push_back(r);
    }
};

class MasterSearchIndexes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshXdgFolders();
        // Indexes left by an earlier test would be reused and the fake builder never asked, so
        // they are dropped before a master initialises.
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(&builder);
    }
    void TearDown() override
    {
        // The builder is a member of the fixture, so the static pointer to it has to be cleared
        // before the fixture is destroyed.
        ObjectIndexBuilder::setInstance(nullptr);
        ZuzavUvivurEngine::releaseSearchIndexes();
    }
    FakeBuilder builder;
};
} // namespace

TEST_F(MasterSearchIndexes, BuiltOnceForEveryInstance)
{
    ProductMaster first;
    first.initialize(nullptr);
    ProductMaster second;
    second.initialize(nullptr);
    ASSERT_TRUE(second.waitForSearchIndexes());
    // One multi and one patch index make 2. A count of 4 would mean that the second master built
    // its own pair.
    EXPECT_EQ(builder.made, 2);
    XjString folder;
    ProjectObjectIndex* multis = ZuzavUvivurEngine::getMultiIndex();
    ProjectObjectIndex* patches = ZuzavUvivurEngine::getPatchIndex();
    ASSERT_NE(multis, nullptr);
    ASSERT_NE(patches, nullptr);
    // The order matters: the lookup of "mlt_nbr factory" comes last, so the folder checked after
    // the loop is the one given to the builder and not the empty one of "Own Multis".
    for (const char* name : {"Own Multis", "mlt_nbr rest", "mlt_nbr factory"})
        EXPECT_TRUE(multis->findLibrary(name, folder)) << name;
    EXPECT_NE(std::string(folder.getText()).find("Settings Library/Multis"), std::string::npos);
    for (const char* name : {"prt_nbr factory", "prt_nbr rest", "Own Patches"})
        EXPECT_TRUE(patches->findLibrary(name, folder)) << name;
    EXPECT_FALSE(patches->findLibrary("Own Multis", folder));
    for (int i = 0; i < 8; ++i)
    {
        // Both masters' parts must hold the very same index object, not equal copies.
        EXPECT_EQ(first.part(i).patchIndex, patches);
        EXPECT_EQ(second.part(i).patchIndex, patches);
    }
    for (const std::string& tags : builder.tagFolders)
        EXPECT_NE(tags.find("Settings Library/User Tags"), std::string::npos);
    XjString text;
    EXPECT_FALSE(first.takeMessage(1, text));
}

TEST_F(MasterSearchIndexes, InconsistentMultiLibraryIsReported)
{
    // The name is set before initialize, because it is read when the index is made. The warning
    // then arrives in message slot 1.
    builder.badMultiLibrary = "Broken";
    ProductMaster master;
    master.initialize(nullptr);
    ASSERT_TRUE(master.waitForSearchIndexes());
    XjString text;
    ASSERT_TRUE(master.takeMessage(1, text));
    EXPECT_STREQ(
        text.getText(),
        "Broken library contains inconsistent index data.  Go to Multi browser and click the refresh "
        "(reload) button");
}

TEST_F(MasterSearchIndexes, WithoutABuilderThereIsNoIndex)
{
    ObjectIndexBuilder::setInstance(nullptr);
    ToneMaster master;
    master.initialize(nullptr);
    // Waiting succeeds even with nothing to build, so success does not promise an index: the
    // getters can still return null.
    EXPECT_TRUE(master.waitForSearchIndexes());
    EXPECT_EQ(ZuzavUvivurEngine::getMultiIndex(), nullptr);
    EXPECT_EQ(ZuzavUvivurEngine::getPatchIndex(), nullptr);
}

TEST_F(MasterSearchIndexes, TheLighterEditionOfASiblingLibraryIsPrunedWhenTheFullOneIsThere)
{
    // The product adds both editions' libraries (twice the lighter one); the last lighter one goes.
    class SiblingMaster : public ToneMaster
    {
    protected:
        // The kind is ignored, so the multi and patch lists get the same three names and must be
        // pruned alike.
        void addLibraryIndexes(LibraryList& list, int, const char*) override
        {
            for (const char* name : {"Nimbra Sketch Pads", "Nimbra Studio Pads", "Nimbra Sketch Keys"})
            {
                LibraryRecord r;
                r.name = name;
                list.push_back(r);
            }
        }
    };
    SiblingMaster master;
    master.initialize(nullptr);
    ASSERT_TRUE(master.waitForSearchIndexes());
    XjString folder;
    for (ProjectObjectIndex* index : {ZuzavUvivurEngine::getMultiIndex(), ZuzavUvivurEngine::getPatchIndex()})
    {
        ASSERT_NE(index, nullptr);
        EXPECT_TRUE(index->findLibrary("Nimbra Sketch Pads", folder));
        EXPECT_TRUE(index->findLibrary("Nimbra Studio Pads", folder));
        // Only one entry goes, the last Sketch library in the list, though it is Keys and the
        // Studio library is Pads. The earlier Sketch Pads stays, so the match rests on the edition
        // and not on the full name.
        EXPECT_FALSE(index->findLibrary("Nimbra Sketch Keys", folder));
    }
}
