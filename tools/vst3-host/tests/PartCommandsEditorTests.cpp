// Part commands through the real editor of an in-process instance: the main menu's quick patch save
// overwrites the part's own patch file after asking, and that file, loaded into a part reset to another
// multi, plays as the part did when it was saved.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <filesystem>
#include <string>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
namespace fs = std::filesystem;

constexpr int kPartGainLocalId = 2499;
/** The part gain table's value for -10 dB (0 dB is 0.75). */
constexpr float kMinusTenDecibels = 0.422f;

class PartCommandsEditorTest : public InProcessEditorTest
{
protected:
    KestrinEngine& part1() { return *static_cast<KestrinEngine*>(master().getPart(0)); }
};

TEST_F(PartCommandsEditorTest, AQuickSavedPatchPlaysAsSavedWhenLoadedIntoAResetPart)
{
    std::vector<char> defaultState;
    ASSERT_TRUE(plugin->getState(defaultState));
    ASSERT_TRUE(loadListeningSine());
    // The part's patch is a user file of the data folder.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path file = fs::path(data.getText()) / "Settings Library" / "Patches" / "User" / "Quick Sine.prt_nbr";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(part1().savePatchFile(file.c_str(), "User"), 1);
    const double loud = listeningLevel(*plugin);
    ASSERT_GT(loud, 1e-3);
    const auto savedBytes = fs::file_size(file);

    // Quieter by 10 dB, then the quick save through the main menu, answered OK.
    part1().setParameter(kPartGainLocalId, kMinusTenDecibels);
    EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), -10.0, 0.5);
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    const auto modified = fs::last_write_time(file);
    editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchQuick);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "Caution: Overwrite current Patch?");
    window.close();
    EXPECT_TRUE(fs::last_write_time(file) != modified || fs::file_size(file) != savedBytes) << "the file was rewritten";

    // Another multi, then the saved file into part 1: the quieter sine plays.
    ASSERT_TRUE(plugin->setState(defaultState));
    ASSERT_EQ(part1().loadPatchFromFile(file.c_str(), "User", -1), 1);
    for (int i = 0; i < 200 && part1().isLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Vst3HostRenderResult loaded = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    EXPECT_NEAR(toDecibels(rmsLevel(loaded.left, framesOf(0.15), framesOf(0.2)) / loud), -10.0, 0.5);
    EXPECT_NEAR(dominantFrequency(loaded.left, framesOf(0.1), framesOf(0.25)), 440.0, 5.0);
}

TEST_F(PartCommandsEditorTest, DecliningTheOverwriteLeavesTheFileAsItWas)
{
    ASSERT_TRUE(loadListeningSine());
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path file = fs::path(data.getText()) / "Settings Library" / "Patches" / "User" / "Kept Sine.prt_nbr";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(part1().savePatchFile(file.c_str(), "User"), 1);
    const std::string before = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    part1().setParameter(kPartGainLocalId, kMinusTenDecibels);
    ScriptedDialogs dialogs;
    dialogs.answer = false;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchQuick);
    window.close();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), before);
}
} // namespace
