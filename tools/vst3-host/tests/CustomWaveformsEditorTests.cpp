// A waveform control of the Custom page in the real editor of an in-process instance on a private X display:
// "Sine" chosen on its chooser makes part 1's saw a sine (its energy above 1 kHz gone), the preview follows
// host automation of the oscillator's waveform on the editor's next tick, and a fresh instance restored from
// the state plays the sine and keeps the control. A record holding hostile numbers (huge widths and
// positions) gives a page-sized display that still plays what is chosen on it.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/custom/CustomWaveforms.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <algorithm>
#include <climits>
#include <cmath>

class CustomWaveformsEditorTest : public CustomPageEditorTest
{
protected:
    /** The largest distance between the preview and what the part engine draws for layer A's main oscillator. */
    double previewError(WaveformDisplay& display)
    {
        std::vector<float> engine(display.samples.size());
        dynamic_cast<SynthEngine*>(master().getPart(0))->getWaveformPreview(2, 0, int(engine.size()), engine.data(), 0, -1);
        double worst = 0;
        for (size_t i = 0; i < engine.size(); ++i) worst = std::max(worst, double(std::fabs(engine[i] - display.samples[i])));
        return worst;
    }
    /** Opens the editor on part 1's saw, shows its Custom page and creates a waveform control there; its slot. */
    int createWaveformControl(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, CustomPane*& page)
    {
        editor = openSawEditor(window);
        page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return -1;
        page->setInspectorKind(24);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        return page->firstSelected();
    }
};

TEST_F(CustomWaveformsEditorTest, SineChosenOnTheChooserIsHeardFollowsAutomationAndComesBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = nullptr;
    const int slot = createWaveformControl(window, editor, page);
    ASSERT_GE(slot, 0);
    auto* display = dynamic_cast<WaveformDisplay*>(page->controlWidget(slot));
    ASSERT_NE(display, nullptr);
    editor->editorTick();
    EXPECT_LT(previewError(*display), 1e-4) << "the preview is the saw the part plays";

    const Heard saw = listen(*plugin);
    ASSERT_GT(saw.brightness, 0.05);
    GOPopupMenu* menu = display->getMenu();
    menu->setCurrentIndex(3, 1); // "Sine"
    page->getWaveforms()->paneOf(display)->valueChanged(nullptr, menu);
    const int waveform = kPart1 + 7;
    EXPECT_FLOAT_EQ(master().getParameter(waveform), intToParam(1)) << "the editor set layer A's waveform";
    const Heard sine = listen(*plugin);
    EXPECT_LT(sine.brightness, saw.brightness * 0.1) << "the sine has no energy above 1 kHz";
    EXPECT_GT(sine.level, saw.level * 0.3) << "and still sounds";
    editor->editorTick();
    EXPECT_LT(previewError(*display), 1e-4) << "the preview follows";
    EXPECT_GT(writeEditorPng(*editor, "custom-waveform-editor.png"), 0);

    // Host automation back to the saw: the chooser and the preview follow on the next tick.
    {
        SlotBinding binding(master(), waveform);
        plugin->getParameterChanges().set(3, 0, intToParam(0));
        ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
    }
    editor->editorTick();
    editor->editorTick();
    XjString shown;
    menu->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "SawSquare Bright");
    EXPECT_LT(previewError(*display), 1e-4);
    EXPECT_GT(listen(*plugin).brightness, saw.brightness * 0.5);

    // A fresh instance restored from a sine keeps the control and plays the sine.
    menu->setCurrentIndex(3, 1);
    page->getWaveforms()->paneOf(display)->valueChanged(nullptr, menu);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    CustomControlInfo back;
    ASSERT_TRUE(copyPartOneControl(restored, slot, back));
    EXPECT_EQ(back.kind, 24);
    EXPECT_LT(listen(restored).brightness, saw.brightness * 0.1);
    window.close();
}

TEST_F(CustomWaveformsEditorTest, AWaveformRecordWithHostileNumbersStaysInThePageAndStillPlays)
{
    // A patch may hold any numbers in a control's record: the display and its preview stay page-sized.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = nullptr;
    const int slot = createWaveformControl(window, editor, page);
    ASSERT_GE(slot, 0);
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    CustomControlInfo record;
    ASSERT_TRUE(part->tryCopyCustomControl(slot, record));
    record.x = INT_MAX;
    record.y = INT_MIN;
    record.width = 2000000000;
    record.labelOffset = INT_MAX;
    ASSERT_TRUE(part->storeCustomControl(slot, record));
    page->rebuildPage(true);

    auto* display = dynamic_cast<WaveformDisplay*>(page->controlWidget(slot));
    ASSERT_NE(display, nullptr);
    const CRect box = display->getViewSize();
    EXPECT_GE(box.left, CustomPane::kOriginX);
    EXPECT_LE(box.left, CustomPane::kOriginX + CustomPageModel::kMaxWidth);
    EXPECT_GE(box.top, CustomPane::kOriginY);
    EXPECT_LE(box.getWidth(), CustomPageModel::kMaxWidth);
    EXPECT_LE(box.getHeight(), CustomPageModel::kMaxWidth);
    editor->editorTick();
    EXPECT_LE(display->samples.size(), size_t(CustomPageModel::kMaxWidth));
    EXPECT_GT(display->samples.size(), 0u);

    const Heard saw = listen(*plugin);
    GOPopupMenu* menu = display->getMenu();
    menu->setCurrentIndex(3, 1); // "Sine"
    page->getWaveforms()->paneOf(display)->valueChanged(nullptr, menu);
    EXPECT_LT(listen(*plugin).brightness, saw.brightness * 0.1) << "the sine chosen on it is heard";

    // A restore reads the record back held within the page, and the control still plays.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    CustomControlInfo back;
    ASSERT_TRUE(copyPartOneControl(restored, slot, back));
    EXPECT_EQ(back.x, CustomControlInfo::kPageWidth);
    EXPECT_EQ(back.y, 0);
    EXPECT_EQ(back.width, CustomControlInfo::kMaxWidth);
    EXPECT_LT(listen(restored).brightness, saw.brightness * 0.1);
    window.close();
}
