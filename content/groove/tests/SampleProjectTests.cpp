/*
 * Builds small library trees in a temporary folder and checks how a project sees them: which
 * groups and category names it lists, what a lookup finds, and when replaced suites are freed.
 * Each test lays out its folders first and constructs the project afterwards. Suites are handed
 * out as plain pointers, so a test that keeps one past a purge has to announce it through a
 * project user.
 */
#include "content/groove/SampleProject.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class SampleProjectTest : public TempFolderTest
{
protected:
    std::string root() const { return folder + "/Project"; }
    void makeFolders(const std::string& group, const std::vector<std::string>& names) const
    {
        for (const std::string& name : names)
            fs::create_directories(group + "/" + name);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // project looks for it.
    static void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

// A project user that names one pointer as in use whenever it is asked, which is what shields that
// suite from a purge.
struct HeldSuite : SampleProjectUser
{
    const void* held = nullptr;
    void reportObjectsInUse(std::vector<const void*>& inUse) override { inUse.push_back(held); }
};
} // namespace

TEST_F(SampleProjectTest, GroupsFollowTheirOrderFilesOrTheirFolders)
{
    const std::string core = root() + "/Core Library";
    makeFolders(core, {"Drums", "Kits", "Other"});
    // Windows line ends are stripped, Missing has no folder and is dropped, and the Kit Module
    // Categories line turns the names after it into kits. The dashes stay as an entry although no
    // folder bears that name. Other has a folder but no line here, so it is not listed.
    writeText(core + "/order.txt", "Drums\r\n---------\nMissing\nKit Module Categories:\nKits\n");
    const std::string favourites = root() + "/User Favorites";
    makeFolders(favourites, {"b", "A"});
    const std::string user = folder + "/TESSEL Libraries/User Libraries";
    makeFolders(user, {"Empty", "Full"});
    writeText(user + "/Full/note.txt", "x");
    // Empty is named here and exists, yet it holds nothing and is left out of the group; note.txt
    // is what keeps Full in.
    writeText(user + "/order.txt", "Empty\nFull\n");

    SampleProject project(root().c_str());
    ASSERT_EQ(project.getGroupCount(), 4);
    struct Expected
    {
        std::string title;
        std::vector<std::string> loops, kits;
    };
    // EXP Libraries has no folder in this tree but still takes its place as group 1. User
    // Favorites has no order file, so its folders come sorted, not in the order they were made.
    const Expected expected[] = {{"Core Library", {"Drums", "---------"}, {"Kits"}},
                                 {"EXP Libraries", {}, {}},
                                 {"User Libraries", {"Full"}, {}},
                                 {"User Favorites", {"A", "b"}, {}}};
    for (int g = 0; g < 4; ++g)
    {
        std::string title;
        std::vector<std::string> loops, kits;
        project.getLoopCategoryGroup(g, title, loops);
        EXPECT_EQ(title, expected[g].title);
        EXPECT_EQ(loops, expected[g].loops) << title;
        project.getKitCategoryGroup(g, title, kits);
        EXPECT_EQ(kits, expected[g].kits) << title;
    }
    std::string title = "x";
    std::vector<std::string> none;
    project.getLoopCategoryGroup(4, title, none);
    EXPECT_TRUE(title.empty());

    // The user library's folder beside the root is reached through "..", collapsed.
    EXPECT_EQ(project.getCategoryAt(project.indexOfCategoryFolder("Full"))->getFolder(), user + "/Full");
    EXPECT_EQ(project.getCategoryAt(99), nullptr);
    EXPECT_EQ(project.indexOfCategoryFolder("Missing"), -1);
}

TEST_F(SampleProjectTest, CategoriesLoadOnceAndSuitesAndLoopsAreFound)
{
    makeFolders(root() + "/Core Library", {"Groove Envelopes"});
    makeFolders(root() + "/User Favorites", {"Groove Envelopes"});
    SampleProject project(root().c_str());
    EXPECT_FALSE(project.hasGrooveCategory("Groove Envelopes"));

    // Both folders get a category; the first lookup answers the later group's, later ones the earlier.
    GrooveCategory* first = project.getGrooveCategory("Groove Envelopes");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFolder(), root() + "/User Favorites/Groove Envelopes");
    GrooveCategory* again = project.getGrooveCategory("Groove Envelopes");
    EXPECT_EQ(again->getFolder(), root() + "/Core Library/Groove Envelopes");
    EXPECT_TRUE(project.hasGrooveCategory("Groove Envelopes"));
    EXPECT_EQ(project.getGrooveCategory("Nothing"), nullptr);

    again->createSuiteFolder("Basic");
    LoopSuite* suite = project.findSuite("Groove Envelopes", "Basic");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(project.findSuite("Groove Envelopes", "Absent"), nullptr);
    EXPECT_EQ(project.findLoop("Groove Envelopes", "Basic", "No loop"), nullptr);
    EXPECT_EQ(project.memorySize(), 0);

    // Group 2 is User Libraries. This test has made neither its folder nor the one above it, so
    // adding a category has to create the whole path.
    project.addCategoryFolder(2, "Mine");
    EXPECT_TRUE(fs::is_directory(folder + "/TESSEL Libraries/User Libraries/Mine"));
    EXPECT_GE(project.indexOfCategoryFolder("Mine"), 0);
}

// Retired suites that a user still holds survive a purge; the rest are deleted (a
// sanitizer run sees both: no leak, no use after free).
TEST_F(SampleProjectTest, PurgeKeepsTheRetiredSuitesAUserHolds)
{
    makeFolders(root() + "/Core Library", {"Drums"});
    SampleProject project(root().c_str());
    GrooveCategory* drums = project.getGrooveCategory("Drums");
    ASSERT_NE(drums, nullptr);
    drums->createSuiteFolder("Edit Buffer");
    LoopSuite* held = drums->findOrLoadSuite("Edit Buffer", false);
    // Loading again with true gives a new suite object and retires the one before it, so held has
    // been replaced but is still in memory.
    ASSERT_NE(drums->findOrLoadSuite("Edit Buffer", true), held);
    ASSERT_NE(drums->findOrLoadSuite("Edit Buffer", true), nullptr); // retires a second one nobody holds

    HeldSuite user;
    user.held = held;
    project.addProjectUser(&user);
    project.purgeRetiredSuites();
    XjString name;
    held->getSuiteName(name);
    EXPECT_STREQ(name.getText(), "Edit Buffer");
    // With the user gone nothing names the suite as in use, so the next purge may free it and held
    // must not be read again.
    project.removeProjectUser(&user);
    project.purgeRetiredSuites();
}
