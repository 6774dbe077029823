/*
 * Checks how parts and layers are refilled from the initial multi on disk, then the stored link
 * switch and the diagnostics text. writeInitialMulti puts a small tagged document at the path the
 * engine names, and the test parts note the tags they read: the first element serves as the
 * default patch, the second as the empty one. The tests remove the document again, since its
 * absence is a case of its own.
 */
#include "foundation/PreferencesStore.h"
#include "foundation/XjPath.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
/** Writes the initial multi with two parts of two layers each, every element tagged. */
std::string writeInitialMulti(ZuzavUvivurEngine& master)
{
    XjString path;
    master.getInitialMultiPath(path);
    std::filesystem::create_directories(std::filesystem::path(path.getText()).parent_path());
    std::ofstream file(path.getText());
    file << "<?xml version=\"1.0\" ?>\n"
            "<ZuzavUvivur>\n"
            " <SynthSubEngine tag=\"first\"><Patch><Layers>"
            "<VOICE tag=\"v0\"/><VOICE tag=\"v1\"/></Layers></Patch></SynthSubEngine>\n"
            " <SynthSubEngine tag=\"second\"/>\n"
            "</ZuzavUvivur>\n";
    // The stream closes on return, so the document is complete on disk before a caller reads it.
    return path.getText();
}
} // namespace

TEST(MasterPartContents, ClearAndDefaultPatchReadTheInitialMulti)
{
    ToneMaster master;
    master.initialize(nullptr);
    const std::string path = writeInitialMulti(master);

    EXPECT_TRUE(master.clearPart(3));
    EXPECT_EQ(master.part(3).readTags, (std::vector<std::string>{"second"}));
    XjString name;
    master.part(3).getArchivedName(name);
    EXPECT_STREQ(name.getText(), "Empty");
    EXPECT_EQ(master.part(3).getLoadMask(), static_cast<int>(0xdfffffff));

    EXPECT_TRUE(master.loadDefaultPatch(3));
    EXPECT_EQ(master.part(3).readTags.back(), "first");
    master.part(3).getArchivedName(name);
    EXPECT_STREQ(name.getText(), "Default");

    EXPECT_TRUE(master.clearLayer(2, 1));
    EXPECT_TRUE(master.loadDefaultLayer(2, 0));
    // Each entry gives the layer, then the tag of the VOICE it took.
    EXPECT_EQ(master.part(2).readTags, (std::vector<std::string>{"1:v1", "0:v0"}));
    EXPECT_EQ(master.part(2).layerResets, (std::vector<int>{1, 0}));

    EXPECT_FALSE(master.loadDocumentElement(true, 0, 0, "x", path.c_str(), 5, 1, "SynthSubEngine", 1));
    EXPECT_FALSE(master.clearPart(8));
    std::filesystem::remove(path);
    // With the file gone the call that worked before fails, and the part is left untouched.
    EXPECT_FALSE(master.clearPart(1));
    EXPECT_TRUE(master.part(1).readTags.empty());
}

TEST(MasterPartContents, CorruptInitialMultiChangesNothing)
{
    ToneMaster master;
    master.initialize(nullptr);
    const std::string path = writeInitialMulti(master);
    {
        std::ofstream file(path, std::ios::trunc);
        file << "<ZuzavUvivur><SynthSubEngine tag=\"a\"><Synth";
    }
    EXPECT_FALSE(master.clearPart(0));
    EXPECT_TRUE(master.part(0).readTags.empty());
    std::filesystem::remove(path);
}

TEST(MasterSettings, GuiLinkSwitchIsAPreference)
{
    {
        ToneMaster master;
        EXPECT_TRUE(master.isGuiLinkEnabled());
        master.setGuiLinkEnabled(false);
    }
    XjString text;
    getPreference("General", "GUI_LinkEnabled", text);
    EXPECT_STREQ(text.getText(), "no");
    ToneMaster again;
    // The new engine knows the stored switch without initialize; turning it on again afterwards
    // undoes the change for later engines.
    EXPECT_FALSE(again.isGuiLinkEnabled());
    again.setGuiLinkEnabled(true);
}

TEST(MasterSettings, DiagnosticsNameTheHost)
{
    ToneMaster master;
    char buffer[512] = {};
    // One byte less than the buffer keeps a zero at the end, and fclose has to flush the text
    // before the buffer is read as a string.
    FILE* file = fmemopen(buffer, sizeof(buffer) - 1, "w");
    ASSERT_NE(file, nullptr);
    master.writeDiagnostics(file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer).rfind("host=", 0), 0u);
    EXPECT_NE(std::string(buffer).find("Pool"), std::string::npos);
}
