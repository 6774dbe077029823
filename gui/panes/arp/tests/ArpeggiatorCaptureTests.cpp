// The Arp page's groove capture and "Initialize Arp": the capture menu starts a recording of the part's
// arpeggiator, the page shows what the recording reports and offers the written file for dragging, and
// a page that goes is never called again; "Initialize Arp" loads the factory blank preset when it is
// installed and otherwise gives the arpeggiator a new patch's settings.

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/arp/tests/ArpPageChain.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "content/groove/SliceSequence.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

class ArpCapture : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part.setParameter(Arpeggiator::kSpanId, intToParam(4));
        part.setParameter(Arpeggiator::kOnOffId, 1.0f);
        page = std::make_unique<ArpeggiatorPane>(0, &part, &chain);
    }
    void TearDown() override
    {
        page.reset();
        PaneDataFolderTest::TearDown();
    }
    void choose(GOPopupMenu* menu, int entry)
    {
        menu->setCurrentIndex(entry, 0);
        page->valueChanged(nullptr, menu);
    }
    /** What the arpeggiator plays, as the audio thread reports it: a note each beat from beat from on. */
    void playBeats(double from, int count)
    {
        for (int k = 0; k < count; ++k)
            part.getArpeggiator().getRecorder().notePlayed(from + k, 0.5, 1.0, -1.0, 60 + k % 3, 100);
    }
    std::string menuText() { return page->getCapture()->getMenu()->getDisplayText(); }
    std::string statusText() { return page->getCapture()->getStatus()->getTextPointer(); }

    SynthEngine part{nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4};
    ArpPageChain chain{part};
    std::unique_ptr<ArpeggiatorPane> page;
};
} // namespace

TEST_F(ArpCapture, TheMenuRecordsTheArpeggiatorAndTheWrittenFileIsOfferedForDragging)
{
    ArpeggiatorCapture* capture = page->getCapture();
    ASSERT_NE(capture, nullptr);
    ArpeggiatorRecorder& recorder = part.getArpeggiator().getRecorder();
    EXPECT_EQ(menuText(), "Capture");

    choose(capture->getMenu(), ArpeggiatorCapture::kOneBar + 1); // "2 bars"
    EXPECT_EQ(recorder.getState(), ArpeggiatorRecorder::kWaiting);
    EXPECT_EQ(recorder.getBars(), 2);
    EXPECT_EQ(statusText(), "Waiting for notes ...");
    EXPECT_EQ(menuText(), "Rec");

    // Eight beats recorded; a note past the two bars ends the recording, and the writer reports the file.
    playBeats(10.0, 10);
    EXPECT_EQ(recorder.getState(), ArpeggiatorRecorder::kFinished);
    recorder.waitForWriter();
    page->idle();
    EXPECT_EQ(menuText(), "Captured");
    EXPECT_EQ(statusText(), "Recording finished");
    const std::string file = capture->getCapturedFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::string(capture->getDragSource()->getFilePath().getText()), file);
    // The file holds the eight notes, one a beat.
    const auto captured = SliceSequence::importMidiFile(XjString(file.c_str()));
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->getStepCount(), 9) << "eight notes and the end";

    // Pressing the handle of a finished capture with "Auto Off" (on unless set) switches the arpeggiator off.
    EXPECT_TRUE(ArpeggiatorCapture::autoOff());
    page->valueChanged(nullptr, capture->getDragSource());
    EXPECT_FLOAT_EQ(chain.heard[PartEditorIds::partBase(0) + Arpeggiator::kOnOffId], 0.0f);
    EXPECT_LT(part.getParameter(Arpeggiator::kOnOffId), 0.5f);

    // "Auto Off" toggles its preference and its check; "Reset" goes back to idle.
    choose(capture->getMenu(), ArpeggiatorCapture::kAutoOff);
    EXPECT_FALSE(ArpeggiatorCapture::autoOff());
    EXPECT_FALSE(capture->getMenu()->getItem(7)->isChecked());
    part.setParameter(Arpeggiator::kOnOffId, 1.0f);
    page->valueChanged(nullptr, capture->getDragSource());
    EXPECT_GT(part.getParameter(Arpeggiator::kOnOffId), 0.5f) << "without Auto Off a drag leaves it on";
    choose(capture->getMenu(), ArpeggiatorCapture::kReset);
    EXPECT_EQ(recorder.getState(), ArpeggiatorRecorder::kIdle);
    EXPECT_EQ(statusText(), "Reset done");
    EXPECT_EQ(menuText(), "Capture");
}

TEST_F(ArpCapture, WithTheArpeggiatorOffTheCaptureSaysSoAndAClosedPageIsNotToldAgain)
{
    part.setParameter(Arpeggiator::kOnOffId, 0.0f);
    choose(page->getCapture()->getMenu(), ArpeggiatorCapture::kOneBar);
    EXPECT_EQ(statusText(), "Cannot record: Arp is Off.");
    EXPECT_EQ(part.getArpeggiator().getRecorder().getState(), ArpeggiatorRecorder::kIdle);

    // A recording runs on after its page went (its client memory freed: a call would be caught here).
    part.setParameter(Arpeggiator::kOnOffId, 1.0f);
    choose(page->getCapture()->getMenu(), ArpeggiatorCapture::kOneBar);
    page.reset();
    playBeats(0.0, 6);
    ArpeggiatorRecorder& recorder = part.getArpeggiator().getRecorder();
    EXPECT_EQ(recorder.getState(), ArpeggiatorRecorder::kFinished);
    recorder.waitForWriter();
}

TEST_F(ArpCapture, InitializeArpLoadsTheInstalledBlankPresetElseANewPatchsSettings)
{
    // Edited: a gate, a swing, a pattern with a rest and a feel groove.
    part.setParameter(Arpeggiator::kLengthId, 0.3f);
    part.setParameter(Arpeggiator::kSwingId, 0.7f);
    page->getStepButton(1)->setValue(0.0f);
    page->valueChanged(nullptr, page->getStepButton(1));
    ASSERT_TRUE(part.getArpeggiator().hasPattern());
    ASSERT_FALSE(std::filesystem::exists(page->blankPresetPath().getText()));

    choose(page->getCommandMenu(), ArpeggiatorPane::kInitializeArp);
    EXPECT_FLOAT_EQ(part.getParameter(Arpeggiator::kLengthId), 1.0f);
    EXPECT_FLOAT_EQ(part.getParameter(Arpeggiator::kSwingId), 0.0f);
    EXPECT_EQ(part.getArpeggiator().getStepCount(), Arpeggiator::kMaxPatternLength);
    EXPECT_FALSE(part.getArpeggiator().hasPattern()) << "every step plays again";
    EXPECT_GT(part.getParameter(Arpeggiator::kOnOffId), 0.5f) << "it stays on";
    EXPECT_FLOAT_EQ(chain.heard[PartEditorIds::partBase(0) + Arpeggiator::kLengthId], 1.0f) << "the host hears it";
    EXPECT_EQ(page->getSteps().at(1).kind, ArpStepRecord::kNoteStart);

    // Installed, the factory preset is what it loads: here one with a gate of 0.4 and four steps.
    part.setParameter(Arpeggiator::kLengthId, 0.4f);
    part.setParameter(Arpeggiator::kSpanId, intToParam(4));
    std::filesystem::create_directories(std::filesystem::path(page->blankPresetPath().getText()).parent_path());
    ASSERT_EQ(part.saveArpPreset(page->blankPresetPath().getText()), 1);
    part.setParameter(Arpeggiator::kLengthId, 0.9f);
    page->getStepButton(2)->setValue(0.0f);
    page->valueChanged(nullptr, page->getStepButton(2));
    ASSERT_TRUE(part.getArpeggiator().hasPattern());
    choose(page->getCommandMenu(), ArpeggiatorPane::kInitializeArp);
    EXPECT_NEAR(part.getParameter(Arpeggiator::kLengthId), 0.4f, 1e-5);
    EXPECT_EQ(part.getArpeggiator().getStepCount(), 4);
    EXPECT_FALSE(part.getArpeggiator().hasPattern()) << "a preset without a pattern leaves none of the edited one";
    EXPECT_EQ(page->getSteps().at(2).kind, ArpStepRecord::kNoteStart);
}

namespace
{
/** The capture's page in a window, drawn into images. */
class ArpCaptureLook : public ArpCapture
{
protected:
    void SetUp() override
    {
        ArpCapture::SetUp();
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), nullptr);
        ASSERT_NE(frame->openWindow(0), nullptr);
        frame->addPane(page.get());
    }
    void TearDown() override
    {
        frame->closeWindow();
        page.reset();
        frame.reset();
        CFrame::setMagnification(1.0);
        ArpCapture::TearDown();
    }
    std::unique_ptr<CDrawContext> render() { return frame->getFrameWindow()->renderToImage(); }
    /** Pixels of the capture button that differ between two images. */
    int buttonChanges(CDrawContext& a, CDrawContext& b)
    {
        return differingPixels(
            a, b, frame->getFrameWindow()->contentToWindow(page->getCapture()->getButton()->getViewSize()));
    }
    /** Runs count idles of the page. */
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            page->idle();
    }
    std::unique_ptr<GOFrame> frame;
};
} // namespace

TEST_F(ArpCaptureLook, TheButtonBlinksWhileTheCaptureWaitsAndStaysStillOnceItRecordsOrIsDone)
{
    ArpeggiatorRecorder& recorder = part.getArpeggiator().getRecorder();
    GOAnimatedOnOffButton* button = page->getCapture()->getButton();
    ASSERT_NE(button, nullptr);
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        CFrame::setMagnification(scale);
        frame->getFrameWindow()->setSize(std::lround(1160 * scale), std::lround(670 * scale));
        choose(page->getCapture()->getMenu(), ArpeggiatorCapture::kReset);
        const auto idle = render();
        ticks(25);
        EXPECT_EQ(buttonChanges(*idle, *render()), 0) << "an idle capture does not blink";

        // Waiting for notes: lit, dark ten ticks later, lit again after ten more.
        choose(page->getCapture()->getMenu(), ArpeggiatorCapture::kOneBar);
        ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kWaiting);
        EXPECT_EQ(button->getSelectedIndex(), 1);
        const auto lit = render();
        EXPECT_GT(buttonChanges(*idle, *lit), 0);
        int turned = 0;
        while (button->getSelectedIndex() == 1 && turned < 10)
        {
            page->idle();
            ++turned;
        }
        EXPECT_EQ(button->getSelectedIndex(), 0) << "within ten ticks it goes dark";
        const auto dark = render();
        EXPECT_GT(buttonChanges(*lit, *dark), 0);
        ticks(10);
        EXPECT_EQ(buttonChanges(*lit, *render()), 0) << "and lights again ten ticks later";
        ASSERT_TRUE(render()->savePng(std::string(NIMBRA_BUILD_DIR) + "/arp-capture-waiting-" +
                                      (scale == 1.0 ? "1.0" : "1.2") + ".png"));

        // Recording: lit, without blinking.
        playBeats(0.0, 1);
        ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kRecording);
        page->idle();
        const auto recording = render();
        EXPECT_EQ(buttonChanges(*lit, *recording), 0) << "the recording look is the lit one";
        ticks(30);
        EXPECT_EQ(buttonChanges(*recording, *render()), 0) << "no blinking while it records";

        // Finished: the finished look, still over the ticks.
        playBeats(1.0, 5);
        ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kFinished);
        recorder.waitForWriter();
        page->idle();
        EXPECT_EQ(button->getSelectedIndex(), 2);
        const auto done = render();
        EXPECT_GT(buttonChanges(*lit, *done), 0);
        EXPECT_GT(buttonChanges(*idle, *done), 0);
        ticks(30);
        EXPECT_EQ(buttonChanges(*done, *render()), 0) << "the animation stopped";
        ASSERT_TRUE(done->savePng(std::string(NIMBRA_BUILD_DIR) + "/arp-capture-finished-" +
                                  (scale == 1.0 ? "1.0" : "1.2") + ".png"));
    }
}
