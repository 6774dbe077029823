/*
 * Checks that the search for release soundsources picks the entries whose Cluster is Release,
 * across libraries and in the order the index walks them. The fixture writes object files for two
 * libraries, and each test then builds its index, so changes to the files must come before
 * makeIndex. The expected order is taken from a plain walk of the same index.
 */
#include "content/index/tests/IndexTestSupport.h"

#include "content/index/ReleaseSoundsources.h"

using namespace indextest;

namespace
{
/** Two libraries of soundsources, some of them marked as release soundsources. */
class ReleaseSoundsourceIndex : public IndexFolderTest
{
protected:
    void SetUp() override
    {
        IndexFolderTest::SetUp();
        extra = root / "Multis" / "Extra";
        writeObject("Piano/Grand.mlt_nbr", "Type=Keys;");
        writeObject("Piano/Grand Rel.mlt_nbr", "Type=Keys;Cluster=Release;");
        writeObject("Piano/Grand Legato.mlt_nbr", "Cluster=Legato;");
        // The lower-case value is deliberate: this entry is expected among the results, so the
        // case of "release" must not matter.
        writeObject("Guitar/Pick Noise.mlt_nbr", "Cluster=release;Mood=Dark;");
        writeObject("Horns/Fall.mlt_nbr", "Cluster=Release;", extra);
        // An object written without attribute text, which the search has to pass over.
        writeObject("Horns/Stab.mlt_nbr", nullptr, extra);
    }

    std::unique_ptr<SimpleProjectObjectIndex> makeIndex (bool withExtra) const
    {
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions core;
        core.libraryName = "Core";
        libraries.push_back (std::make_unique<SimpleLibraryObjectIndex> (library.c_str(), "mlt_nbr", core));
        if (withExtra)
        {
            LibraryIndexOptions other;
            other.libraryName = "Extra";
            libraries.push_back (std::make_unique<SimpleLibraryObjectIndex> (extra.c_str(), "mlt_nbr", other));
        }
        return std::make_unique<SimpleProjectObjectIndex> (std::move (libraries), -1);
    }

    fs::path extra;
};
} // namespace

TEST_F (ReleaseSoundsourceIndex, FindsTheReleaseClusterOfEveryLibraryInWalkOrder)
{
    auto index = makeIndex (true);
    ASSERT_NE (index, nullptr);
    // A second path: the plain walk of the index, names in its order, release ones picked from the files.
    NameCollector walked;
    index->walk (nullptr, nullptr, walked, nullptr);
    const std::set<std::string> releaseNames = {"Grand Rel", "Pick Noise", "Fall"};
    std::vector<std::string> expected;
    for (const std::string& name : walked.names)
        if (releaseNames.count (name) != 0)
            expected.push_back (name);
    // Guards the comparison below: if the walk missed a name, both lists could be short in the
    // same way and still agree.
    ASSERT_EQ (expected.size(), 3u);

    const std::vector<ReleaseSoundsource> found = findReleaseSoundsources (*index);
    std::vector<std::string> names;
    for (const ReleaseSoundsource& source : found)
        names.push_back (source.name);
    EXPECT_EQ (names, expected);
    for (const ReleaseSoundsource& source : found)
        EXPECT_EQ (source.library, source.name == "Fall" ? "Extra" : "Core") << source.name;
}

TEST_F (ReleaseSoundsourceIndex, AnIndexWithoutReleaseSoundsourcesFindsNone)
{
    // With these two gone and Extra left out, the only Cluster value remaining is Legato.
    fs::remove (library / "Piano/Grand Rel.mlt_nbr");
    fs::remove (library / "Guitar/Pick Noise.mlt_nbr");
    auto index = makeIndex (false);
    ASSERT_NE (index, nullptr);
    EXPECT_TRUE (findReleaseSoundsources (*index).empty());
}
