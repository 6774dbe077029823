// An impulse file chosen from the file menu of a convolution unit in the real editor of an in-process
// instance on a private X display: the user's impulse folder (two impulses written with sox, one in a
// subfolder) shows as its tree, and the file chosen with the keyboard in the popup, at the top or in the
// submenu, is what the plug-in plays: a bright burst takes the held A4 away, a click lets it through.
// The choice is heard again in a fresh instance restored from the state.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "plugin/KestrinEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3Processor.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
constexpr int kConvolver = 53;
/** Part 1's common rack: slot 0's kind, then its switch and its parameters. */
constexpr int kFileMenuRackFirst = 662 + 2335;
constexpr int fileRackId(int i) { return kFileMenuRackFirst + i; }
/** The unit's mix and first file choice. */
constexpr int kConvolverMix = 0, kConvolverFile = 2;
/** The list: "Bypass", the top folder's Click.wav, then Rooms/Bright.wav. */
constexpr int kClickEntry = 1, kBrightEntry = 2;

/** Part 1's common rack in instance. */
EffRack& commonRackOf(Vst3HostPlugin& instance)
{
    auto* shell = dynamic_cast<VST3_Processor*>(instance.getComponent());
    auto* top = dynamic_cast<ZuzavUvivurEngine*>(shell->getEngine());
    return dynamic_cast<KestrinEngine*>(top->getPart(0))->getPartRack();
}

/** Renders blocks until the rack's unit has loaded list entry choice into its first cabinet; false after 3 s. */
bool renderUntilLoaded(Vst3HostPlugin& instance, int choice)
{
    for (int tries = 0; tries < 300; ++tries)
    {
        if (instance.process(kListenBlock) != Steinberg::kResultOk) return false;
        auto* unit = dynamic_cast<Innerspace*>(commonRackOf(instance).getUnit(0));
        if (unit != nullptr && unit->getLoader(0).finishedIndex.load() == choice && unit->getCabinet(0).isLoaded())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
} // namespace

class EffectFileMenuEditorTest : public InProcessEditorTest
{
protected:
    void SetUp() override
    {
        InProcessEditorTest::SetUp();
        folder = getImpulseFolder("Innerspace");
        std::filesystem::create_directories(std::filesystem::path(folder) / "Rooms");
        ASSERT_TRUE(writeClickAndBrightImpulses(folder, "Rooms/Bright")) << "sox is needed";
        freeImpulseFileCache();
    }
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        std::filesystem::remove_all(folder);
        freeImpulseFileCache();
    }

    /** The convolver in slot 0 of the common rack, all wet, the rack shown; its first file menu. */
    GOHierMenu* showConvolverFileMenu(KestrinVST3_Editor& editor)
    {
        master().setParameter(fileRackId(0), intToParam(kConvolver));
        master().setParameter(fileRackId(1), 1.0f);
        for (int k = 0; k < getEffectParamCount(kConvolver); ++k)
            master().setParameter(fileRackId(2 + k), getEffectParamDefault(kConvolver, k));
        master().setParameter(fileRackId(2 + kConvolverMix), 1.0f);
        EffectsRackPane* rack = showCommonRack(editor);
        if (rack == nullptr) return nullptr;
        editor.refreshPaneControls(editor.getMasterPane()->getPartPane(0));
        editor.getFrame()->idle();
        auto* compound = dynamic_cast<GOStructuredHierMenuWithUpDownArrowsWithLabelCompound*>(
            rack->getParameterControl(0, kConvolverFile));
        return compound != nullptr ? dynamic_cast<GOHierMenu*>(compound->getMenu()) : nullptr;
    }
    /** Clicks menu open and presses keys in its popup; whether the popup appeared and took them. */
    static bool chooseWithKeys(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, GOHierMenu& menu,
                               std::vector<PopupMenuUser::Key> keys)
    {
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), std::move(keys));
        editor.getFrame()->injectMouseDown(inWindow(editor, menu.getViewSize()).getCenter(), kLButton);
        const bool answered = user.finish();
        editor.getFrame()->idle();
        return answered;
    }

    std::string folder;
};

TEST_F(EffectFileMenuEditorTest, AnImpulseChosenInTheFileMenusTreeIsWhatPlaysAlsoInARestoredInstance)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        GOHierMenu* menu = showConvolverFileMenu(*editor);
        ASSERT_NE(menu, nullptr) << "the file choice is a structured menu";
        ASSERT_TRUE(menu->isVisible());
        // The folder as the user wrote it: the click at the top, the bright burst in its "Rooms" submenu.
        ASSERT_EQ(menu->getNbEntries(), 3);
        EXPECT_EQ(menu->getItem(0)->getTitle(), "Bypass");
        EXPECT_EQ(menu->getItem(1)->getTitle(), "Click");
        EXPECT_EQ(menu->getItem(2)->getTitle(), "Rooms");
        ASSERT_EQ(menu->getSubMenuCount(), 1);
        EXPECT_EQ(menu->getSubMenu(0)->getItem(0)->getTitle(), "Bright");

        using Key = PopupMenuUser::Key;
        const int file = fileRackId(2 + kConvolverFile);
        // The last entry is the submenu: one up is the click.
        ASSERT_TRUE(chooseWithKeys(*editor, window, *menu, {Key::end, Key::up, Key::enter}));
        ASSERT_EQ(paramToInt(master().getParameter(file)), kClickEntry) << "the popup chose the click";
        ASSERT_TRUE(renderUntilLoaded(*plugin, kClickEntry));
        const double click = listeningLevel(*plugin);
        EXPECT_GT(toDecibels(click / loud), -30.0) << "the click lets the note through";

        // Into the submenu, its first entry.
        ASSERT_TRUE(chooseWithKeys(*editor, window, *menu, {Key::end, Key::right, Key::down, Key::enter}));
        ASSERT_EQ(paramToInt(master().getParameter(file)), kBrightEntry) << "the popup chose the bright burst";
        ASSERT_TRUE(renderUntilLoaded(*plugin, kBrightEntry));
        const double bright = listeningLevel(*plugin);
        EXPECT_LT(toDecibels(bright / click), -20.0) << "the 6 kHz burst lets little of A4 through";

        Vst3HostPlugin fresh(*context);
        ASSERT_TRUE(restoreInto(*plugin, fresh));
        ASSERT_TRUE(renderUntilLoaded(fresh, kBrightEntry)) << "the restored unit loads the same file";
        settleAfterLoad(fresh);
        EXPECT_NEAR(toDecibels(listeningLevel(fresh) / bright), 0.0, 3.0) << "after a restore";
    }
    window.close();
}
