// The Custom page's scenes in the real editor of an in-process instance on a private X display: a knob routed
// to layer A's cutoff and a scene control, made with the page's buttons; two scenes captured with "Capture
// Scene" on a scene button's right-click menu (chosen with the keyboard in the popup), one with the knob
// open and one with it nearly closed; the host's Left and Right arrow keys step between them and the saw is
// heard brighten and darken, also after the state was saved, disturbed and restored. "Clear All Scenes"
// leaves the sound where it is, and the keys then change nothing. A left click on a scene button sends its
// scene's trigger, which recalls the captured scene: heard, also after a restore; the Scenes menu's down
// arrow opens the menu, whose "Clear All Scenes" leaves nothing to recall.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"

#include <vector>

class CustomScenesEditorTest : public CustomPageEditorTest
{
protected:
    /** The host's virtual key codes of the Left and Right arrow keys. */
    static constexpr Steinberg::int16 kHostLeft = 11, kHostRight = 13;

    XjSynthEngine& partOne() { return *dynamic_cast<XjSynthEngine*>(master().getPart(0)); }
    float partValue(int local) { return master().getParameter(kPart1 + local); }
    /** Presses an arrow key as the host hands it to the editor's view; whether a view took it. */
    bool pressArrow(Vst3HostEditorWindow& window, bool right)
    {
        const bool taken = window.getView()->onKeyDown(0, right ? kHostRight : kHostLeft, 0) == Steinberg::kResultOk;
        window.getView()->onKeyUp(0, right ? kHostRight : kHostLeft, 0);
        editor->editorTick();
        return taken;
    }
    /** Right-clicks scene button k of the scene control in the window and chooses "Capture Scene" with the keyboard. */
    bool captureOnSceneControl(Vst3HostEditorWindow& window, int k)
    {
        auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(scenes));
        if (widget == nullptr) return false;
        const RadioButtonGroup& group = *widget->getGroup();
        const double x = group.buttonLeft(k) + 4, y = group.getViewSize().top + 4;
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(),
                           {PopupMenuUser::Key::down, PopupMenuUser::Key::enter});
        editor->getFrame()->injectMouseDown(inWindow(*editor, CRect(x, y, x + 1, y + 1)).getTopLeft(), kRButton);
        const bool chosen = user.finish();
        editor->editorTick();
        return chosen;
    }
    /**
        Opens the saw's editor in window on the Custom page and makes, with the page's buttons, a knob routed
        to the cutoff (moved clear of where the scene control is made) and a scene control.
    */
    void openWithKnobAndScenes(Vst3HostEditorWindow& window)
    {
        editor = openSawEditor(window);
        ASSERT_NE(editor, nullptr);
        page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);
        page->setInspectorKind(7);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        knob = page->firstSelected();
        ASSERT_GE(knob, 0);
        ASSERT_TRUE(page->assignParameter(0, kCutoffLocal));
        page->getModel().setPosition(knob, 100, 150);
        page->setInspectorKind(19);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        scenes = page->firstSelected();
        ASSERT_NE(scenes, knob);
        ASSERT_EQ(page->builtKind(scenes), 19);
    }
    /** Saves the state, clears the scenes and moves the knob, restores the state and shows the Custom page again. */
    void saveDisturbAndRestore()
    {
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        partOne().clearAllScenes();
        setKnob(0.5f);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        editor->getFrame()->idle();
        page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);
    }
    /** Left-clicks scene button k of the scene control in the window, as a user does. */
    void clickSceneButton(int k)
    {
        auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(scenes));
        ASSERT_NE(widget, nullptr);
        const RadioButtonGroup& group = *widget->getGroup();
        const double x = group.buttonLeft(k) + 4, y = group.getViewSize().top + 4;
        const CPoint at = inWindow(*editor, CRect(x, y, x + 1, y + 1)).getTopLeft();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        editor->editorTick();
    }
    /** Sets the knob's value as the host would; the engine drives the cutoff. */
    void setKnob(float value)
    {
        master().setParameter(kPart1 + CustomPane::kControlValueId + knob, value);
        editor->editorTick();
    }

    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = nullptr;
    int knob = -1, scenes = -1;
};

TEST_F(CustomScenesEditorTest, TwoCapturedScenesSteppedWithTheArrowKeysChangeWhatPlaysAlsoAfterARestore)
{
    // This user has seen the scene tip; the arrow keys step scenes.
    setPreference("General", "SceneTip", "T", false);
    setPreference("XjEngine", "ScenesArrowKeys", "1.000000000", false);
    Vst3HostEditorWindow window(*context);
    ASSERT_NO_FATAL_FAILURE(openWithKnobAndScenes(window));

    // Scene 1 with the knob open, captured on the right-click menu.
    setKnob(1.0f);
    ASSERT_TRUE(captureOnSceneControl(window, 0)) << "the popup took the keys";
    ASSERT_TRUE(partOne().isSceneUsed(0));
    const Heard bright = listen(*plugin);
    // Right goes to scene 2 (nothing captured: nothing changes); it is captured with the knob nearly closed.
    ASSERT_TRUE(pressArrow(window, true));
    EXPECT_FLOAT_EQ(partValue(CustomPane::kSceneId), intToParam(1));
    EXPECT_NEAR(partValue(kCutoffLocal), 1.0f, 1e-4);
    setKnob(0.1f);
    ASSERT_TRUE(captureOnSceneControl(window, 1));
    ASSERT_TRUE(partOne().isSceneUsed(1));
    EXPECT_EQ(partOne().countUsedScenes(), 2);
    EXPECT_NEAR(partOne().getSceneValue(1, knob), 0.1f, 1e-3);
    const Heard dark = listen(*plugin);
    ASSERT_LT(dark.brightness, bright.brightness * 0.5) << "the nearly closed knob darkens the saw";

    // Left brings scene 1 back, Right scene 2: heard.
    const auto expectStepsBetweenTheScenes = [&](const char* when) {
        EXPECT_TRUE(pressArrow(window, false)) << when;
        EXPECT_FLOAT_EQ(partValue(CustomPane::kSceneId), intToParam(0)) << when;
        EXPECT_NEAR(partValue(kCutoffLocal), 1.0f, 1e-3) << when;
        EXPECT_NEAR(listen(*plugin).brightness, bright.brightness, bright.brightness * 0.1) << when << ": bright";
        EXPECT_TRUE(pressArrow(window, true)) << when;
        EXPECT_NEAR(partValue(kCutoffLocal), 0.1f, 1e-3) << when;
        EXPECT_NEAR(listen(*plugin).brightness, dark.brightness, bright.brightness * 0.1) << when << ": dark";
    };
    expectStepsBetweenTheScenes("in the editor");

    // Saved, disturbed (scenes cleared, the knob moved) and restored: the scenes come back with the patch.
    ASSERT_NO_FATAL_FAILURE(saveDisturbAndRestore());
    EXPECT_TRUE(partOne().isSceneUsed(0));
    EXPECT_TRUE(partOne().isSceneUsed(1));
    expectStepsBetweenTheScenes("after the restore");

    // "Clear All Scenes" on the selected scene control: nothing captured is left, and the sound stays.
    page->selectOnly(scenes);
    editor->getFrame()->idle();
    GOTextDisplayOnOff* clear = page->getCommandButton(CustomPane::kClearScenes);
    ASSERT_TRUE(clear->isVisible());
    clickOn(*editor, clear);
    EXPECT_EQ(partOne().countUsedScenes(), 0);
    EXPECT_NEAR(listen(*plugin).brightness, dark.brightness, bright.brightness * 0.1) << "cleared: still dark";
    EXPECT_TRUE(pressArrow(window, false));
    EXPECT_NEAR(partValue(kCutoffLocal), 0.1f, 1e-3) << "a cleared scene recalls nothing";
    EXPECT_NEAR(listen(*plugin).brightness, dark.brightness, bright.brightness * 0.1);
    window.close();
}

TEST_F(CustomScenesEditorTest, AClickOnASceneButtonRecallsItsCapturedSceneThroughItsTriggerAlsoAfterARestore)
{
    setPreference("General", "SceneTip", "T", false);
    Vst3HostEditorWindow window(*context);
    ASSERT_NO_FATAL_FAILURE(openWithKnobAndScenes(window));
    auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(scenes));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getTagBase(), kPart1 + CustomPane::kSceneTriggerId) << "the group's second tag";

    // Scene 3 captured with the knob open, scene 6 with it nearly closed.
    setKnob(1.0f);
    page->captureScene(2, false);
    const Heard bright = listen(*plugin);
    setKnob(0.1f);
    page->captureScene(5, false);
    const Heard dark = listen(*plugin);
    ASSERT_LT(dark.brightness, bright.brightness * 0.5) << "the nearly closed knob darkens the saw";

    const auto expectClicksRecall = [&](const char* when) {
        clickSceneButton(2);
        EXPECT_FLOAT_EQ(partValue(CustomPane::kSceneId), intToParam(2)) << when;
        EXPECT_NEAR(partValue(kCutoffLocal), 1.0f, 1e-3) << when;
        EXPECT_NEAR(listen(*plugin).brightness, bright.brightness, bright.brightness * 0.1) << when << ": bright";
        EXPECT_EQ(partValue(CustomPane::kSceneTriggerId + 2), 0.0f) << when << ": the trigger is back at rest";
        clickSceneButton(5);
        EXPECT_FLOAT_EQ(partValue(CustomPane::kSceneId), intToParam(5)) << when;
        EXPECT_NEAR(partValue(kCutoffLocal), 0.1f, 1e-3) << when;
        EXPECT_NEAR(listen(*plugin).brightness, dark.brightness, bright.brightness * 0.1) << when << ": dark";
        EXPECT_EQ(page->controlWidget(scenes)->getValue(), intToParam(5)) << when << ": the group shows the scene";
    };
    expectClicksRecall("in the editor");

    // Saved, disturbed and restored: the scenes come back with the state and the clicks recall them.
    ASSERT_NO_FATAL_FAILURE(saveDisturbAndRestore());
    expectClicksRecall("after the restore");

    // The down arrow of the selected scene control's "Scenes" menu opens the menu; its "Clear All Scenes"
    // leaves nothing to recall: a click on scene 3 keeps the saw dark.
    page->selectOnly(scenes);
    editor->getFrame()->idle();
    const DownArrowIcon* arrow = page->getRoutingArea()->getDownArrow();
    ASSERT_TRUE(arrow->isVisible());
    const Point2D* corner = arrow->outline.pointAt(0);
    ASSERT_NE(corner, nullptr);
    const CPoint tip = inWindow(*editor, CRect(corner->x + 5, corner->y + 2, corner->x + 6, corner->y + 3)).getTopLeft();
    PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), {PopupMenuUser::Key::down, PopupMenuUser::Key::enter});
    editor->getFrame()->injectMouseDown(tip, kLButton);
    ASSERT_TRUE(user.finish()) << "the Scenes menu opened";
    editor->getFrame()->injectMouseUp(tip, kLButton);
    editor->editorTick();
    EXPECT_EQ(partOne().countUsedScenes(), 0);
    clickSceneButton(2);
    EXPECT_NEAR(partValue(kCutoffLocal), 0.1f, 1e-3) << "a cleared scene recalls nothing";
    EXPECT_NEAR(listen(*plugin).brightness, dark.brightness, bright.brightness * 0.1);
    window.close();
}
