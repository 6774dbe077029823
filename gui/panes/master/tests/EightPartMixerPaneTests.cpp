// The Multi tab's mixer page alone, over a fake master: where each strip's controls stand and which master
// parameter each edits, the output menu's change sequence, the meters fed from the parts' peaks (which the
// page clears), the mute buttons following solo, mouse clicks on the page in a window, and the page drawn
// as a PNG. What the page changes in the sound is measured through the real editor.

#include "gui/panes/master/EightPartMixerPane.h"

#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Handed to the page's constructor. The tags the tests expect are written as plain numbers, so
// they do not follow this constant if it moves.
constexpr int kBase = EightPartMixerPane::kMasterBlockBase;

/** A master with a flat parameter table and nine output pairs. */
class MixerTestMaster : public XjEngine
{
public:
    // Eighteen output channels make nine stereo pairs, which is why the output menu is expected to
    // hold nine entries, OUT A to OUT I.
    MixerTestMaster() : XjEngine (nullptr, 1, 700) { outputChannelCount = 18; }
    void applyParameter (int, float) override {}
    int render (XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
};

/** The master's services: eight parts whose peaks the test sets; the page reads and clears them. */
class MixerTestAccess : public MasterEngineAccess
{
public:
    XjEngine* getMasterEngine() override { return &master; }
    int getPartCount() override { return 8; }
    // Null for every part, so the page has to work without part engines; the levels a test sets
    // reach it through takePartLevels.
    XjEngine* getPartEngine (int) override { return nullptr; }
    int getLinkState (int) override { return 0; }
    void getMultiName (XjString& name) override { name = ""; }
    void getPatchName (int, XjString& name) override { name = ""; }
    bool loadInitialMulti() override { return true; }
    bool clearMulti() override { return true; }
    bool resetPatch (int, bool) override { return true; }
    bool resetLayer (int, int, bool) override { return true; }
    bool saveMultiToFile (const char*) override { return true; }
    bool copyLayer (int, int, const char*) override { return true; }
    bool pasteLayer (int, int, const char*) override { return true; }
    // Reading a part's peaks zeroes them in the same step, so a second read with nothing new in
    // between gives 0 on both sides. The part number indexes the eight-element array unchecked and
    // must lie in 0 to 7.
    bool takePartLevels (int part, float& left, float& right) override
    {
        left = std::exchange (peaks[size_t (part)].first, 0.0f);
        right = std::exchange (peaks[size_t (part)].second, 0.0f);
        return true;
    }

    MixerTestMaster master;
    // One pair per part, left peak first and right peak second, all starting at 0.
    std::array<std::pair<float, float>, 8> peaks{};
};

/** The editor's place in the chain: keeps every change that reaches it. */
class MixerChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    // Copies the tag and value at the moment of the call, so one control sent twice leaves two
    // entries and a later change of its value does not alter them. The context is ignored, which
    // lets tests pass null.
    void valueChanged (CDrawContext*, CControl* control) override { changes.emplace_back (control->getTag(), control->getValue()); }
    std::vector<std::pair<int, float>> changes;
};
} // namespace

class MixerPage : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        // The page's origin is x 0, y 40; the 40 comes back as the first term of the strip
        // positions checked below.
        page = std::make_unique<EightPartMixerPane> (0, 40, &top, kBase, 8, &access);
        frame = std::make_unique<GOFrame> (CRect (0, 0, 1160, 670), &top);
        // A fatal failure here leaves SetUp before the page is added and skips the test body, but
        // TearDown still runs.
        ASSERT_NE (frame->openWindow (0), nullptr);
        // The frame gets a plain pointer, while the fixture's unique_ptr goes on owning the page.
        frame->addPane (page.get());
    }
    void TearDown() override
    {
        // The window closes first, then the page goes while its frame still exists. Left to the
        // members' destructors the frame would go first, because it is declared after the page.
        frame->closeWindow();
        page.reset();
        frame.reset();
        // The magnification is set through a static call and would outlive this fixture, so it is
        // put back to 1 for the next test.
        CFrame::setMagnification (1.0);
        PaneDataFolderTest::TearDown();
    }
    CFrame& window() { return *frame->getFrameWindow(); }
    // Presses and releases at the control's centre through the window, so the window's own mouse
    // dispatch finds the target instead of the control being called directly.
    void click (CControl* control)
    {
        const CPoint at = control->getViewSize().getCenter();
        window().injectMouseDown (at, kLButton);
        window().injectMouseUp (at, kLButton);
    }

    MixerTestAccess access;
    MixerChainEnd top;
    std::unique_ptr<EightPartMixerPane> page;
    std::unique_ptr<GOFrame> frame;
};

TEST_F (MixerPage, EachStripEditsItsPartsMasterParametersWhereTheLayoutPutsIt)
{
    ASSERT_EQ (page->getStripCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE ("strip " + std::to_string (i));
        // Strips are 59 pixels apart: strip 0 has y = 40 + 115 = 155 and strip 7 has y = 155 + 413
        // = 568. The positions below are offsets from this y.
        const int y = 40 + 115 + 59 * i;
        EXPECT_EQ (page->getLevelSlider (i)->getTag(), 132 + i);
        EXPECT_EQ (page->getPanKnob (i)->getTag(), 123 + i);
        EXPECT_EQ (page->getMuteSolo().getMuteButton (i)->getTag(), 168 + i);
        EXPECT_EQ (page->getMuteSolo().getSoloButton (i)->getTag(), 177 + i);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (page->getSendKnob (i, k)->getTag(), 195 + 4 * i + k);
        EXPECT_EQ (page->getOutputMenu (i)->getTag(), 228 + i);
        EXPECT_EQ (page->getChannelMenu (i)->getTag(), 237 + i);

        const std::vector<std::pair<CControl*, CPoint>> places = {
            {page->getChannelMenu (i), CPoint (53, y - 9)},          {page->getOutputMenu (i), CPoint (53, y + 12)},
            {page->getMuteSolo().getMuteButton (i), CPoint (115, y - 1)}, {page->getMuteSolo().getSoloButton (i), CPoint (139, y - 1)},
            {page->getLevelSlider (i), CPoint (419, y - 10)},        {page->getPanKnob (i), CPoint (584, y - 4)},
            {page->getSendKnob (i, 3), CPoint (670 + 156, y - 4)}};
        // Compares the top left corner only, so a control may change size without failing here;
        // the name display below is checked as a whole rectangle.
        for (const auto& [control, at] : places)
            EXPECT_EQ (control->getViewSize().getTopLeft(), at) << "tag " << control->getTag();
        EXPECT_EQ (page->getNameDisplay (i)->getViewSize(), CRect (189, y, 189 + 211, y + 22));
        EXPECT_FLOAT_EQ (page->getLevelSlider (i)->getValue(), 0.75f);
    }
    // Strips run from 0 to 7; one past the last gives null.
    EXPECT_EQ (page->getLevelSlider (8), nullptr);
    GOPopupMenu* channels = page->getChannelMenu (0);
    ASSERT_EQ (channels->getNbEntries(), 17);
    EXPECT_EQ (channels->getItem (0)->getTitle(), "CH. 1");
    EXPECT_EQ (channels->getItem (15)->getTitle(), "CH. 16");
    EXPECT_EQ (channels->getItem (16)->getTitle(), "Any");
    GOPopupMenu* outputs = page->getOutputMenu (0);
    ASSERT_EQ (outputs->getNbEntries(), 9) << "one entry per output pair of the master";
    EXPECT_EQ (outputs->getItem (0)->getTitle(), "OUT A");
    EXPECT_EQ (outputs->getItem (8)->getTitle(), "OUT I");
}

TEST_F (MixerPage, ChoosingTheLastOutputSendsItTwiceAroundTheSignal)
{
    GOPopupMenu* outputs = page->getOutputMenu (2);
    outputs->setCurrentIndex (8, 0);
    page->valueChanged (nullptr, outputs);
    ASSERT_EQ (top.changes.size(), 3u);
    // Tag 230 is 228 + 2, the output menu of strip 2, and index 8 is the last of the nine pairs.
    // The order matters: the choice, then a change with tag -1 and value 0, then the same choice
    // again.
    EXPECT_EQ (top.changes[0], std::make_pair (230, intToParam (8)));
    EXPECT_EQ (top.changes[1], std::make_pair (-1, 0.0f));
    EXPECT_EQ (top.changes[2], std::make_pair (230, intToParam (8)));
    // Other controls go up once.
    top.changes.clear();
    page->valueChanged (nullptr, page->getPanKnob (2));
    EXPECT_EQ (top.changes.size(), 1u);
}

TEST_F (MixerPage, MetersShowTheMeanPeakOfEachPartAndClearThePeaks)
{
    access.peaks[1] = {0.4f, 0.8f};
    access.peaks[5] = {0.2f, 0.0f};
    // The part outputs start at -1, a level no peak gives, so a call that left them untouched
    // would fail the checks.
    float totalLeft = 0.0f, totalRight = 0.0f, partLeft = -1.0f, partRight = -1.0f;
    const float sum = page->updateMeters (totalLeft, totalRight, 1, partLeft, partRight);
    // A meter shows the mean of its two sides: (0.4 + 0.8) / 2 = 0.6 for part 1 and (0.2 + 0) / 2
    // = 0.1 for part 5. The returned 0.7 adds up these means, while the totals add up each side
    // over the parts: left 0.4 + 0.2 = 0.6, right 0.8 + 0 = 0.8.
    EXPECT_FLOAT_EQ (page->getMeterValue (1), 0.6f);
    EXPECT_FLOAT_EQ (page->getMeterValue (5), 0.1f);
    EXPECT_FLOAT_EQ (page->getMeterValue (0), 0.0f);
    EXPECT_FLOAT_EQ (sum, 0.7f);
    EXPECT_FLOAT_EQ (totalLeft, 0.6f);
    EXPECT_FLOAT_EQ (totalRight, 0.8f);
    EXPECT_FLOAT_EQ (partLeft, 0.4f);
    EXPECT_FLOAT_EQ (partRight, 0.8f);
    EXPECT_EQ (access.peaks[1], std::make_pair (0.0f, 0.0f)) << "the page clears the peaks it read";
    // Nothing played since: the meters drop to 0.
    page->updateMeters (totalLeft, totalRight, 1, partLeft, partRight);
    EXPECT_FLOAT_EQ (page->getMeterValue (1), 0.0f);
}

TEST_F (MixerPage, WhileAPartIsSoloedTheOthersShowMutedBySoloAndTakeNoClicks)
{
    // Part 4 is muted by its own button before part 2 is soloed, so the test can tell a mute of
    // its own from one that solo causes.
    page->setParameterValue (168 + 4, 1.0f);
    page->setParameterValue (177 + 2, 1.0f);
    MuteSoloButtonGroup& group = page->getMuteSolo();
    EXPECT_FLOAT_EQ (group.getMuteButton (0)->getValue(), MuteSoloButtonGroup::kMutedBySolo);
    EXPECT_FLOAT_EQ (group.getMuteButton (2)->getValue(), 0.0f) << "the soloed part plays";
    // A part's own mute keeps the value 1 during solo instead of turning into kMutedBySolo, and it
    // is still 1 once the solo ends.
    EXPECT_FLOAT_EQ (group.getMuteButton (4)->getValue(), 1.0f);
    EXPECT_FALSE (group.getMuteButton (0)->getMouseEnabled());
    page->setParameterValue (177 + 2, 0.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (0)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (group.getMuteButton (4)->getValue(), 1.0f);
    EXPECT_TRUE (group.getMuteButton (0)->getMouseEnabled());
}

TEST_F (MixerPage, ClicksReachTheMasterParametersAndTheNameAreaNamesItsPart)
{
    int clicked = -1;
    page->onPartClicked = [&clicked] (int part) { clicked = part; };
    click (page->getMuteSolo().getMuteButton (3));
    click (page->getMuteSolo().getSoloButton (6));
    // Only the first and last changes are compared, so further ones in between are allowed. The
    // ids are 168 + 3 = 171 for the mute and 177 + 6 = 183 for the solo.
    ASSERT_GE (top.changes.size(), 2u);
    EXPECT_EQ (top.changes[0], std::make_pair (171, 1.0f));
    EXPECT_EQ (top.changes.back(), std::make_pair (183, 1.0f));
    click (page->getNameArea (5));
    EXPECT_EQ (clicked, 5);
}

TEST_F (MixerPage, DrawsItsStripsAndThePartNames)
{
    auto unnamed = window().renderToImage();
    page->setPartName (0, "Listening Sine");
    auto named = window().renderToImage();
    ASSERT_NE (unnamed, nullptr);
    ASSERT_NE (named, nullptr);
    const CRect nameArea = page->getNameDisplay (0)->getViewSize();
    int differing = 0;
    // The right and bottom edges are excluded, so the count covers the 211 by 22 pixels of the
    // name display and nothing drawn outside it.
    for (int y = int (nameArea.top); y < int (nameArea.bottom); ++y)
        for (int x = int (nameArea.left); x < int (nameArea.right); ++x)
            differing += unnamed->getPixel (x, y) != named->getPixel (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20) << "the name shows";
    // The picture is not compared with a reference; the test only requires that it can be written
    // to the build folder.
    ASSERT_TRUE (named->savePng (std::string (NIMBRA_BUILD_DIR) + "/mixer-page-1.0.png"));
}
