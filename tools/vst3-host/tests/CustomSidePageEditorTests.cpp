// The Custom page's inspector in the left column of the real editor of an in-process instance on a private X
// display: the custom-page button shows the page with its inspector where the part browser was; a knob made
// and routed to layer A's cutoff with the inspector's buttons darkens the saw when turned down; "Clear All
// Routings" clicked in the column frees the knob, so turning it up leaves the saw dark, also in a fresh instance
// restored from the state. The inspector's on/off button brings the browser back, an Alt-click on the knob
// brings the inspector again, and Close returns to the Main page. The column with the button and with the
// inspector is written as PNGs. "Assign To Next Touched..." goes back to layer A's Filter page, where turning
// the cutoff brings the Custom page back with the knob routed to it, which then opens the saw again.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"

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

TEST_F(CustomPageEditorTest, AssignToNextTouchedReturnsToTheLayerPageWhoseTouchedKnobTheCustomKnobThenPlays)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    const Heard open = listen(*plugin);
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    ASSERT_NE(part, nullptr);
    editor->refreshPaneControls(part);
    editor->editorTick();

    // Layer A's Filter page, then the Custom page from the button there, and a knob made on it.
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    clickOn(*editor, layer->getFilterButton());
    ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kFilterPage);
    clickOn(*editor, part->getCustomPageButton());
    ASSERT_EQ(part->getCurrentIndex(), SynthEnginePane::kCustomPage);
    auto* page = dynamic_cast<CustomPane*>(part->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(page, nullptr);
    clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
    const int slot = page->firstSelected();
    ASSERT_GE(slot, 0);

    // "Assign To Next Touched...": the Filter page comes back for the user to touch its cutoff.
    clickOn(*editor, page->getCommandButton(CustomPane::kAssignNext));
    EXPECT_EQ(part->getCurrentIndex(), SynthEnginePane::kLayerAPage);
    ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kFilterPage);
    CControl* cutoff = layer->getFilterPage()->getControlOf(FilterModulePane::kCutoff);
    ASSERT_NE(cutoff, nullptr);
    ASSERT_TRUE(cutoff->isVisible());
    turnWithWheel(*editor, cutoff, -5.0f, 40);
    const float lowered = master().getParameter(kPart1 + kCutoffLocal);
    ASSERT_LT(lowered, 0.3f) << "the wheel turned the cutoff down";
    const Heard dark = listen(*plugin);
    EXPECT_LT(dark.brightness, open.brightness * 0.5);

    // The learn completed: the next tick shows the Custom page with its inspector, the knob routed to the cutoff.
    editor->editorTick();
    EXPECT_EQ(part->getCurrentIndex(), SynthEnginePane::kCustomPage);
    EXPECT_EQ(part->getSidePage(), SynthEnginePane::kSideCustom);
    CustomControlInfo record;
    ASSERT_TRUE(page->getModel().copy(slot, record));
    ASSERT_EQ(record.getTargetCount(), 1);
    EXPECT_EQ(record.getTargetParameter(0), kCutoffLocal);
    EXPECT_EQ(writeEditorPng(*editor, "custom-page-after-learn-editor.png"), 1392);

    // The custom knob turned up opens the cutoff again: the saw is bright, also in a restored instance.
    CControl* knob = page->controlWidget(slot);
    ASSERT_NE(knob, nullptr);
    turnWithWheel(*editor, knob, 5.0f, 40);
    EXPECT_GT(master().getParameter(kPart1 + kCutoffLocal), 0.7f) << "the knob moves the cutoff";
    const Heard reopened = listen(*plugin);
    EXPECT_GT(reopened.brightness, dark.brightness * 2.0);
    {
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        CustomControlInfo back;
        ASSERT_TRUE(copyPartOneControl(restored, slot, back));
        ASSERT_EQ(back.getTargetCount(), 1);
        EXPECT_EQ(back.getTargetParameter(0), kCutoffLocal);
        const Heard again = listen(restored);
        EXPECT_NEAR(again.brightness, reopened.brightness, reopened.brightness * 0.1 + 1e-4);
    }

    // Close returns to the Filter page where the cutoff was touched.
    clickOn(*editor, page->getCloseButton());
    EXPECT_EQ(part->getCurrentIndex(), SynthEnginePane::kLayerAPage);
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kFilterPage);
    window.close();
}
