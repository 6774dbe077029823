// Routings to effect units and the pattern page's way in, in the real editor of an in-process instance on a
// private X display. LFO 1 routed with the mouse through the Mod Matrix target menu's "Part Effects" submenu to
// a Power Filter's cutoff makes the held note's level wobble at the LFO's rate; the tall editor's compact LFO
// page turns the rate and the wobble follows; the filter's row dragged to another slot takes the routing with
// it; each after a state save and restore. The "Pattern" button of the Arp page opens the pattern page, whose
// clicked pattern is heard, and an undo of the grid after a state restore leaves the restored pattern alone.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "content/groove/Arpeggiator.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/UndoManager.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/arp/PatternEditorGrid.h"
#include "gui/panes/arp/PatternEditorPageLink.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "plugin/tests/RichPatch.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double kEffectLfoHz = 5.0;
constexpr int kFilterKind = 14; // Power Filter: P0 its cutoff
constexpr size_t kLevelWindow = 480;
constexpr int kFirstPartBase = 662;

/** Part 1's editor. */
KestrinEnginePane* firstPartEditor(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    return dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
}

/** Layer A's Mod Matrix page of part 1, shown. */
LayerModulationPage* showLayerAMatrix(KestrinVST3_Editor& editor)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return nullptr;
    layer->selectTab(SynthVoicePane::kModMatrixPage, false);
    editor.refreshPaneControls(firstPartEditor(editor));
    editor.getFrame()->idle();
    return layer->getModulationPage();
}

/** Opens menu with a click and presses keys in its popup; whether the popup took them. */
bool pressKeysInPopup(KestrinVST3_Editor& editor, unsigned long window, CControl* menu,
                      std::vector<PopupMenuUser::Key> keys)
{
    PopupMenuUser user(sharedDisplay().getName(), window, std::move(keys));
    const CPoint at = inWindow(editor, menu->getMouseableArea()).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    return user.finish();
}

/** The level curve of a held A4 (its onset and release left out), in windows of kLevelWindow frames. */
std::vector<double> heldLevel(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.9), 69, 0.8f, 0}}, framesAt(1.0), kListenBlock);
    const std::vector<float> mono = monoMix(audio);
    const std::vector<float> held(mono.begin() + long(framesOf(0.1)), mono.begin() + long(framesOf(0.85)));
    return levelCurve(held, kLevelWindow);
}

/** The held note's level wobbles by more than 3 dB at hz (within 10 %). */
void expectWobble(Vst3HostPlugin& instance, double hz, const char* when)
{
    SCOPED_TRACE(when);
    const std::vector<double> level = heldLevel(instance);
    ASSERT_GT(curveMin(level), 0.0);
    EXPECT_GT(20.0 * std::log10(curveMax(level) / curveMin(level)), 3.0);
    EXPECT_NEAR(oscillationRate(level, kListenRate / double(kLevelWindow)), hz, 0.1 * hz);
}
} // namespace

class EffectModulationEditorTest : public InProcessEditorTest
{
protected:
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }
    /** The part-local id routing row r targets, -1 for none. */
    int routedId(int r)
    {
        const int n = paramToInt(part().getParameter(RoutingIds::base(r) + RoutingIds::kTarget));
        return n > 0 ? part().getModMatrix().getTargetParamId(n - 1) : -1;
    }
};

TEST_F(EffectModulationEditorTest, AnLfoRoutedToAnEffectThroughItsSubmenuIsHeardAndFollowsTheDraggedSlot)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(p);
                                                         setupLfo(p, 0, kEffectLfoHz);
                                                         noPerVoiceLfo(p);
                                                         // A Power Filter in the common rack's first slot.
                                                         p.setParameter(kPartRackBase, intToParam(kFilterKind));
                                                         p.setParameter(kPartRackBase + 1, 1.0f);
                                                         for (int k = 0; k < getEffectParamCount(kFilterKind); ++k)
                                                             p.setParameter(kPartRackBase + 2 + k,
                                                                            getEffectParamDefault(kFilterKind, k));
                                                         p.setParameter(kPartRackBase + 2, 0.55f);
                                                         p.applyDeferredParameters();
                                                     });
    ASSERT_NE(editor, nullptr);
    {
        LayerModulationPage* page = showLayerAMatrix(*editor);
        ASSERT_NE(page, nullptr);
        const ModMatrixPane::Row& row = page->getMatrix()->getRow(0);
        const std::vector<double> plain = heldLevel(*plugin);
        ASSERT_LT(20.0 * std::log10(curveMax(plain) / curveMin(plain)), 1.0) << "no wobble before the routing";

        // Source LFO 1 from the source menu, then "Power Filter - Cutoff", the first entry of "Part Effects",
        // the submenu after the table's eight groups.
        using Key = PopupMenuUser::Key;
        const int lfo1 = part().getModMatrix().indexOfSourceName("LFO1") + 1;
        std::vector<Key> down(size_t(std::max(row.source->getCurrentIndex(), 0)), Key::up);
        for (int i = 0; i < row.source->getEntryCount(); ++i)
            if (row.source->keyAt(i) == lfo1)
                for (int k = 0; k < i; ++k) down.push_back(Key::down);
        down.push_back(Key::enter);
        ASSERT_TRUE(pressKeysInPopup(*editor, window.getWindowId(), row.source, down));
        ASSERT_EQ(paramToInt(part().getParameter(RoutingIds::base(0))), lfo1);
        std::vector<Key> toCutoff(9, Key::down);
        toCutoff.insert(toCutoff.end(), {Key::right, Key::down, Key::enter});
        ASSERT_TRUE(pressKeysInPopup(*editor, window.getWindowId(), row.target->getMenu(), toCutoff));
        ASSERT_EQ(routedId(0), kPartRackBase + 2) << "routed to the Power Filter's cutoff";
        EXPECT_EQ(row.value->getTag(), kFirstPartBase + kPartRackBase + 2) << "the value slider edits the cutoff";

        // The depth turned up with the wheel.
        const int depthId = RoutingIds::base(0) + RoutingIds::kDepth;
        for (int i = 0; i < 200 && part().getParameter(depthId) < 0.6f; ++i) turnWithWheel(*editor, row.depth, 1.0f, 1);
        ASSERT_GE(part().getParameter(depthId), 0.6f);
        expectWobble(*plugin, kEffectLfoHz, "routed with the mouse");

        // The tall editor shows LFO 1's compact page: its rate knob turned up with the wheel speeds the wobble.
        SingleModulationEditorTallPane* tall = page->getTallEditor();
        ASSERT_EQ(tall->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstLfoPage);
        GOKnob* rate = tall->getLfoPage(0)->getRateKnob();
        const int rateId = SynthEditLFOPane::kFirstLfoId + SynthEditLFOPane::kRate;
        for (int i = 0; i < 200 && 48.0 * std::pow(part().getParameter(rateId), 3.0) < 9.0; ++i)
            turnWithWheel(*editor, rate, 1.0f, 1);
        const double faster = 48.0 * std::pow(part().getParameter(rateId), 3.0);
        ASSERT_GT(faster, 8.0);
        ASSERT_LT(faster, 14.0);
        EXPECT_FLOAT_EQ(rate->getValue(), part().getParameter(rateId));
        expectWobble(*plugin, faster, "the compact page's rate turned up");
        EXPECT_EQ(writeEditorPng(*editor, "effect-modulation-tall-lfo-1.2.png"), 1392);

        saveDisturbRestore({RoutingIds::base(0), RoutingIds::base(0) + RoutingIds::kTarget, depthId, rateId});
        EXPECT_EQ(routedId(0), kPartRackBase + 2);
        expectWobble(*plugin, faster, "after a state save and restore");

        // The filter's row dragged two rows down: the routing follows it to the third slot.
        EffectsRackPane* rack = showCommonRack(*editor);
        ASSERT_NE(rack, nullptr);
        const CRect grip = rack->getGrip(0)->getViewSize();
        CRect press(grip.left + 8, grip.top + 40, grip.left + 12, grip.top + 44);
        CRect drop = press;
        drop.offset(0, EffectsRackPane::kRowSpacing * 2);
        editor->getFrame()->injectMouseDown(inWindow(*editor, press).getCenter(), kLButton);
        editor->getFrame()->injectMouseMoved(inWindow(*editor, drop).getCenter(), kLButton);
        editor->getFrame()->injectMouseUp(inWindow(*editor, drop).getCenter(), kLButton);
        editor->getFrame()->idle();
        ASSERT_EQ(paramToInt(part().getParameter(kPartRackBase + 34)), kFilterKind);
        EXPECT_EQ(routedId(0), kPartRackBase + 34 + 2) << "the routing followed the filter";
        expectWobble(*plugin, faster, "the filter's slot moved");

        saveDisturbRestore({RoutingIds::base(0) + RoutingIds::kTarget, kPartRackBase + 34});
        EXPECT_EQ(routedId(0), kPartRackBase + 34 + 2);
        expectWobble(*plugin, faster, "moved, after a state save and restore");

        // A fresh instance restored from this one's state wobbles alike.
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        expectWobble(restored, faster, "in a restored instance");
    }
    window.close();
}

TEST_F(EffectModulationEditorTest, ThePatternButtonOpensThePatternPageWhoseClickedPatternPlays)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(p);
                                                         p.setParameter(Arpeggiator::kVelocityMixId, 0.0f);
                                                     });
    ASSERT_NE(editor, nullptr);
    {
        KestrinEnginePane* pane = firstPartEditor(*editor);
        ASSERT_NE(pane, nullptr);
        pane->selectTab(SynthEnginePane::kArpPage, false);
        editor->getFrame()->idle();
        PatternEditorPageLink* link = pane->getPatternLink();
        ASSERT_NE(link, nullptr);
        clickOn(*editor, link->getOpenButton());
        ASSERT_EQ(pane->getCurrentIndex(), SynthEnginePane::kNoPatternPage) << "the Pattern button opens the page";
        auto* page = dynamic_cast<PatternEditorPane*>(pane->getPage(SynthEnginePane::kNoPatternPage));
        ASSERT_NE(page, nullptr);
        editor->refreshPaneControls(pane);
        editor->getFrame()->idle();
        PatternEditorGridControl* grid = page->getGrid();

        // The arpeggiator on, eighth notes, two steps, all with the mouse and the wheel.
        clickOn(*editor, page->getOnOffButton());
        ASSERT_GT(part().getParameter(Arpeggiator::kOnOffId), 0.5f);
        GOPopupMenu* clock = page->getClockMenu();
        const CPoint clockAt = inWindow(*editor, clock->getViewSize()).getCenter();
        for (int i = 0; i < 40 && clock->getSelectedIndex() != 3; ++i)
            editor->getFrame()->injectWheel(clockAt, clock->getSelectedIndex() < 3 ? -1.0f : 1.0f);
        const CPoint over = inWindow(*editor, grid->getViewSize()).getCenter();
        for (int i = 0; i < 60 && grid->getTopPitch() > 23; ++i) editor->getFrame()->injectWheel(over, -1.0f);
        ASSERT_EQ(grid->getTopPitch(), 23);
        const auto clickCell = [&](double step, int pitch)
        {
            const CRect cell(grid->xOfStep(step), grid->getViewSize().top + (23 - pitch) * PatternEditorGridControl::kRowHeight + 5,
                             grid->xOfStep(step) + 1, grid->getViewSize().top + (23 - pitch) * PatternEditorGridControl::kRowHeight + 6);
            const CPoint at = inWindow(*editor, cell).getTopLeft();
            editor->getFrame()->injectMouseDown(at, kLButton);
            editor->getFrame()->injectMouseUp(at, kLButton);
        };
        clickCell(0.5, 0);
        clickCell(1.5, 12);
        part().setParameter(Arpeggiator::kSpanId, intToParam(2));
        part().applyDeferredParameters();

        const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
        const auto heardSteps = [&](Vst3HostPlugin& instance, const char* when)
        {
            SCOPED_TRACE(when);
            const std::vector<float> audio = playHeldKey(instance, 0, 120.0, 5 * 12000);
            size_t first = 0;
            while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f) ++first;
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t from = first + k * 12000 + 750;
                ASSERT_LE(from + 2000, audio.size());
                EXPECT_NEAR(dominantFrequency(audio, from, 2000), k % 2 == 0 ? c4 : 2 * c4, c4 * 0.03) << "step " << k;
            }
        };
        heardSteps(*plugin, "clicked on the page reached from the Arp page");

        // Two more notes after a save; the restore brings the two-step pattern back, and neither the grid's
        // undo nor the editor's history has a step from before the restore to apply to it.
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        clickCell(2.5, 7);
        clickCell(3.5, 4);
        UndoManager* history = part().getUndoManager();
        ASSERT_NE(history, nullptr);
        ASSERT_NE(history->getUndoRecord(), nullptr) << "the clicks above left steps in the editor's history";
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        editor->editorTick();
        editor->getFrame()->idle();
        EXPECT_EQ(history->getUndoRecord(), nullptr) << "the restore cleared the history";
        grid->menuChosen(PatternEditorGridControl::kUndo, CPoint(0, 0));
        part().applyDeferredParameters();
        ArpPattern installed;
        ASSERT_TRUE(part().getArpeggiator().getPattern(installed, 0));
        ASSERT_EQ(installed.steps.size(), 2u);
        heardSteps(*plugin, "restored, then the grid's undo");

        // The Arp button goes back.
        clickOn(*editor, link->getBackButton());
        EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kArpPage);
    }
    window.close();
}
