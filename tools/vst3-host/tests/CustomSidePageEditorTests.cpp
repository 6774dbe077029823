// The Custom page's inspector in the left column of the real editor of an in-process instance on a private X
// display: the custom-page button shows the page with its inspector where the part browser was; a knob made
// and routed to layer A's cutoff with the inspector's buttons darkens the saw when turned down; "Clear All
// Routings" clicked in the column frees the knob, so turning it up leaves the saw dark, also in a fresh instance
// restored from the state. The inspector's on/off button brings the browser back, an Alt-click on the knob
// brings the inspector again, and Close returns to the Main page. The column with the button and with the
// inspector is written as PNGs.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "gui/panes/MasterPaneTab.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOTextDisplay.h"

#include <string>

TEST_F(CustomPageEditorTest, TheInspectorInTheLeftColumnRoutesAndFreesAKnobHeardAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    ASSERT_NE(part, nullptr);
    editor->refreshPaneControls(part);
    part->selectTab(SynthEnginePane::kMainPage, false);
    editor->getFrame()->idle();
    ASSERT_EQ(part->getSidePage(), SynthEnginePane::kSideBrowser);

    // The custom-page button, clicked where it is drawn, shows the page and its inspector in the column.
    GOKickButton* button = part->getCustomPageButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(writeEditorPng(*editor, "custom-page-button-editor.png"), 1392);
    clickOn(*editor, button);
    ASSERT_EQ(part->getCurrentIndex(), SynthEnginePane::kCustomPage);
    EXPECT_EQ(part->getSidePage(), SynthEnginePane::kSideCustom);
    auto* page = dynamic_cast<CustomPane*>(part->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(page, nullptr);
    CControl* create = page->getCommandButton(CustomPane::kCreate);
    EXPECT_LE(create->getViewSize().right, MasterPaneTab::kPageAreaLeft);
    EXPECT_FALSE(button->isVisible()) << "the button hides on the Custom page";

    // A knob made and routed with the inspector's buttons, clicked in the column: turned down, the saw darkens.
    const Heard open = listen(*plugin);
    clickOn(*editor, create);
    const int slot = page->firstSelected();
    ASSERT_GE(slot, 0) << "the click in the column reached the inspector's button";
    clickOn(*editor, page->getCommandButton(CustomPane::kAssignNext));
    master().setParameter(kPart1 + kCutoffLocal, 1.0f);
    editor->editorTick();
    CustomControlInfo record;
    ASSERT_TRUE(page->getModel().copy(slot, record));
    ASSERT_EQ(record.getTargetCount(), 1);
    CControl* knob = page->controlWidget(slot);
    ASSERT_NE(knob, nullptr);
    turnWithWheel(*editor, knob, -5.0f, 40);
    const Heard dark = listen(*plugin);
    EXPECT_LT(dark.brightness, open.brightness * 0.5);
    EXPECT_EQ(writeEditorPng(*editor, "custom-side-page-editor.png"), 1392);

    // "Clear All Routings" in the column: the knob turned up no longer opens the filter.
    clickOn(*editor, page->getCommandButton(CustomPane::kClearRoutings));
    ASSERT_TRUE(page->getModel().copy(slot, record));
    EXPECT_EQ(record.getTargetCount(), 0);
    turnWithWheel(*editor, knob, 5.0f, 40);
    const Heard freed = listen(*plugin);
    EXPECT_NEAR(freed.brightness, dark.brightness, dark.brightness * 0.1 + 1e-4) << "the cutoff stayed down";

    // A fresh instance restored from the state: the knob's parameter moves nothing there either.
    {
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        CustomControlInfo back;
        ASSERT_TRUE(copyPartOneControl(restored, slot, back));
        EXPECT_EQ(back.kind, 7);
        EXPECT_EQ(back.getTargetCount(), 0);
        masterOf(restored).setParameter(kPart1 + CustomPane::kControlValueId + slot, 1.0f);
        const Heard again = listen(restored);
        EXPECT_NEAR(again.brightness, dark.brightness, dark.brightness * 0.1 + 1e-4);
    }

    // The on/off button gives the column back to the browser; an Alt-click on the knob brings the inspector.
    clickOn(*editor, page->getSidePageButton());
    EXPECT_EQ(part->getSidePage(), SynthEnginePane::kSideBrowser);
    const CPoint at = inWindow(*editor, knob->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(at, kLButton | kAlt);
    editor->getFrame()->injectMouseUp(at, kLButton | kAlt);
    editor->editorTick();
    EXPECT_EQ(part->getSidePage(), SynthEnginePane::kSideCustom);
    EXPECT_EQ(page->firstSelected(), slot);

    // Close: back to the Main page, the browser in the column, the button shown again.
    clickOn(*editor, page->getCloseButton());
    EXPECT_EQ(part->getCurrentIndex(), SynthEnginePane::kMainPage);
    EXPECT_EQ(part->getSidePage(), SynthEnginePane::kSideBrowser);
    EXPECT_TRUE(button->isVisible());
    window.close();
}
