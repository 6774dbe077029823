/*
 * Checks what a part engine built with a null first argument answers about its product: its name
 * strings, its folders, the path it offers for saving a patch, and the values it gives parameters
 * in refreshFilterCurves. The folder checks all build on one expected root taken from the
 * XDG_DATA_HOME environment variable. Each test makes its own engine, so parameter and descriptor
 * changes do not carry over between tests.
 */
#include "engine/part/ModRoutingHelpers.h"
#include "foundation/XjStringList.h"
#include "plugin/KestrinEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
std::string expectedDataFolder()
{
    // The variable must be set before the tests run, since a std::string cannot be built from the
    // null that getenv gives for an unset name.
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Halcyra/HOARD/Nimbra";
}
} // namespace

TEST(KestrinEngineProduct, InformationAndFolders)
{
    KestrinEngine part(nullptr, 2);
    EXPECT_EQ(part.getPartIndex(), 2);

    XjString name("x"), version, extension, folder, multiWord, library;
    int kind = 0;
    EXPECT_EQ(part.getProductInfo(&name, &version, &extension, &folder, &kind, &multiWord, &library), 1);
    EXPECT_STREQ(name.getText(), "xNimbra"); // appended to what the caller holds
    EXPECT_STREQ(version.getText(), "2.8.7c");
    EXPECT_STREQ(extension.getText(), "nbr");
    EXPECT_STREQ(library.getText(), "Nimbra");
    EXPECT_STREQ(multiWord.getText(), " multi");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(std::string(folder.getText()), expectedDataFolder());
    // Each output is optional: with all of them null the call still answers 1.
    EXPECT_EQ(part.getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

    XjString data;
    part.getDataFolder(data);
    EXPECT_EQ(std::string(data.getText()), expectedDataFolder());
    XjString images;
    part.getImagesFolder(images);
    EXPECT_EQ(std::string(images.getText()), expectedDataFolder() + "/Defaults/images");

    XjStringList& sources = KestrinEngine::getSoundsourceFolders();
    ASSERT_GE(sources.count, 1);
    EXPECT_EQ(std::string(sources.at(0)->getText()), expectedDataFolder() + "/Soundsources");
    // Both calls must give the same list object, so a reference a caller keeps stays good.
    EXPECT_EQ(&KestrinEngine::getSoundsourceFolders(), &sources);
}

TEST(KestrinEngineProduct, PatchSavePath)
{
    KestrinEngine part(nullptr, 0);
    // The caller owns the returned string, hence the unique_ptr here and the reset below.
    std::unique_ptr<XjString> path(part.getPatchSavePath());
    EXPECT_EQ(std::string(path->getText()), expectedDataFolder() + "/Settings Library/Patches/User");

    // A folder under Multis maps to its namesake under Patches, with the trailing slash kept.
    part.getEntryDescriptor().folder = "/lib/Settings Library/Multis/Mine/";
    path.reset(part.getPatchSavePath());
    EXPECT_STREQ(path->getText(), "/lib/Settings Library/Patches/Mine/");
    EXPECT_STREQ(part.getEntryDescriptor().folder.getText(), "/lib/Settings Library/Multis/Mine/");
}

TEST(KestrinEngineProduct, NeutralTrimsForParametersLeftWithoutModulation)
{
    KestrinEngine part(nullptr, 0);
    struct Case
    {
        int id;
        float neutral;
    };
    // Seven part-wide ids come first, then 422 per layer, so layer C starts at 7 + 844 = 851.
    const int c = 7 + 422 * 2; // layer C
    const Case cases[] = {{c + 294, 0.0f},
                          {c + 295, 0.0f},
                          {c + 296, 0.0f},
                          {c + 298, 0.0f},
                          {c + 190, 0.0f},
                          {c + 191, 0.0f},
                          {c + 192, 0.0f},
                          {c + 194, 0.0f},
                          {c + 147, 0.0f},
                          {c + 193, 1.0f},
                          {c + 297, 1.0f},
                          {ModRoutingHelpers::modEnvBase(0) + 7, 1.0f},
                          {ModRoutingHelpers::modEnvBase(5) + 7, 1.0f}};
    for (const Case& k : cases)
    {
        // 0.4 differs from both neutral values, so a match shows that the refresh wrote the
        // parameter.
        part.setParameter(k.id, 0.4f);
        part.refreshFilterCurves(k.id);
        EXPECT_EQ(part.getParameter(k.id), k.neutral) << k.id;
    }
    // Any other parameter keeps its value.
    part.setParameter(c + 195, 0.4f);
    part.refreshFilterCurves(c + 195);
    EXPECT_EQ(part.getParameter(c + 195), 0.4f);
}
