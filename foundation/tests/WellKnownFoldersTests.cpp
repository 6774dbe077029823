/*
 * Pins down where the folder lookups land on disk, taking the expected roots from the XDG
 * environment variables that the test program sets before any test runs. Each test asks for a
 * folder and compares the answer with a path built from those roots, from a temporary folder or
 * from another lookup. The tests share one data folder, so a shortcut left in it by one would
 * change what later lookups find.
 */
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WellKnownFoldersTest, FollowTheXdgFolders)
{
    // The variable must be set by now: building a std::string from a null getenv result is
    // undefined behaviour.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string cache = std::getenv("XDG_CACHE_HOME");

    XjString common;
    getCommonAppDataFolder(common);
    EXPECT_EQ(data + "/", common.getText());

    XjString shared;
    getSharedDataPath(shared, kMakerFolderName, true);
    EXPECT_EQ(data + "/Halcyra", shared.getText());
    EXPECT_TRUE(std::filesystem::is_directory(shared.getText()));

    XjString local;
    getLocalAppDataPath(local, "hcy_temp_path.txt");
    EXPECT_EQ(cache + "/Halcyra/hcy_temp_path.txt", local.getText());
    EXPECT_TRUE(std::filesystem::is_directory(cache + "/Halcyra"));

    XjString desktop;
    getDesktopFolder(desktop);
    EXPECT_EQ(std::string(std::getenv("XDG_DESKTOP_DIR")), desktop.getText());
}

TEST(WellKnownFoldersTest, HoardFolderFollowsItsShortcut)
{
    const std::string data = std::getenv("XDG_DATA_HOME");
    XjString hoard;
    getHoardFolder(hoard);
    EXPECT_EQ(data + "/Halcyra/HOARD", hoard.getText());

    TempFolder elsewhere;
    // The link is requested as HOARD but found below as HOARD.lnk, so the suffix is added by
    // createShortcut.
    ASSERT_TRUE(createShortcut(elsewhere.path().c_str(), (data + "/Halcyra/HOARD").c_str()));
    getHoardFolder(hoard);
    EXPECT_EQ(elsewhere.path(), hoard.getText());
    XjString addOns;
    getAddOnFolder(addOns);
    EXPECT_EQ(elsewhere / "Ostrand", addOns.getText());

    XjString target;
    EXPECT_NE(nullptr, resolveShortcut((data + "/Halcyra/HOARD.lnk").c_str(), target));
    EXPECT_EQ(nullptr, resolveShortcut((data + "/Halcyra/Nothing").c_str(), target));
    // Left in place, the link would keep redirecting hoard lookups for the rest of the process.
    std::filesystem::remove(data + "/Halcyra/HOARD.lnk");

    // A relative link resolves against the link's folder.
    TempFolder temp;
    std::filesystem::create_directories(temp / "real");
    std::filesystem::create_directory_symlink("real", temp / "alias.lnk");
    XjString path((temp / "alias").c_str());
    resolveShortcutInPlace(path);
    EXPECT_EQ(temp / "real", path.getText());
    XjString plain((temp / "real").c_str());
    resolveShortcutInPlace(plain);
    EXPECT_EQ(temp / "real", plain.getText());
}

TEST(WellKnownFoldersTest, PluginFileIsTheModuleHoldingTheCode)
{
    XjString file;
    ASSERT_TRUE(getCurrentPluginPath(file));
    EXPECT_TRUE(std::filesystem::exists(file.getText()));
    EXPECT_NE(std::string::npos, std::string(file.getText()).find("nimbra_foundation_tests"));
    XjString folder;
    ASSERT_TRUE(getPluginFolder(folder));
    XjString kindFile;
    getPluginFilePath(kindFile, "Nimbra");
    EXPECT_EQ(std::string(folder.getText()) + "/Nimbra.so", kindFile.getText());
}
