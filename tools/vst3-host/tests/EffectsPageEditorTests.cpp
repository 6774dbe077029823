// The effects pages in the real editor of an in-process instance on a private X display: a
// reverb chosen with the mouse and keys in the kind menu of a slot of part 1's common rack (a menu that makes
// its entries as it opens) rings on after
// the note ends, its mix turned with the wheel on the slot's row is heard, and both are kept by a state save
// and restore, after which the page still edits what plays; on the Multi tab's effects page a reverb chosen
// in the master rack rings on after the note. On both pages the racks' rows lie inside the page area. The
// pages are written as a PNG into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "effects/rack/EffRack.h"
#include "plugin/ZuzavUvivurEngine.h"

#include <chrono>
#include <thread>

#include <vector>

namespace
{
constexpr int kEZVerbKind = 33;
/** Part 1's common rack: the kind of its first slot, its switch and its first parameter (the reverb's mix). */
constexpr int kCommonKind = 662 + 2335;
constexpr int kCommonOn = kCommonKind + 1;
constexpr int kCommonMix = kCommonKind + 2;

/**
    Whether each of rack's rows (its drag grip spans the row) and kind menus lies inside the page area in the
    window, clear of the master gain slider and its meter, which lie over every page.
*/
::testing::AssertionResult rowsInsidePageArea(KestrinVST3_Editor& editor, EffectsRackPane& rack)
{
    using namespace MasterPaneTab;
    const CRect area = inWindow(editor, CRect(kPageAreaLeft, kPageAreaTop, kPageAreaRight, kPageAreaBottom));
    KestrinMasterPane* top = editor.getMasterPane();
    const CRect gain = inWindow(editor, top->getMasterGain()->getViewSize());
    for (int s = 0; s < EffectsRackPane::kSlotCount; ++s)
        for (CView* view : {static_cast<CView*>(rack.getGrip(s)), static_cast<CView*>(rack.getKindMenu(s))})
        {
            const CRect r = inWindow(editor, view->getViewSize());
            const auto where = [&] { return "row " + std::to_string(s) + " at (" + std::to_string(int(r.left)) + ", " +
                                            std::to_string(int(r.top)) + ") to (" + std::to_string(int(r.right)) +
                                            ", " + std::to_string(int(r.bottom)) + ")"; };
            if (r.left < area.left || r.right > area.right || r.top < area.top || r.bottom > area.bottom)
                return ::testing::AssertionFailure() << where() << " reaches outside the page area";
            if (r.rectOverlap(gain))
                return ::testing::AssertionFailure() << where() << " lies under the master gain slider";
        }
    return ::testing::AssertionSuccess();
}
} // namespace

class EffectsPageEditorTest : public InProcessEditorTest
{
protected:
    /** The level of the listening note's tail, 0.5 to 0.8 s after it ends. */
    double tailLevel()
    {
        settleAfterLoad(*plugin);
        const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(1.4), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.9), framesOf(0.3));
    }
    /** Opens the listening patch's editor in window; the note's level into loud and its plain tail into dry. */
    KestrinVST3_Editor* openMeasured(Vst3HostEditorWindow& window, double& loud, double& dry)
    {
        KestrinVST3_Editor* editor = openListeningEditor(window, loud);
        if (editor != nullptr) dry = tailLevel();
        return editor;
    }
    /**
        Opens the kind menu of rack's first slot with a click; the keys walk to the last group but two
        ("Reverb"), into it and to its second entry. Whether the popup appeared and took the keys.
    */
    static bool chooseReverb(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, EffectsRackPane& rack)
    {
        using Key = PopupMenuUser::Key;
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(),
                           {Key::end, Key::up, Key::up, Key::right, Key::down, Key::down, Key::enter});
        editor.getFrame()->injectMouseDown(inWindow(editor, rack.getKindMenu(0)->getViewSize()).getCenter(), kLButton);
        return user.finish();
    }
    /** Turns the control with the wheel until the parameter has moved by more than amount the way of sign. */
    void turnUntil(KestrinVST3_Editor& editor, CControl* control, int id, float amount, float sign)
    {
        const float start = master().getParameter(id);
        float wheel = 1.0f;
        turnWithWheel(editor, control, wheel, 1);
        if ((master().getParameter(id) - start) * sign < 0.0f) wheel = -1.0f;
        for (int i = 0; i < 60 && (master().getParameter(id) - start) * sign <= amount; ++i)
            turnWithWheel(editor, control, wheel, 1);
    }
};

TEST_F(EffectsPageEditorTest, AReverbChosenInARackSlotRingsOnAndItsMixIsHeardAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0, dry = 0.0;
    KestrinVST3_Editor* editor = openMeasured(window, loud, dry);
    ASSERT_NE(editor, nullptr);
    EXPECT_LT(toDecibels(dry / loud), -60.0) << "the plain note ends with its release";
    {
        EffectsRackPane* rack = showCommonRack(*editor);
        ASSERT_NE(rack, nullptr) << "the common rack's page stands in part 1's editor";
        ASSERT_EQ(rack->getShownKind(0), 0);
        EXPECT_TRUE(rowsInsidePageArea(*editor, *rack));
        EXPECT_FALSE(rack->getKindMenu(0)->hasEntries()) << "the kind menu makes its entries when it first opens";

        ASSERT_TRUE(chooseReverb(*editor, window, *rack)) << "the kind menu's popup appeared";
        ASSERT_EQ(paramToInt(master().getParameter(kCommonKind)), kEZVerbKind);
        EXPECT_EQ(master().getParameter(kCommonOn), 1.0f) << "the slot is switched on";
        EXPECT_FLOAT_EQ(master().getParameter(kCommonMix), getEffectParamDefault(kEZVerbKind, 0));
        EXPECT_EQ(rack->getShownKind(0), kEZVerbKind);
        EXPECT_TRUE(rack->getParameterControl(0, 0)->isVisible());

        const double wet = tailLevel();
        EXPECT_GT(toDecibels(wet / dry), 30.0) << "the reverb rings on after the note";
        EXPECT_GT(toDecibels(wet / loud), -50.0);

        // The mix turned down on the slot's row: the tail is quieter.
        turnUntil(*editor, rack->getParameterControl(0, 0), kCommonMix, 0.1f, -1.0f);
        const float lowered = master().getParameter(kCommonMix);
        ASSERT_LT(lowered, getEffectParamDefault(kEZVerbKind, 0) - 0.1f) << "the wheel moved the mix";
        EXPECT_FLOAT_EQ(rack->getParameterControl(0, 0)->getValue(), lowered);
        const double quieter = tailLevel();
        EXPECT_LT(toDecibels(quieter / wet), -3.0);
        EXPECT_GT(toDecibels(quieter / dry), 10.0) << "still a reverb";

        // A state save and restore keeps the unit and its mix, and what they play.
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        master().setParameter(kCommonKind, intToParam(0));
        master().setParameter(kCommonMix, 0.9f);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        EXPECT_EQ(paramToInt(master().getParameter(kCommonKind)), kEZVerbKind);
        EXPECT_FLOAT_EQ(master().getParameter(kCommonMix), lowered);
        EXPECT_NEAR(toDecibels(tailLevel() / quieter), 0.0, 1.0);
        editor->editorTick();
        editor->refreshPaneControls(editor->getMasterPane()->getPartPane(0));
        EXPECT_EQ(rack->getShownKind(0), kEZVerbKind);
        EXPECT_FLOAT_EQ(rack->getParameterControl(0, 0)->getValue(), lowered);

        // After the restore the row still edits what plays: the mix turned up makes the tail louder again.
        turnUntil(*editor, rack->getParameterControl(0, 0), kCommonMix, 0.1f, 1.0f);
        EXPECT_GT(master().getParameter(kCommonMix), lowered + 0.1f);
        EXPECT_GT(toDecibels(tailLevel() / quieter), 3.0);
        EXPECT_EQ(writeEditorPng(*editor, "effects-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(EffectsPageEditorTest, AReverbChosenInTheMasterRackOnTheMultiPageRingsOn)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0, dry = 0.0;
    KestrinVST3_Editor* editor = openMeasured(window, loud, dry);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(MasterPaneTab::kMulti);
    editor->getFrame()->idle();
    auto* multi = dynamic_cast<MultiPages*>(top->getTabs()->getPage(MasterPaneTab::kMulti));
    ASSERT_NE(multi, nullptr) << "the Multi tab shows the mixer and effects pages";
    // The Multi page's own bar chooses its Effects page, as a click on it would.
    multi->getBar()->setValue(float(MultiPages::kEffectsPage) / float(MultiPages::kPageCount - 1));
    multi->valueChanged(nullptr, multi->getBar());
    editor->getFrame()->idle();
    auto* group = dynamic_cast<EffectsPaneGroup*>(multi->getPage(multi->getCurrentIndex()));
    ASSERT_NE(group, nullptr) << "the bar shows the effects page";
    EXPECT_EQ(group->getCurrentIndex(), 0) << "it opens on aux rack 1";
    group->selectTab(EffectsPaneGroup::kMasterPage, false);
    editor->getFrame()->idle();
    EffectsRackPane* rack = group->getRackPane(EffectsPaneGroup::kMasterPage);
    ASSERT_NE(rack, nullptr);
    EXPECT_TRUE(rowsInsidePageArea(*editor, *rack));

    ASSERT_TRUE(chooseReverb(*editor, window, *rack)) << "the kind menu's popup appeared";
    ASSERT_EQ(paramToInt(master().getParameter(ZuzavUvivurEngine::kMasterRackId)), kEZVerbKind);
    EXPECT_EQ(master().getParameter(ZuzavUvivurEngine::kMasterRackId + 1), 1.0f);
    // The master rack builds its unit on its worker.
    EffRack* built = nullptr;
    for (int tries = 0; tries < 500 && built == nullptr; ++tries)
    {
        EffRack* r = master().getEffectSlotForParameter(ZuzavUvivurEngine::kMasterRackId, nullptr, nullptr, nullptr);
        if (r != nullptr && r->getSlotType(0) == kEZVerbKind && r->getUnit(0) != nullptr)
            built = r;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(built, nullptr);
    EXPECT_GT(toDecibels(tailLevel() / dry), 30.0) << "the master reverb rings on after the note";
    EXPECT_EQ(writeEditorPng(*editor, "multi-effects-page-1.2.png"), 1392);
    window.close();
}
