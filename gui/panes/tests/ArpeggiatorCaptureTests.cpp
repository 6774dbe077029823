// The Arp page's groove capture and "Initialize Arp": the capture menu starts a recording of the part's
// arpeggiator, the page shows what the recording reports and offers the written file for dragging, and
// a page that goes is never called again; "Initialize Arp" loads the factory blank preset when it is
// installed and otherwise gives the arpeggiator a new patch's settings.

#include "gui/panes/ArpeggiatorPane.h"
#include "gui/panes/PartEditorIds.h"
#include "gui/panes/tests/ArpPageChain.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "content/groove/SliceSequence.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "platform/gui/CControl.h"
#include "platform/gui/COptionMenu.h"

#include <gtest/gtest.h>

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
    choose(page->getCommandMenu(), ArpeggiatorPane::kInitializeArp);
    EXPECT_NEAR(part.getParameter(Arpeggiator::kLengthId), 0.4f, 1e-5);
    EXPECT_EQ(part.getArpeggiator().getStepCount(), 4);
}
