// The orb page over a bare part engine in an offscreen frame: the puck dragged with the mouse sets the
// orb's angle and radius, the record menus give the record codes, clear and the on/off switch stop the
// motion, the dice records one undo step, engine states light the record button, the right-click menu
// moves learn and automation to the radius, and the page draws at magnification 1.0 and 1.2.

#include "gui/panes/part/OrbPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/tests/PageInFrameTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/XjEngineListeners.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/TwoDimensionalControl.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
const int kBase = PartEditorIds::partBase(0);

/** The part editor's place in the chain: keeps what reaches it in order and sets it on the part. */
class OrbChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    explicit OrbChainEnd(SynthEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        sent.emplace_back(control->getTag() - kBase, control->getValue());
        if (control->getTag() >= kBase) part.setParameter(control->getTag() - kBase, control->getValue());
    }
    /** The values sent for part-local id, in order. */
    std::vector<float> of(int id) const
    {
        std::vector<float> out;
        for (const auto& [tag, value] : sent)
            if (tag == id) out.push_back(value);
        return out;
    }
    SynthEngine& part;
    std::vector<std::pair<int, float>> sent;
};

/** A part engine placed as the first part (undo steps name their part). */
class FirstPart : public SynthEngine
{
public:
    FirstPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) { partIndex = 0; }
};

class OrbPage : public PageInFrameTest<OrbPane>
{
protected:
    void SetUp() override
    {
        PageInFrameTest::SetUp();
        show(std::make_unique<OrbPane>(0, 0, kBase, &top, &part), &top);
    }
    void click(CControl* control) { clickAt(control->getViewSize().getCenter()); }
    /** Sends the control's change as a user's would. */
    void change(CControl* control, float value)
    {
        control->setValue(value);
        page->valueChanged(nullptr, control);
    }

    FirstPart part;
    OrbChainEnd top{part};
};
} // namespace

TEST_F(OrbPage, ThePuckDraggedWithTheMouseSetsTheOrbsRadiusAndAngle)
{
    PolarControlWithBallistics* polar = page->getPolarControl();
    EXPECT_EQ(polar->getCentreX(), 443);
    EXPECT_EQ(polar->getCentreY(), 361);
    // Pressed at the centre, dragged up and to the left to half the radius at 135 degrees.
    const double d = 0.5 * 162 / std::sqrt(2.0);
    window().injectMouseDown(CPoint(443, 361), kLButton);
    window().injectMouseMoved(CPoint(443 - d / 2, 361 - d / 2), kLButton);
    window().injectMouseMoved(CPoint(443 - d, 361 - d), kLButton);
    window().injectMouseUp(CPoint(443 - d, 361 - d), kLButton);
    EXPECT_NEAR(part.getParameter(OrbPane::kRadiusId), 0.5f, 0.02f);
    EXPECT_NEAR(part.getParameter(OrbPane::kAngleId), 0.375f, 0.01f);
    // Engine values move the puck back.
    page->setParameterValue(kBase + OrbPane::kRadiusId, 1.0f);
    page->setParameterValue(kBase + OrbPane::kAngleId, 0.25f);
    EXPECT_FLOAT_EQ(polar->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(polar->getAngle(), 0.25f);
}

TEST_F(OrbPage, RegistersNoEngineListener)
{
    // Engine listeners may be called from the audio thread: the page hears the engine through the editor only.
    struct Absent : XjEngineParamListener
    {
        void parameterChanged(int, float, XjEngine*, int) override {}
    } absent;
    const int before = part.removeParameterListener(&absent);
    {
        OrbPane another(0, 0, kBase, &top, &part);
        EXPECT_EQ(part.removeParameterListener(&absent), before);
        part.setParameterAndNotify(OrbPane::kRadiusId, 0.7f, 1);
        EXPECT_FLOAT_EQ(another.getPolarControl()->getRadius(), 0.0f) << "nothing reached the page directly";
        another.setParameterValue(kBase + OrbPane::kRadiusId, 0.7f);
        EXPECT_FLOAT_EQ(another.getPolarControl()->getRadius(), 0.7f);
    }
    EXPECT_EQ(part.removeParameterListener(&absent), before);
}

TEST_F(OrbPage, TheRecordMenusGiveTheRecordCodes)
{
    struct Case
    {
        int trigger, length, code;
    };
    for (const Case c : {Case{OrbPane::kSongPosition, 2, 4}, Case{OrbPane::kLegato, 0, 102},
                         Case{OrbPane::kSongPosition, 0, 2}, Case{OrbPane::kLegato, 3, 105}})
    {
        page->getTriggerMenu()->setCurrentIndex(c.trigger, 0);
        page->getLengthMenu()->setCurrentIndex(c.length, 0);
        top.sent.clear();
        change(page->getRecordButton(), 1.0f);
        ASSERT_EQ(top.of(OrbPane::kRecordId).size(), 1u);
        EXPECT_EQ(paramToInt(top.of(OrbPane::kRecordId)[0]), c.code) << c.trigger << " " << c.length;
    }
    // The menus start on SONG POS and MOTION; the clear button sends 1 and puts the puck at the centre.
    OrbPane fresh(0, 0, kBase, &top, &part);
    EXPECT_EQ(fresh.recordModeCode(), 2);
    page->setParameterValue(kBase + OrbPane::kRadiusId, 0.8f);
    top.sent.clear();
    click(page->getClearButton());
    EXPECT_EQ(paramToInt(top.of(OrbPane::kRecordId).at(0)), 1);
    EXPECT_FLOAT_EQ(page->getPolarControl()->getRadius(), 0.0f);
    EXPECT_FLOAT_EQ(top.of(OrbPane::kRadiusId).at(0), 0.0f);
}

TEST_F(OrbPage, SwitchingTheOrbOffClearsTheMotionFirst)
{
    change(page->getOnOffButton(), 0.0f);
    const auto record = std::find_if(top.sent.begin(), top.sent.end(), [](auto& s) { return s.first == OrbPane::kRecordId; });
    const auto onOff = std::find_if(top.sent.begin(), top.sent.end(), [](auto& s) { return s.first == OrbPane::kOnOffId; });
    ASSERT_NE(record, top.sent.end());
    ASSERT_NE(onOff, top.sent.end());
    EXPECT_LT(record - top.sent.begin(), onOff - top.sent.begin());
    EXPECT_EQ(paramToInt(record->second), 1);
    EXPECT_FLOAT_EQ(onOff->second, 0.0f);
}

TEST_F(OrbPage, EngineRecordStatesLightTheRecordButton)
{
    struct Case
    {
        int state;
        bool lit, playing;
    };
    for (const Case c : {Case{1025, true, true}, Case{128, false, true}, Case{256, true, true}, Case{1024, false, true},
                         Case{4, false, false}, Case{0, false, false}})
    {
        page->setParameterValue(kBase + OrbPane::kRecordId, intToParam(c.state));
        EXPECT_EQ(page->getRecordButton()->getValue() > 0.5f, c.lit) << c.state;
        EXPECT_EQ(page->isMotionPlaying(), c.playing) << c.state;
    }
    // An armed recording in the part blinks the button on the page's idle.
    part.startOrbRecording(0, true);
    bool seenLit = false, seenDark = false;
    for (int i = 0; i < 40; ++i)
    {
        page->idle();
        (page->getRecordButton()->getValue() > 0.5f ? seenLit : seenDark) = true;
    }
    EXPECT_TRUE(seenLit);
    EXPECT_TRUE(seenDark);
}

TEST_F(OrbPage, TheDiceRecordsOneUndoStepAndLightsForTenIdles)
{
    // The undo snapshots lie in the maker's local folder, which the product makes at start.
    XjString snapshot;
    getLocalAppDataPath(snapshot, "undo.dat");
    std::filesystem::create_directories(std::filesystem::path(snapshot.getText()).parent_path());
    UndoManager history;
    part.setUndoManager(&history);
    struct Detach
    {
        SynthEngine& part;
        UndoManager& history;
        ~Detach()
        {
            part.setUndoManager(nullptr);
            history.clearHistory(-1);
        }
    } detach{part, history};
    const int before = part.getUndoManager()->getRecordCount();
    change(page->getDiceButton(), 1.0f);
    EXPECT_EQ(part.getUndoManager()->getRecordCount(), before + 1) << "the step \"Orb Dice\"";
    ASSERT_EQ(top.of(OrbPane::kDiceId).size(), 1u);
    EXPECT_FLOAT_EQ(top.of(OrbPane::kDiceId)[0], 0.0f);
    change(page->getDiceButton(), 0.0f);
    EXPECT_EQ(top.of(OrbPane::kDiceId).size(), 1u) << "a release passes nothing on";
    EXPECT_FALSE(part.getUndoManager()->isSuppressed()) << "suppression ends with the change";

    // Other controls record no step of their own.
    change(page->getDepthSlider(), 0.3f);
    EXPECT_EQ(part.getUndoManager()->getRecordCount(), before + 1);

    page->setParameterValue(kBase + OrbPane::kDiceId, intToParam(77));
    for (int i = 0; i < OrbPane::kDiceLightIdles; ++i)
    {
        EXPECT_FLOAT_EQ(page->getDiceButton()->getValue(), 1.0f) << i;
        page->idle();
    }
    EXPECT_FLOAT_EQ(page->getDiceButton()->getValue(), 0.0f);
}

TEST_F(OrbPage, TheRightClickMenuMovesLearnAndAutomationToTheRadiusAndBack)
{
    PolarControlWithBallistics* polar = page->getPolarControl();
    EXPECT_EQ(polar->getTag(), kBase + OrbPane::kAngleId);
    XjString text;
    page->getPolarMenu()->getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), "MIDI Learn and Automation for Angle");
    page->polarMenuChosen(1);
    EXPECT_EQ(polar->getTag(), kBase + OrbPane::kRadiusId);
    page->getPolarMenu()->getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), "MIDI Learn and Automation for Radius");
    page->getPolarMenu()->getEntryText(1, text, false);
    EXPECT_STREQ(text.getText(), "Switch to Angle");
    page->polarMenuChosen(0);
    EXPECT_EQ(polar->getTag(), kBase + OrbPane::kRadiusId) << "the title does nothing";
    page->polarMenuChosen(1);
    EXPECT_EQ(polar->getTag(), kBase + OrbPane::kAngleId);
}

TEST_F(OrbPage, InertiaKeepsThePuckMovingOnIdleWhileTheOrbIsOn)
{
    page->setParameterValue(kBase + OrbPane::kInertiaAmountId, 0.2f);
    page->setParameterValue(kBase + OrbPane::kInertiaOnId, 1.0f);
    part.setParameter(OrbPane::kOnOffId, 1.0f);
    PolarControlWithBallistics* polar = page->getPolarControl();
    int64_t now = 0;
    polar->setClock([&now] { return now; });
    window().injectMouseDown(CPoint(443, 361), kLButton);
    now += 20000;
    window().injectMouseMoved(CPoint(443 + 40, 361), kLButton);
    now += 20000;
    window().injectMouseMoved(CPoint(443 + 80, 361), kLButton);
    window().injectMouseUp(CPoint(443 + 80, 361), kLButton);
    const float released = part.getParameter(OrbPane::kRadiusId);
    for (int i = 0; i < 5; ++i) page->idle();
    EXPECT_GT(part.getParameter(OrbPane::kRadiusId), released) << "thrown outwards, it keeps going";
    // Switched off, the puck stays.
    part.setParameter(OrbPane::kOnOffId, 0.0f);
    const float stopped = part.getParameter(OrbPane::kRadiusId);
    for (int i = 0; i < 5; ++i) page->idle();
    EXPECT_FLOAT_EQ(part.getParameter(OrbPane::kRadiusId), stopped);
}

TEST_F(OrbPage, DrawsAtBothMagnifications)
{
    page->setParameterValue(kBase + OrbPane::kRadiusId, 1.0f);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        window().setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = window().renderToImage();
        ASSERT_NE(image, nullptr);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/orb-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        ASSERT_TRUE(image->savePng(path));
        // The circle's face is drawn inside it and the page's black outside.
        const CPoint inside = window().contentToWindow(CPoint(443 - 60, 361 + 30));
        const CPoint outside = window().contentToWindow(CPoint(443 - 170, 361 - 170));
        EXPECT_NE(image->getPixel(int(inside.x), int(inside.y)), image->getPixel(int(outside.x), int(outside.y))) << scale;
    }
}
