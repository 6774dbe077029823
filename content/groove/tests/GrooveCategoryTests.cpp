/*
 * Runs GrooveCategory on a real folder tree in the test's temporary folder, where a suite is a
 * subfolder holding data.xml. Suites are created by name, found or loaded as LoopSuite objects,
 * then renamed or deleted through those objects, and the tests check return values as well as the
 * folders on disk. In the renaming test, later steps rely on names left by earlier ones.
 */
#include "content/groove/GrooveCategory.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using GrooveCategoryTest = TempFolderTest;

TEST_F(GrooveCategoryTest, SuitesAreCreatedNamedAndLoadedOnce)
{
    GrooveCategory category((folder + "/Drums").c_str());
    std::filesystem::create_directories(folder + "/Drums");
    category.createSuiteFolder("Suite 1");
    category.createSuiteFolder("beats");
    EXPECT_EQ(category.countSuites(), 2);
    // Suite 1 was created first and also comes first in byte order, yet beats is at index 0.
    EXPECT_EQ(*category.getSuiteName(0), "beats");
    XjString unique;
    ASSERT_TRUE(category.makeUniqueSuiteName("Suite", unique));
    EXPECT_STREQ(unique.getText(), "Suite 2");
    EXPECT_FALSE(category.makeUniqueSuiteName(std::string(200, 'x').c_str(), unique));

    LoopSuite* suite = category.findOrLoadSuite("Suite 1", false);
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(category.findOrLoadSuite("Suite 1", true), suite); // only the edit buffer reloads
    EXPECT_EQ(category.findOrLoadSuite("missing", false), nullptr);
    category.createSuiteFolder("Edit Buffer");
    LoopSuite* buffer = category.findOrLoadSuite("Edit Buffer", false);
    ASSERT_NE(buffer, nullptr);
    // The earlier pointer is only compared, not read, as the reload yields another object in its
    // place.
    EXPECT_NE(category.findOrLoadSuite("Edit Buffer", true), buffer);
}

TEST_F(GrooveCategoryTest, RenamingCleansTheNameAndReportsFailures)
{
    std::filesystem::create_directories(folder + "/Drums");
    GrooveCategory category((folder + "/Drums").c_str());
    struct Case
    {
        std::string given, cleaned;
    };
    // The / and ! become spaces, the length is cut to 31 characters, and a leading space becomes
    // an underscore.
    const Case cases[] = {{"My/Groove!", "My Groove "},
                          {std::string(40, 'a'), std::string(31, 'a')},
                          {" Lead", "_Lead"}};
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string original = "S" + std::to_string(n++);
        category.createSuiteFolder(original.c_str());
        LoopSuite* suite = category.findOrLoadSuite(original.c_str(), false);
        ASSERT_NE(suite, nullptr);
        XjString name(c.given.c_str());
        EXPECT_EQ(category.renameSuite(suite, name), 1) << c.given;
        // renameSuite writes the cleaned name back into its argument.
        EXPECT_EQ(std::string(name.getText()), c.cleaned);
        EXPECT_TRUE(std::filesystem::exists(folder + "/Drums/" + c.cleaned + "/data.xml")) << c.given;
    }

    // A taken name, and a folder that cannot be renamed, leave the suite where it is and say so.
    category.createSuiteFolder("Other");
    LoopSuite* other = category.findOrLoadSuite("Other", false);
    // Taken by the last case of the loop above.
    XjString taken("_Lead");
    EXPECT_EQ(category.renameSuite(other, taken), 0);
    // Removing the folder behind the category's back makes the rename on disk fail.
    std::filesystem::remove_all(folder + "/Drums/Other");
    XjString gone("Elsewhere");
    EXPECT_EQ(category.renameSuite(other, gone), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Drums/Elsewhere"));

    // A suite that another category object loaded is not deleted through this one.
    GrooveCategory second((folder + "/Drums").c_str());
    LoopSuite* lead = second.findOrLoadSuite("_Lead", false);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(category.deleteSuite(lead), 0);
    EXPECT_EQ(second.deleteSuite(lead), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Drums/_Lead"));
}
