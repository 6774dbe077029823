// A layer's "Mod Matrix" page in the real editor of an in-process instance on a private X display, opened with
// the Edit page's Matrix button and left with its back button: a routing
// row set with the mouse (source LFO 1, target coarse pitch, depth turned with the wheel) wobbles the pitch
// at the LFO's rate by the depth's amount; LFO 1 routed the same way to the filter's cutoff swings a saw's
// brightness (its spectral centroid) at the LFO's rate, more with more depth; a bias source set on the tall editor's bias page detunes the notes
// on the side of the key it names, four times as much with "4X"; both stay after a state save and restore.
// The page is written as PNGs at magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningTables.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "engine/modulation/ModMatrix.h"
#include "gui/panes/layer/BiasCompactPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "plugin/tests/RichPatch.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kLfoHz = 6.0;
constexpr size_t kPitchWindow = 480;

/** Part 1's layer A showing its Mod Matrix page, opened with a click on the Edit page's Matrix button; the page,
    null when it is not there. */
LayerModulationPage* showModulationPage(KestrinVST3_Editor& editor)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return nullptr;
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEditPage);
    clickOn(editor, layer->getModMatrixButton());
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kModMatrixPage) << "the Matrix button opens the page";
    editor.getFrame()->idle();
    return layer->getCurrentIndex() == SynthVoicePane::kModMatrixPage ? layer->getModulationPage() : nullptr;
}

/** Opens menu with a click and presses keys in its popup; whether the popup appeared and took them. */
bool pressInMenu(KestrinVST3_Editor& editor, unsigned long window, CControl* menu, std::vector<PopupMenuUser::Key> keys)
{
    PopupMenuUser user(sharedDisplay().getName(), window, std::move(keys));
    const CPoint at = inWindow(editor, menu->getMouseableArea()).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    return user.finish();
}

/** Steps a flat menu from its current entry to position with the arrow keys and Return. */
bool chooseEntry(KestrinVST3_Editor& editor, unsigned long window, GOPopupMenu* menu, int position)
{
    std::vector<PopupMenuUser::Key> keys;
    const int from = std::max(menu->getCurrentIndex(), 0);
    for (int i = from; i < position; ++i) keys.push_back(PopupMenuUser::Key::down);
    for (int i = position; i < from; ++i) keys.push_back(PopupMenuUser::Key::up);
    keys.push_back(PopupMenuUser::Key::enter);
    return pressInMenu(editor, window, menu, keys);
}

/** The position of the mapped menu's entry with key, -1 when none. */
int positionOfKey(const GOMappedPopupMenu& menu, int key)
{
    for (int i = 0; i < menu.getEntryCount(); ++i)
        if (menu.keyAt(i) == key) return i;
    return -1;
}

/** The spectral centroid of mono in windows of 960 frames, a point every 240 frames (200 points a second). */
constexpr size_t kCentroidWindow = 960, kCentroidHop = 240;
std::vector<double> centroidCurve(const std::vector<float>& mono, size_t from, size_t to)
{
    std::vector<double> curve;
    for (size_t at = from; at + kCentroidWindow <= to; at += kCentroidHop)
        curve.push_back(spectralCentroid(mono, at, kCentroidWindow));
    return curve;
}

/** The pitch (Hz) of mono over its steady middle. */
double steadyPitch(const std::vector<float>& mono)
{
    return dominantFrequency(mono, framesOf(0.1), framesOf(0.2));
}
} // namespace

class ModulationPagesEditorTest : public InProcessEditorTest
{
protected:
    /** The listening sine with LFO 1 running at kLfoHz in part 1; its editor opened in window. */
    KestrinVST3_Editor* openModulationEditor(Vst3HostEditorWindow& window)
    {
        return openEditorWithMulti(window,
                                   [](KestrinMasterEngine& m)
                                   {
                                       auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                       makeListeningSine(part);
                                       setupLfo(part, 0, kLfoHz);
                                       noPerVoiceLfo(part);
                                       part.applyDeferredParameters();
                                   });
    }
    /** A saw through layer A's half-open low-pass, with LFO 1 running at kLfoHz in part 1; its editor opened. */
    KestrinVST3_Editor* openCutoffEditor(Vst3HostEditorWindow& window)
    {
        return openEditorWithMulti(window,
                                   [](KestrinMasterEngine& m)
                                   {
                                       auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                       makeListeningSaw(part);
                                       setLayerFilter(part, 23, 0.5f, 0.0f);
                                       setupLfo(part, 0, kLfoHz);
                                       noPerVoiceLfo(part);
                                       part.applyDeferredParameters();
                                   });
    }
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }
    /** The flat tag of part 1's part-local id. */
    static int partParam(int localId) { return PartEditorIds::partBase(0) + localId; }
    /** A held key's mono output. */
    std::vector<float> play(int key, double seconds = 0.4)
    {
        const Vst3HostRenderResult audio =
            renderNotes(*plugin, {{0, framesAt(seconds), key, 0.8f, 0}}, framesAt(seconds + 0.1), kListenBlock);
        return monoMix(audio);
    }
    /** The pitch curve of a held A4, its onset and release left out. */
    std::vector<double> heldPitch()
    {
        const std::vector<float> mono = play(69);
        const std::vector<float> held(mono.begin() + long(framesOf(0.05)), mono.begin() + long(framesOf(0.38)));
        return pitchCurve(held, kPitchWindow);
    }
    /** Turns control with the wheel until the part-local parameter id lies in [low, high]; whether it does. */
    bool wheelInto(KestrinVST3_Editor& editor, CControl* control, int id, float low, float high)
    {
        for (int i = 0; i < 200; ++i)
        {
            const float v = part().getParameter(id);
            if (v >= low && v <= high) return true;
            turnWithWheel(editor, control, v > high ? -1.0f : 1.0f, 1);
        }
        const float v = part().getParameter(id);
        return v >= low && v <= high;
    }
};

TEST_F(ModulationPagesEditorTest, AnLfoRoutedToPitchWithTheMouseWobblesThePitchByItsDepth)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openModulationEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        LayerModulationPage* page = showModulationPage(*editor);
        ASSERT_NE(page, nullptr) << "layer A's Mod Matrix page stands in part 1's editor";
        const ModMatrixPane::Row& row = page->getMatrix()->getRow(0);
        const std::vector<double> plain = heldPitch();
        ASSERT_LT(curveMax(plain) / curveMin(plain), 1.01) << "no wobble before the routing";

        // Source LFO 1, then target "Pitch Coarse" in the Oscillator submenu, with the mouse and the keys.
        const int lfo1 = part().getModMatrix().indexOfSourceName("LFO1") + 1;
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), row.source, positionOfKey(*row.source, lfo1)));
        EXPECT_EQ(paramToInt(part().getParameter(RoutingIds::base(0))), lfo1);
        using Key = PopupMenuUser::Key;
        ASSERT_TRUE(pressInMenu(*editor, window.getWindowId(), row.target->getMenu(), {Key::down, Key::right, Key::down, Key::enter}));
        const int tune = part().getModMatrix().indexOfTargetName("A tune", false);
        ASSERT_EQ(paramToInt(part().getParameter(RoutingIds::base(0) + RoutingIds::kTarget)), tune + 1)
            << "the first entry of the Oscillator submenu is the coarse pitch";
        EXPECT_EQ(row.value->getTag(), partParam(part().getModMatrix().getTargetParamId(tune)))
            << "the value slider edits the coarse pitch";

        // The depth turned with the wheel to a small amount.
        const int depthId = RoutingIds::base(0) + RoutingIds::kDepth;
        ASSERT_TRUE(wheelInto(*editor, row.depth, depthId, 0.02f, 0.08f)) << part().getParameter(depthId);
        const float depth = part().getParameter(depthId);
        EXPECT_FLOAT_EQ(row.depth->getValue(), depth);

        // The LFO swings 0.5 around its rest and the route adds depth x (LFO - 0.5) to the coarse pitch, whose
        // value c plays 16^(2c - 1): the pitch swings by 2^(+-4 depth) at the LFO's rate.
        const auto heard = [&](const char* when)
        {
            SCOPED_TRACE(when);
            const std::vector<double> pitch = heldPitch();
            EXPECT_NEAR(oscillationRate(pitch, kListenRate / double(kPitchWindow)), kLfoHz, 0.1 * kLfoHz);
            EXPECT_NEAR(curveMax(pitch) / curveMin(pitch), std::pow(2.0, 8.0 * depth), 0.03);
        };
        heard("routed with the mouse");
        EXPECT_EQ(page->getTallEditor()->getShownSlot(), 0) << "the tall editor follows the edited row";
        EXPECT_STREQ(page->getTallEditor()->getTitle(), "---");
        EXPECT_EQ(page->getTallEditor()->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstLfoPage);

        // The layer's Edit page lists the routing in its single modulation editor.
        auto* layer = dynamic_cast<SynthVoicePane*>(
            dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0))->getPage(SynthEnginePane::kLayerAPage));
        SingleModulationEditorPane* single = layer->getModulationGroup()->getEditor();
        single->rebuildRoutingMenu();
        char listed[256] = {};
        single->getRoutingMenu()->getEntryTitleByKey(SingleModulationEditorPane::kFirstSlotEntry, listed);
        EXPECT_STREQ(listed, "LFO1 -> Pitch Coarse");

        saveDisturbRestore({RoutingIds::base(0), RoutingIds::base(0) + RoutingIds::kTarget, depthId});
        EXPECT_EQ(paramToInt(part().getParameter(RoutingIds::base(0))), lfo1);
        heard("after a state save and restore");
        editor->editorTick();
        EXPECT_EQ(paramToInt(row.source->getValue()), lfo1);
        EXPECT_FLOAT_EQ(row.depth->getValue(), depth) << "the row shows the restored depth";
        SingleModulationEditorTallPane* tall = page->getTallEditor();
        EXPECT_EQ(tall->getTargetPane()->getMenu()->getSelectedIndex(),
                  tall->getTargetPane()->menuIndexForTarget("A tune", false))
            << "the tall editor shows the restored target";
        EXPECT_EQ(tall->getValueSlider()->getTag(), row.value->getTag());
        EXPECT_EQ(writeEditorPng(*editor, "modulation-page-1.2.png"), 1392);

        // The page's back button returns to the Edit page.
        clickOn(*editor, layer->getBackButton(SynthVoicePane::kModMatrixPage));
        EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEditPage);
    }
    window.close();
}

TEST_F(ModulationPagesEditorTest, ABiasSetOnItsPageDetunesTheNotesOnItsSideOfTheKey)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openModulationEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        LayerModulationPage* page = showModulationPage(*editor);
        ASSERT_NE(page, nullptr);
        const ModMatrixPane::Row& row = page->getMatrix()->getRow(1);
        using Key = PopupMenuUser::Key;
        const int bias1 = part().getModMatrix().indexOfSourceName("Bias1") + 1;
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), row.source, positionOfKey(*row.source, bias1)));
        ASSERT_TRUE(pressInMenu(*editor, window.getWindowId(), row.target->getMenu(), {Key::down, Key::right, Key::down, Key::enter}));
        const int depthId = RoutingIds::base(1) + RoutingIds::kDepth;
        ASSERT_TRUE(wheelInto(*editor, row.depth, depthId, 0.02f, 0.06f));
        const float depth = part().getParameter(depthId);

        // The tall editor shows the bias page of the routing's source.
        SingleModulationEditorTallPane* tall = page->getTallEditor();
        ASSERT_EQ(tall->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstBiasPage);
        BiasCompactPane* bias = tall->getBiasPage(0);
        editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));

        // Key C4, right side: the menus' choices reach the part as the coded value.
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), bias->getSideMenu(), 0));
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), bias->getKeyMenu(), 127 - 60));
        EXPECT_NEAR(part().getParameter(BiasCompactPane::keyId(0)), BiasCompactPane::encode(60, true), 1e-6f);

        // A note on the bias's side is detuned by its distance from the key, one on the other side is not:
        // the notes an octave either side of the key, against the pitch their keys play unrouted.
        const double below = 440.0 * std::pow(2.0, (48 - 69) / 12.0);
        const double above = 440.0 * std::pow(2.0, (72 - 69) / 12.0);
        double upRatio = 0.0;
        const auto heard = [&](bool right, double fourX, const char* when)
        {
            SCOPED_TRACE(when);
            const double up = steadyPitch(play(72)) / above;
            const double down = steadyPitch(play(48)) / below;
            const double shifted = right ? up : down;
            const double plain = right ? down : up;
            EXPECT_NEAR(plain, 1.0, 0.01) << "the other side plays in tune";
            EXPECT_GT(shifted, 1.01) << "the bias's side is detuned upwards";
            if (fourX > 1.0 && upRatio > 0.0)
            {
                EXPECT_NEAR(std::log2(shifted), fourX * std::log2(upRatio), 0.1 * fourX * std::log2(upRatio));
            }
            // The route adds depth x bias to the coarse pitch: 2^(8 depth bias), the bias at most 4 x 36 / 64.
            EXPECT_LT(std::log2(shifted), 8.0 * depth * fourX * 36.0 / 64.0 + 0.02);
            return shifted;
        };
        upRatio = heard(true, 1.0, "right of C4");

        // The left side: now the lower note is detuned and the upper plays in tune.
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), bias->getSideMenu(), 1));
        EXPECT_NEAR(part().getParameter(BiasCompactPane::keyId(0)), BiasCompactPane::encode(60, false), 1e-6f);
        heard(false, 1.0, "left of C4");

        // Back to the right, and "4X": four times the detuning (in octaves) of the upper note.
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), bias->getSideMenu(), 0));
        const CPoint at = inWindow(*editor, bias->getFourX()->getViewSize()).getCenter();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        ASSERT_GT(part().getParameter(BiasCompactPane::fourXId(0)), 0.01f) << "the click switched 4X on";
        heard(true, 4.0, "4X");

        saveDisturbRestore({BiasCompactPane::keyId(0), BiasCompactPane::fourXId(0), RoutingIds::base(1)});
        EXPECT_NEAR(part().getParameter(BiasCompactPane::keyId(0)), BiasCompactPane::encode(60, true), 1e-6f);
        heard(true, 4.0, "after a state save and restore");
        editor->editorTick();
        EXPECT_EQ(bias->shownKey(), 60);
        EXPECT_TRUE(bias->shownRight());
    }
    window.close();
}

TEST_F(ModulationPagesEditorTest, ThePageDrawsAtMagnificationOne)
{
    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openModulationEditor(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(showModulationPage(*editor), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "modulation-page-1.0.png"), 1160);
    window.close();
}

TEST_F(ModulationPagesEditorTest, ARouteShownInTheSidePanelsTallEditorIsTurnedThereAndHeardAsVibrato)
{
    // LFO 1 routed to layer A's coarse pitch without depth: the held note plays steady.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openModulationEditor(window);
    ASSERT_NE(editor, nullptr);
    const int tune = part().getModMatrix().indexOfTargetName("A tune", false);
    const int tuneId = part().getModMatrix().getTargetParamId(tune);
    int editBase = 0, routingId = 0;
    ASSERT_EQ(part().assignModulation(tuneId, 0, editBase, routingId), 1);
    part().applyDeferredParameters();
    const int slot = part().getModMatrix().findSlotForParam(tuneId, 0, true);
    ASSERT_GE(slot, 0);
    const int depthId = RoutingIds::base(slot) + RoutingIds::kDepth;
    part().setParameter(depthId, 0.0f);
    part().applyDeferredParameters();
    const std::vector<double> steady = heldPitch();
    EXPECT_LT(curveMax(steady) / curveMin(steady), 1.01);

    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    ASSERT_NE(pane, nullptr);
    pane->selectTab(SynthEnginePane::kMainPage, false);
    EXPECT_EQ(pane->getSidePage(), SynthEnginePane::kSideBrowser);
    // "Show Modulation" of the coarse pitch: the side panel shows layer A's tall editor on the route.
    pane->showModulationRoute(tuneId, 0);
    editor->refreshPaneControls(pane);
    editor->getFrame()->idle();
    ASSERT_EQ(pane->getSidePage(), SynthEnginePane::kSideModulation);
    SingleModulationEditorTallPane* tall = pane->getTallEditor(0);
    ASSERT_EQ(pane->getTallEditorPages()->getCurrentIndex(), 0);
    EXPECT_EQ(tall->getShownSlot(), slot);
    EXPECT_TRUE(tall->getDepthSlider()->isVisible());
    EXPECT_LE(inWindow(*editor, tall->getDepthSlider()->getViewSize()).right,
              inWindow(*editor, CRect(0, 0, MasterPaneTab::kPageAreaLeft, 1)).right)
        << "the tall editor lies in the left column";

    // The depth turned with the wheel on the tall editor: the pitch swings at the LFO's rate by the depth.
    ASSERT_TRUE(wheelInto(*editor, tall->getDepthSlider(), depthId, 0.02f, 0.08f)) << part().getParameter(depthId);
    const float depth = part().getParameter(depthId);
    const auto heard = [&](const char* when)
    {
        SCOPED_TRACE(when);
        const std::vector<double> pitch = heldPitch();
        EXPECT_NEAR(oscillationRate(pitch, kListenRate / double(kPitchWindow)), kLfoHz, 0.1 * kLfoHz);
        EXPECT_NEAR(curveMax(pitch) / curveMin(pitch), std::pow(2.0, 8.0 * depth), 0.03);
    };
    heard("turned on the tall editor");
    saveDisturbRestore({depthId});
    heard("after a state save and restore");
    editor->editorTick();
    EXPECT_FLOAT_EQ(tall->getDepthSlider()->getValue(), depth) << "the tall editor shows the restored depth";

    // Its close button brings the part browser back.
    GOTextDisplayOnOff* close = pane->getTallEditorCloseButton();
    const CPoint at = inWindow(*editor, close->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(at, kLButton);
    editor->getFrame()->injectMouseUp(at, kLButton);
    EXPECT_EQ(pane->getSidePage(), SynthEnginePane::kSideBrowser);
    window.close();
}

TEST_F(ModulationPagesEditorTest, AnLfoRoutedToTheCutoffWithTheMouseSwingsTheBrightnessAtItsRate)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openCutoffEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        LayerModulationPage* page = showModulationPage(*editor);
        ASSERT_NE(page, nullptr);
        const ModMatrixPane::Row& row = page->getMatrix()->getRow(0);
        // The brightness of a held A4 over its middle: the centroid curve and its swing (highest over lowest).
        const auto centroids = [&]
        {
            const std::vector<float> mono = play(69);
            return centroidCurve(mono, framesOf(0.05), framesOf(0.38));
        };
        const std::vector<double> plain = centroids();
        ASSERT_LT(curveMax(plain) / curveMin(plain), 1.05) << "a steady brightness before the routing";

        // Source LFO 1, then target "Cutoff", the first entry of the Filter submenu, with the mouse and the keys.
        const int lfo1 = part().getModMatrix().indexOfSourceName("LFO1") + 1;
        ASSERT_TRUE(chooseEntry(*editor, window.getWindowId(), row.source, positionOfKey(*row.source, lfo1)));
        using Key = PopupMenuUser::Key;
        ASSERT_TRUE(pressInMenu(*editor, window.getWindowId(), row.target->getMenu(),
                                {Key::down, Key::down, Key::right, Key::down, Key::enter}));
        const int cutoff = part().getModMatrix().indexOfTargetName("A freq", false);
        ASSERT_GE(cutoff, 0);
        ASSERT_EQ(paramToInt(part().getParameter(RoutingIds::base(0) + RoutingIds::kTarget)), cutoff + 1)
            << "the first entry of the Filter submenu is the cutoff";
        EXPECT_EQ(row.value->getTag(), partParam(part().getModMatrix().getTargetParamId(cutoff)))
            << "the value slider edits the cutoff";

        // Two depths turned with the wheel: the brightness swings at the LFO's rate, more with more depth.
        const int depthId = RoutingIds::base(0) + RoutingIds::kDepth;
        const auto swing = [&](const char* when)
        {
            SCOPED_TRACE(when);
            const std::vector<double> curve = centroids();
            EXPECT_NEAR(oscillationRate(curve, kListenRate / double(kCentroidHop)), kLfoHz, 0.1 * kLfoHz);
            return curveMax(curve) / curveMin(curve);
        };
        ASSERT_TRUE(wheelInto(*editor, row.depth, depthId, 0.08f, 0.14f)) << part().getParameter(depthId);
        const double small = swing("a small depth");
        ASSERT_TRUE(wheelInto(*editor, row.depth, depthId, 0.3f, 0.4f)) << part().getParameter(depthId);
        const double large = swing("a larger depth");
        EXPECT_GT(small, 1.1) << "the cutoff moves";
        EXPECT_GT(large, small * 1.2) << "more depth, a wider swing";

        saveDisturbRestore({RoutingIds::base(0), RoutingIds::base(0) + RoutingIds::kTarget, depthId});
        EXPECT_EQ(paramToInt(part().getParameter(RoutingIds::base(0) + RoutingIds::kTarget)), cutoff + 1);
        EXPECT_NEAR(swing("after a state save and restore"), large, 0.1 * (large - 1.0));
        editor->editorTick();
        EXPECT_EQ(row.target->getMenu()->getSelectedIndex(), row.target->menuIndexForTarget("A freq", false))
            << "the row shows the restored target";
    }
    window.close();
}
