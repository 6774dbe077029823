// The effect rack pane in the real editor of an in-process instance on a private X display, on part 1's
// common rack with a fuzz in its first slot and a low-pass filter in its third: the filter's cutoff turned
// with the wheel is heard; the fuzz's row dragged by its grip margin below the filter puts the fuzz after
// the filter (its bright harmonics are no longer filtered away), the editor's undo puts it back (part 1 is
// the engine's part 0), and the order survives a state save and restore; a rack preset saved and loaded
// brings its order back; the meter of a bus compressor moves while the part plays; each row's drawn picture
// names its unit where the picture is that unit's alone, follows a dragged row and a restore, and shows no
// name for units that share a picture; the filter's preset arrows, clicked in the window, step through its
// presets and the cutoff each one holds is heard, also after a state save and restore; the part's bypass
// button lays the overlay over the rows (the fuzz is no longer heard and the rows take no clicks) until it
// is clicked again, also across a restore; a fuzz chosen with the mouse and keys in a slot's kind menu is
// heard, the row takes clicks again once the menu has closed, and both are kept by a restore. Pictures of the page
// at magnification 1.0 and 1.2 go to the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/effects/EffectKindPictures.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <string>
#include <vector>

namespace
{
constexpr int kFuzz = 35, kPowerFilter = 14, kMixBuss = 74;
/** Two units that share one picture, and one with a picture of its own. */
constexpr int kStompComp = 39, kOctaver = 80, kEZVerbKind = 33;
/** Part 1's common rack: the kind of its first slot; slot s starts 17 s later. */
constexpr int kRackFirst = 662 + 2335;
constexpr int slotId(int s, int i) { return kRackFirst + 17 * s + i; }
/** The filter's cutoff, low enough that the fuzz's harmonics above it fall away. */
constexpr float kLowCutoff = 0.35f;

/** Window pixels of the bottom-right band of slot s's row picture, where a drawn picture carries its name (below
    the names of the unit's controls). */
CRect rackNameBand(KestrinVST3_Editor& editor, EffectsRackPane& rack, int s)
{
    const CRect row = rack.getPagePicture(s)->getViewSize();
    return inWindow(editor, CRect(row.right - 260, row.bottom - 16, row.right - 2, row.bottom - 2));
}

/** Pixels of area in which two window images differ. */
int rackBandDiffering(CDrawContext& a, CDrawContext& b, const CRect& area)
{
    int differing = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x) differing += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
    return differing;
}
} // namespace

class EffectsRackPaneEditorTest : public InProcessEditorTest
{
protected:
    /** Puts a unit of kind into slot s of the rack, switched on, at the kind's defaults. */
    void place(int s, int kind)
    {
        master().setParameter(slotId(s, 0), intToParam(kind));
        master().setParameter(slotId(s, 1), 1.0f);
        for (int k = 0; k < getEffectParamCount(kind); ++k)
            master().setParameter(slotId(s, 2 + k), getEffectParamDefault(kind, k));
    }
    /** Share of the held note's energy above 2 kHz: how bright the rack leaves it. */
    double brightness()
    {
        settleAfterLoad(*plugin);
        const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
        return bandEnergyShare(audio.left, framesOf(0.15), framesOf(0.2), 2000.0, 12000.0);
    }
    /** Drags row from's grip, pressed near its left end, by rows rows in the window. */
    static void dragRow(KestrinVST3_Editor& editor, EffectsRackPane& rack, int from, int rows)
    {
        const CRect grip = rack.getGrip(from)->getViewSize();
        CRect press(grip.left + 8, grip.top + 40, grip.left + 12, grip.top + 44);
        CRect drop = press;
        drop.offset(0, EffectsRackPane::kRowSpacing * rows);
        CFrame* frame = editor.getFrame();
        frame->injectMouseDown(inWindow(editor, press).getCenter(), kLButton);
        frame->injectMouseMoved(inWindow(editor, drop).getCenter(), kLButton);
        frame->injectMouseUp(inWindow(editor, drop).getCenter(), kLButton);
        frame->idle();
    }
    int kindIn(int s) { return paramToInt(master().getParameter(slotId(s, 0))); }
    /** Opens the listening patch's editor in window; the plain note's brightness into plain. */
    KestrinVST3_Editor* openMeasured(Vst3HostEditorWindow& window, double& plain)
    {
        double loud = 0.0;
        KestrinVST3_Editor* editor = openListeningEditor(window, loud);
        if (editor != nullptr) plain = brightness();
        return editor;
    }
    /** A state save and restore with the rack scrambled between; the rack's kinds afterwards. */
    void saveAndRestore()
    {
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        place(0, 0);
        place(2, 0);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
    }
};

TEST_F(EffectsRackPaneEditorTest, ADraggedRowChangesTheOrderHeardAndUndoAndPresetsBringItBack)
{
    Vst3HostEditorWindow window(*context);
    double plain = 0.0;
    KestrinVST3_Editor* editor = openMeasured(window, plain);
    ASSERT_NE(editor, nullptr);
    place(0, kFuzz);
    place(2, kPowerFilter);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr) << "the common rack's page stands in part 1's editor";
    ASSERT_EQ(rack->getShownKind(0), kFuzz);
    ASSERT_EQ(rack->getShownKind(2), kPowerFilter);
    const double open = brightness();
    EXPECT_GT(open, plain * 4.0 + 1e-4) << "the fuzz adds harmonics the open filter keeps";

    // The filter's cutoff turned down with the wheel on its row: the harmonics fall away.
    CControl* cutoff = rack->getParameterControl(2, 0);
    ASSERT_TRUE(cutoff->isVisible());
    for (int i = 0; i < 300 && master().getParameter(slotId(2, 2)) > kLowCutoff; ++i)
        turnWithWheel(*editor, cutoff, -1.0f, 1);
    ASSERT_LE(master().getParameter(slotId(2, 2)), kLowCutoff) << "the wheel moved the cutoff";
    const float lowered = master().getParameter(slotId(2, 2));
    const double filtered = brightness();
    EXPECT_LT(filtered, open / 4.0) << "fuzz, then the low-pass filter: dark";
    EXPECT_EQ(writeEditorPng(*editor, "effects-rack-1.2.png"), 1392);

    // The fuzz's row dragged onto the filter's: the filter now comes first, the fuzz's harmonics stay.
    dragRow(*editor, *rack, 0, 2);
    ASSERT_EQ(kindIn(0), kPowerFilter);
    ASSERT_EQ(kindIn(2), kFuzz);
    EXPECT_FLOAT_EQ(master().getParameter(slotId(0, 2)), lowered) << "the filter keeps its cutoff";
    EXPECT_EQ(rack->getShownKind(0), kPowerFilter);
    const double moved = brightness();
    EXPECT_GT(moved, filtered * 4.0) << "the low-pass filter, then fuzz: bright";

    // The editor's undo puts the fuzz back in front, as heard (part 1 is the engine's part 0).
    ASSERT_NE(editor->getMasterPane()->getCommands(), nullptr);
    editor->getMasterPane()->getCommands()->undo(false);
    settleAfterLoad(*plugin);
    EXPECT_EQ(kindIn(0), kFuzz);
    EXPECT_EQ(kindIn(2), kPowerFilter);
    EXPECT_NEAR(toDecibels(brightness() / filtered), 0.0, 1.0);
    editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
    EXPECT_EQ(rack->getShownKind(0), kFuzz);

    // Dragged again, and kept by a state save and restore.
    dragRow(*editor, *rack, 0, 2);
    ASSERT_EQ(kindIn(0), kPowerFilter);
    saveAndRestore();
    EXPECT_EQ(kindIn(0), kPowerFilter);
    EXPECT_EQ(kindIn(2), kFuzz);
    EXPECT_NEAR(toDecibels(brightness() / moved), 0.0, 1.0);
    editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
    EXPECT_EQ(rack->getShownKind(0), kPowerFilter);

    // A rack preset of the bright order, saved; the rows exchanged back (dark); the preset loaded: bright
    // again, and kept by a state save and restore.
    const std::string path = ::testing::TempDir() + "/Bright Fuzz.fxr_dvq";
    rack->savePreset(XjString(path.c_str()), 0);
    dragRow(*editor, *rack, 2, -2);
    ASSERT_EQ(kindIn(0), kFuzz);
    EXPECT_NEAR(toDecibels(brightness() / filtered), 0.0, 1.0);
    rack->loadPreset(XjString(path.c_str()), 0);
    settleAfterLoad(*plugin);
    EXPECT_EQ(kindIn(0), kPowerFilter);
    EXPECT_EQ(kindIn(2), kFuzz);
    EXPECT_NEAR(toDecibels(brightness() / moved), 0.0, 1.0);
    ASSERT_NE(rack->getRackPresetMenu()->getDisplayText(), nullptr);
    EXPECT_STREQ(rack->getRackPresetMenu()->getDisplayText(), "Bright Fuzz");
    saveAndRestore();
    EXPECT_EQ(kindIn(0), kPowerFilter);
    EXPECT_NEAR(toDecibels(brightness() / moved), 0.0, 1.0);
    window.close();
}

TEST_F(EffectsRackPaneEditorTest, ABusCompressorsMeterMovesWhileThePartPlays)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    place(1, kMixBuss);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr);
    ASSERT_EQ(rack->getShownKind(1), kMixBuss);
    int layout[kEffectLayoutEntries] = {-1, -1, -1, 0, -1, -1, 0, 0, -1, -1, 0, -1, 0, 0, 0};
    getEffectLayout(kMixBuss, layout);
    ASSERT_GE(layout[8], 0) << "the compressor's page has a needle";
    CControl* needle = rack->getParameterControl(1, layout[8]);
    EXPECT_FALSE(needle->getMouseEnabled()) << "a meter only shows";

    settleAfterLoad(*plugin);
    editor->getMasterPane()->idle();
    const float resting = needle->getValue();
    // While the note sounds the editor's idle shows the unit's level on the needle.
    renderNotes(*plugin, listeningNote(), framesAt(0.3), kListenBlock);
    editor->getMasterPane()->idle();
    const float playing = needle->getValue();
    EXPECT_GT(std::abs(playing - resting), 0.02f) << "resting " << resting << ", playing " << playing;
    EXPECT_EQ(writeEditorPng(*editor, "effects-rack-meter-1.2.png"), 1392);

    // At magnification 1.0 the page draws at the base size.
    window.close();
    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow plainWindow(*context);
    KestrinVST3_Editor* unscaled = openEditor(plainWindow);
    ASSERT_NE(unscaled, nullptr);
    ASSERT_NE(showCommonRack(*unscaled), nullptr);
    EXPECT_EQ(writeEditorPng(*unscaled, "effects-rack-1.0.png"), 1160);
    plainWindow.close();
}

TEST_F(EffectsRackPaneEditorTest, ARowsPictureNamesItsUnitFollowsADraggedRowAndARestoreAndNamesNoSharedPicture)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    place(0, kStompComp);
    place(1, kEZVerbKind);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr);
    ASSERT_TRUE(EffectKindPictures::isDrawn(kEZVerbKind, 0))
        << "the image archive holds no picture of the reverb's own";
    ASSERT_TRUE(rack->getPagePicture(0)->isVisible());
    ASSERT_TRUE(rack->getPagePicture(1)->isVisible());
    const CRect band0 = rackNameBand(*editor, *rack, 0), band1 = rackNameBand(*editor, *rack, 1);
    auto before = editor->getFrame()->renderToImage();

    // The reverb's row dragged onto the compressor's: its name moves with it.
    dragRow(*editor, *rack, 1, -1);
    ASSERT_EQ(kindIn(0), kEZVerbKind);
    ASSERT_EQ(kindIn(1), kStompComp);
    auto dragged = editor->getFrame()->renderToImage();
    EXPECT_GT(rackBandDiffering(*before, *dragged, band0), 40) << "row 1 now carries the reverb's name";
    EXPECT_GT(rackBandDiffering(*before, *dragged, band1), 40) << "row 2 no longer does";
    EXPECT_EQ(writeEditorPng(*editor, "effects-rack-pictures-1.2.png"), 1392);

    // The octaver shares the compressor's picture: its row shows the same unnamed panel.
    place(1, kOctaver);
    editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
    editor->getFrame()->idle();
    ASSERT_EQ(rack->getShownKind(1), kOctaver);
    auto shared = editor->getFrame()->renderToImage();
    EXPECT_EQ(rackBandDiffering(*dragged, *shared, band1), 0) << "no name on a shared picture";

    // Restored from a state saved now, with the rows scrambled between: the reverb's name is back on row 1.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    place(0, kOctaver);
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
    editor->getFrame()->idle();
    ASSERT_EQ(rack->getShownKind(0), kEZVerbKind);
    auto restored = editor->getFrame()->renderToImage();
    EXPECT_EQ(rackBandDiffering(*dragged, *restored, band0), 0);
    window.close();
}

TEST_F(EffectsRackPaneEditorTest, TheFiltersPresetArrowsStepThroughItsPresetsAndEachOneIsHeard)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    place(0, kFuzz);
    place(2, kPowerFilter);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr);
    ASSERT_EQ(rack->getShownKind(2), kPowerFilter);

    // Two presets of the filter, written by the product's own save: open (its defaults) and closed.
    const std::string folder = rack->getSlotPresetMenu(2)->getPresetFolder().getText();
    ASSERT_NE(folder.find(getEffectTypeDisplayName(kPowerFilter)), std::string::npos);
    const float open = master().getParameter(slotId(2, 2));
    ASSERT_GT(open, kLowCutoff + 0.2f);
    rack->saveSlotPreset(2, XjString((folder + "/A Open.fxp_dvq").c_str()));
    master().setParameter(slotId(2, 2), kLowCutoff);
    rack->saveSlotPreset(2, XjString((folder + "/B Closed.fxp_dvq").c_str()));
    master().setParameter(slotId(2, 2), 0.6f);

    GOKickButton* previous = rack->getPresetArrow(2, false);
    GOKickButton* next = rack->getPresetArrow(2, true);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->isVisible());
    const auto click = [&](GOKickButton* arrow)
    {
        clickOn(*editor, arrow);
        settleAfterLoad(*plugin);
    };
    const auto shown = [&] { return std::string(rack->getSlotPresetMenu(2)->getDisplayText()); };
    // The folder may also hold the factory's default preset, which sorts first.
    for (int i = 0; i < 4 && shown() != "A Open"; ++i) click(next);
    ASSERT_EQ(shown(), "A Open");
    EXPECT_NEAR(master().getParameter(slotId(2, 2)), open, 1e-4f);
    const double bright = brightness();

    click(next);
    EXPECT_EQ(shown(), "B Closed");
    EXPECT_NEAR(master().getParameter(slotId(2, 2)), kLowCutoff, 1e-4f);
    const double dark = brightness();
    EXPECT_LT(dark, bright / 4.0) << "the closed filter takes the fuzz's harmonics away";

    click(previous);
    EXPECT_EQ(shown(), "A Open");
    EXPECT_NEAR(toDecibels(brightness() / bright), 0.0, 1.0);

    click(next);
    saveAndRestore();
    EXPECT_EQ(kindIn(2), kPowerFilter);
    EXPECT_NEAR(master().getParameter(slotId(2, 2)), kLowCutoff, 1e-4f);
    EXPECT_NEAR(toDecibels(brightness() / dark), 0.0, 1.0);
    window.close();
}

TEST_F(EffectsRackPaneEditorTest, TheBypassButtonLaysTheOverlayOverTheRowsWhileTheFuzzIsNotHeard)
{
    Vst3HostEditorWindow window(*context);
    double plain = 0.0;
    KestrinVST3_Editor* editor = openMeasured(window, plain);
    ASSERT_NE(editor, nullptr);
    place(0, kFuzz);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr);
    ASSERT_NE(rack->getOverlay(), nullptr);
    auto* part = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    ASSERT_NE(part, nullptr);
    const auto idle = [&]
    {
        editor->getMasterPane()->idle();
        editor->getFrame()->idle();
    };
    idle();
    EXPECT_FALSE(rack->getOverlay()->isVisible());
    const double fuzzed = brightness();
    ASSERT_GT(fuzzed, plain * 4.0 + 1e-4);

    // The bypass button on the tab bar: the racks lie under their overlay, the fuzz is gone from the sound.
    constexpr int kBypass = 662 + 2507;
    clickOn(*editor, part->getTabBarButton(SynthEnginePane::kEffectsPage));
    idle();
    ASSERT_GT(master().getParameter(kBypass), 0.01f);
    EXPECT_TRUE(rack->getOverlay()->isVisible());
    EXPECT_LT(brightness(), fuzzed / 4.0);
    EXPECT_EQ(writeEditorPng(*editor, "effects-rack-bypassed-1.2.png"), 1392);
    // The rows take no clicks: the fuzz's on/off button stays on.
    clickOn(*editor, rack->getOnButton(0));
    EXPECT_FLOAT_EQ(master().getParameter(slotId(0, 1)), 1.0f);

    // Kept across a state save and restore.
    saveAndRestore();
    idle();
    EXPECT_GT(master().getParameter(kBypass), 0.01f);
    EXPECT_TRUE(rack->getOverlay()->isVisible());
    EXPECT_LT(brightness(), fuzzed / 4.0);

    // Clicked again: the overlay goes and the fuzz is heard.
    clickOn(*editor, part->getTabBarButton(SynthEnginePane::kEffectsPage));
    idle();
    EXPECT_LE(master().getParameter(kBypass), 0.01f);
    EXPECT_FALSE(rack->getOverlay()->isVisible());
    EXPECT_NEAR(toDecibels(brightness() / fuzzed), 0.0, 1.0);
    window.close();
}

TEST_F(EffectsRackPaneEditorTest, AFuzzChosenWithTheMouseInAKindMenuIsHeardAndTheRowTakesClicksAfterAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double plain = 0.0;
    KestrinVST3_Editor* editor = openMeasured(window, plain);
    ASSERT_NE(editor, nullptr);
    EffectsRackPane* rack = showCommonRack(*editor);
    ASSERT_NE(rack, nullptr);
    ASSERT_EQ(rack->getShownKind(0), 0);

    // The first slot's kind menu clicked open; the keys walk up from the last group to "Distortion", into
    // it and down to its fifth entry, the fuzz.
    using Key = PopupMenuUser::Key;
    std::vector<Key> keys{Key::end};
    keys.insert(keys.end(), 7, Key::up);
    keys.push_back(Key::right);
    keys.insert(keys.end(), 5, Key::down);
    keys.push_back(Key::enter);
    {
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), keys);
        editor->getFrame()->injectMouseDown(inWindow(*editor, rack->getKindMenu(0)->getViewSize()).getCenter(),
                                            kLButton);
        ASSERT_TRUE(user.finish()) << "the kind menu's popup appeared";
    }
    editor->getFrame()->idle();
    ASSERT_EQ(kindIn(0), kFuzz);
    EXPECT_EQ(rack->getShownKind(0), kFuzz);
    EXPECT_FLOAT_EQ(master().getParameter(slotId(0, 1)), 1.0f) << "the slot is switched on";
    const double fuzzed = brightness();
    EXPECT_GT(fuzzed, plain * 4.0 + 1e-4) << "the fuzz adds harmonics to the sine";

    // The menu's opening and closing leave nothing holding the mouse: the row's switch takes a click
    // (the fuzz is gone from the sound) and another (it is back).
    ASSERT_TRUE(rack->getOnButton(0)->isVisible());
    clickOn(*editor, rack->getOnButton(0));
    EXPECT_LE(master().getParameter(slotId(0, 1)), 0.01f);
    EXPECT_LT(brightness(), fuzzed / 4.0);
    clickOn(*editor, rack->getOnButton(0));
    EXPECT_FLOAT_EQ(master().getParameter(slotId(0, 1)), 1.0f);

    // Kept by a state save and restore, heard as before and shown on the row.
    saveAndRestore();
    EXPECT_EQ(kindIn(0), kFuzz);
    EXPECT_NEAR(toDecibels(brightness() / fuzzed), 0.0, 1.0);
    editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
    EXPECT_EQ(rack->getShownKind(0), kFuzz);
    window.close();
}
