// The Custom page's inspector in the real editor of an in-process instance on a private X display: a knob
// made with "Create New Control" and routed to layer A's level rests where its polarity says. With "Bi"
// clicked in the inspector a Ctrl-click on the knob sets the saw to half level, with "Uni" it silences it; the
// polarity comes back with the state, where the restored page's knob again rests in the middle. A right click
// on the page opens its menu, whose lock entry keeps Alt-clicks from selecting the knob until it is unlocked.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/panes/custom/CustomInspectorFields.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/controls/GORadioTextButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"

namespace
{
/** A click with modifiers on control, where the window shows it. */
void clickWith(KestrinVST3_Editor& editor, CControl* control, int32_t modifiers)
{
    ASSERT_NE(control, nullptr);
    const CPoint at = inWindow(editor, control->getViewSize()).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton | modifiers);
    editor.getFrame()->injectMouseUp(at, kLButton | modifiers);
    editor.getFrame()->idle();
    editor.editorTick();
}

/** Chooses the page menu's one entry with a right click at content point where. */
bool chooseLockEntry(KestrinVST3_Editor& editor, unsigned long window, const CPoint& where)
{
    using Key = PopupMenuUser::Key;
    PopupMenuUser user(sharedDisplay().getName(), window, {Key::end, Key::enter});
    editor.getFrame()->injectMouseDown(inWindow(editor, CRect(where.x, where.y, where.x + 1, where.y + 1)).getTopLeft(),
                                       kRButton);
    const bool chosen = user.finish();
    editor.getFrame()->idle();
    return chosen;
}
} // namespace

TEST_F(CustomPageEditorTest, TheInspectorsPolaritySetsWhereARoutedKnobRestsHeardAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    const int controlValue = kPart1 + CustomPane::kControlValueId;
    int slot = -1;
    double full = 0.0, bipolar = 0.0;
    {
        CustomPane* page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(page->assignParameter(0, kLevelLocal));
        master().setParameter(controlValue + slot, 1.0f);
        editor->editorTick();
        full = listen(*plugin).level;
        ASSERT_GT(full, 1e-3);

        // "Bi" clicked in the column: a Ctrl-click puts the knob, and the level it drives, in the middle.
        GORadioTextButtons* polarity = page->getInspectorFields().getPolarity();
        ASSERT_TRUE(polarity->isVisible()) << "a knob shows its polarity";
        clickOn(*editor, polarity->getButton(1));
        CustomControlInfo record;
        ASSERT_TRUE(page->getModel().copy(slot, record));
        EXPECT_EQ(record.polarity, 1);
        editor->editorTick();
        clickWith(*editor, page->controlWidget(slot), kControl);
        EXPECT_NEAR(master().getParameter(kPart1 + kLevelLocal), 0.5f, 1e-4);
        bipolar = listen(*plugin).level;
        EXPECT_LT(toDecibels(bipolar / full), -3.0);
        EXPECT_GT(toDecibels(bipolar / full), -40.0) << "half way, the saw still sounds";

        // "Uni": the knob rests at its bottom, where the saw falls silent.
        master().setParameter(controlValue + slot, 1.0f);
        clickOn(*editor, polarity->getButton(0));
        editor->editorTick();
        clickWith(*editor, page->controlWidget(slot), kControl);
        EXPECT_NEAR(master().getParameter(kPart1 + kLevelLocal), 0.0f, 1e-4);
        EXPECT_LT(toDecibels(listen(*plugin).level / full), -40.0);

        // The right-click menu of the page locks it: an Alt-click no longer selects the knob, until unlocked.
        clickOn(*editor, polarity->getButton(1));
        editor->editorTick();
        const CPoint empty(CustomPane::kOriginX + 120, CustomPane::kOriginY + 560);
        ASSERT_TRUE(chooseLockEntry(*editor, window.getWindowId(), empty)) << "the page's menu opened there";
        EXPECT_TRUE(page->getModel().isLocked());
        EXPECT_EQ(page->selectedCount(), 0);
        clickWith(*editor, page->controlWidget(slot), kAlt);
        EXPECT_EQ(page->selectedCount(), 0) << "a locked page ignores Alt-clicks";
        ASSERT_TRUE(chooseLockEntry(*editor, window.getWindowId(), empty));
        EXPECT_FALSE(page->getModel().isLocked());
        clickWith(*editor, page->controlWidget(slot), kAlt);
        EXPECT_EQ(page->firstSelected(), slot);
    }
    window.close();

    // Saved and restored: the knob keeps its polarity, and its restored page's knob rests in the middle again.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    CustomControlInfo back;
    ASSERT_TRUE(copyPartOneControl(restored, slot, back));
    EXPECT_EQ(back.polarity, 1);
    ASSERT_TRUE(restoreInto(restored, *plugin));
    Vst3HostEditorWindow again(*context);
    editor = openEditor(again);
    ASSERT_NE(editor, nullptr);
    {
        CustomPane* page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);
        master().setParameter(controlValue + slot, 1.0f);
        editor->editorTick();
        EXPECT_NEAR(toDecibels(listen(*plugin).level / full), 0.0, 0.5);
        clickWith(*editor, page->controlWidget(slot), kControl);
        EXPECT_NEAR(master().getParameter(kPart1 + kLevelLocal), 0.5f, 1e-4);
        EXPECT_NEAR(toDecibels(listen(*plugin).level / bipolar), 0.0, 0.5);
    }
    again.close();
}
