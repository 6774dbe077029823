// The Custom page's radio controls in the real editor of an in-process instance on a private X display: a
// Master Filter control made on the page is an "LPF"/"HPF" pair; clicking "HPF" in the window turns the
// part's master filter from a low pass that darkens the saw into a high pass that thins it, which is heard
// as the share of the note's energy above 1 kHz, also in the instance restored from the state, where the
// pair shows "HPF" and a click on "LPF" darkens the note again. A row of radio buttons routed to the layer's
// cutoff plays the cutoff each position holds, also after a restore. A knob routed to an LFO's rate snaps to
// the synced rates, dragged in the window, once the LFO is synced.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "engine/part/PartParamLayout.h"
#include "foundation/XjArray.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"

#include <cmath>
#include <functional>

namespace
{
/** The part's master filter: cutoff and mode (part-local). */
constexpr int kMasterCutoff = 2523, kMasterMode = 2525;
} // namespace

class CustomRadioEditorTest : public CustomPageEditorTest
{
protected:
    /**
        Opens the saw's editor in window (set further by more) on part 1's Custom page and makes a control of
        kind there with the Create button; the page, null when something failed.
    */
    CustomPane* openWithControl(Vst3HostEditorWindow& window, int kind,
                                const std::function<void(KestrinEngine&)>& more = {})
    {
        editor = openSawEditor(window, more);
        CustomPane* page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return nullptr;
        page->setInspectorKind(kind);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        return slot >= 0 ? page : nullptr;
    }
    /** The group (or pair) that slot shows on part 1's Custom page now; null when it is not there. */
    RadioButtonGroup* shownPair()
    {
        CustomPane* page = showCustomPage(*editor);
        auto* widget = page != nullptr ? dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slot))
                                       : nullptr;
        return widget != nullptr ? widget->getGroup() : nullptr;
    }
    /** Clicks button k of the pair in the window. */
    void clickButton(RadioButtonGroup& pair, int k)
    {
        const CRect box = pair.getViewSize();
        const double x = pair.buttonLeft(k) + 4, y = box.top + 4;
        const CPoint at = inWindow(*editor, CRect(x, y, x + 1, y + 1)).getTopLeft();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        editor->getFrame()->idle();
    }

    KestrinVST3_Editor* editor = nullptr;
    int slot = -1;
};

TEST_F(CustomRadioEditorTest, TheMasterFiltersHpfButtonThinsTheSawAndLpfDarkensItAgainAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    // The saw through the part's master filter at a middle cutoff, low pass.
    CustomPane* page = openWithControl(window, 23,
                                       [](KestrinEngine& part)
                                       {
                                           part.setParameter(kMasterCutoff, 0.45f);
                                           part.setParameter(kMasterMode, 0.0f);
                                       });
    ASSERT_NE(page, nullptr);
    RadioButtonGroup* pair = shownPair();
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->getNumDiscreteValues(), 2);
    EXPECT_EQ(pair->getSelectedIndex(), 0) << "low pass";
    const double dark = listen(*plugin).brightness;

    clickButton(*pair, 1);
    EXPECT_EQ(master().getParameter(kPart1 + kMasterMode), 1.0f);
    EXPECT_EQ(pair->getSelectedIndex(), 1);
    const Heard thin = listen(*plugin);
    EXPECT_GT(thin.level, 1e-3) << "the high pass still lets the saw's overtones through";
    EXPECT_GT(thin.brightness, 3.0 * dark) << "high pass: more of the energy above 1 kHz (low pass " << dark << ")";
    EXPECT_GT(writeEditorPng(*editor, "custom-radio-filter-editor.png"), 0);

    // Saved, disturbed (low pass) and restored: high pass again, shown on the pair; LPF darkens it.
    saveDisturbRestore({kMasterMode});
    editor->getFrame()->idle();
    EXPECT_NEAR(listen(*plugin).brightness, thin.brightness, 0.05) << "restored";
    pair = shownPair();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getSelectedIndex(), 1);
    clickButton(*pair, 0);
    EXPECT_EQ(master().getParameter(kPart1 + kMasterMode), 0.0f);
    EXPECT_NEAR(listen(*plugin).brightness, dark, 0.05) << "low pass again";
    window.close();
}

TEST_F(CustomRadioEditorTest, ARadioGroupsButtonsPlayTheCutoffsTheirPositionsHoldAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    CustomPane* page = openWithControl(window, 10);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->assignParameter(0, kCutoffLocal));
    // Position 1 holds a closed cutoff, position 2 the open one.
    XjEngine& part = *master().getPart(0);
    part.setParameter(kCutoffLocal, 0.15f);
    page->captureRow(0, false);
    part.setParameter(kCutoffLocal, 1.0f);
    page->captureRow(1, false);
    RadioButtonGroup* group = shownPair();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getNumDiscreteValues(), 8);

    clickButton(*group, 0);
    EXPECT_NEAR(part.getParameter(kCutoffLocal), 0.15f, 1e-5);
    const double dark = listen(*plugin).brightness;
    clickButton(*group, 1);
    EXPECT_NEAR(part.getParameter(kCutoffLocal), 1.0f, 1e-5);
    const double bright = listen(*plugin).brightness;
    EXPECT_GT(bright, dark + 0.05) << "the open cutoff lets the saw's overtones through";
    const double between = (dark + bright) / 2;

    // Saved, disturbed (cutoff and control closed) and restored: open again, the second button lit.
    saveDisturbRestore({kCutoffLocal, CustomPane::kControlValueId + slot});
    editor->getFrame()->idle();
    EXPECT_GT(listen(*plugin).brightness, between) << "restored open";
    group = shownPair();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getSelectedIndex(), 1);
    clickButton(*group, 0);
    EXPECT_LT(listen(*plugin).brightness, between) << "the first position again";
    window.close();
}

TEST_F(CustomRadioEditorTest, AKnobOnAnLfoRateSnapsToTheSyncedRatesOnceTheLfoIsSynced)
{
    // LFO 1's rate and its sync switch (part-local).
    constexpr int kRate = kLfoBase + 3, kSync = kLfoBase + 10;
    const auto automateSync = [this](double value) {
        {
            SlotBinding binding(master(), kPart1 + kSync);
            plugin->getParameterChanges().set(3, 0, value);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
    };
    Vst3HostEditorWindow window(*context);
    CustomPane* page = openWithControl(window, 7);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->assignParameter(0, kRate));
    editor->getFrame()->idle();
    CControl* knob = controlOf(*page, slot);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(ControlWithDetents::getDetents(knob), nullptr) << "free running";

    // Synced by the host: the editor's next tick gives the knob its detents; a drag lands on one.
    automateSync(1.0);
    knob = controlOf(*page, slot);
    ASSERT_NE(knob, nullptr);
    DetentProcessor* detents = ControlWithDetents::getDetents(knob);
    ASSERT_NE(detents, nullptr);
    ASSERT_NE(detents->detents, nullptr);
    const CPoint from = inWindow(*editor, knob->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(from, kLButton);
    for (int step = 1; step <= 8; ++step)
        editor->getFrame()->injectMouseMoved(CPoint(from.x, from.y - 5 * step), kLButton);
    editor->getFrame()->injectMouseUp(CPoint(from.x, from.y - 40), kLButton);
    editor->getFrame()->idle();
    const float rate = master().getParameter(kPart1 + kRate);
    EXPECT_GT(rate, 0.0f) << "the drag raised the rate";
    bool onDetent = false;
    for (int d = 0; d < detents->detents->count; ++d)
        onDetent = onDetent || std::fabs(detents->detents->get(d) - rate) < 1e-4f;
    EXPECT_TRUE(onDetent) << "the rate " << rate << " is a synced one";

    // Free running again: no detents.
    automateSync(0.0);
    EXPECT_EQ(ControlWithDetents::getDetents(controlOf(*page, slot)), nullptr);
    window.close();
}
