// The part's Orb and Pattern pages in the real editor of an in-process instance on a private X display.
// The orb's puck dragged with the mouse moves the orb across its scene: the stereo balance of part 1's
// sine follows the corner the puck is dragged to, also in an instance restored from the edited one's
// state; the depth slider turned with the wheel and the orb's switch clicked off bring it back to the
// middle. On the Pattern page a row's label auditions its pitch; the arpeggiator is switched on, its rate
// and length set, the pitch range scrolled with the wheel and a pattern clicked into the grid (one step
// dragged softer): what part 1 plays over a held key is measured step by step (pitch and level), after an
// undo, and again after a restore; the gate knob turned down shortens each step's note. With the pointer
// moved by the X server, the window shows a cross over the grid while selecting and the arrow otherwise, and
// the busy cursor over both while a long operation runs.
// Both pages are written as PNGs at magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/SystemHelpers.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/arp/PatternEditorGrid.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/TwoDimensionalControl.h"
#include "platform/gui/testing/X11TestCursor.h"
#include "platform/gui/testing/X11TestInput.h"
#include "plugin/tests/MultiSinePatch.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace
{
constexpr int kPartOneBase = 662;
constexpr double kTempo = 120.0;
/** An eighth note at 120 BPM. */
constexpr size_t kStepFrames = 12000;
/** The dice seed whose scene puts the pan of corner 0 hard right and of corner 1 hard left. */
constexpr int kSeed = 1 << 10;

/** Part 1's editor showing page; the page, null when it is not there. */
template <typename Page>
Page* showPage(KestrinVST3_Editor& editor, int page)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    if (pane == nullptr) return nullptr;
    pane->selectTab(page, false);
    editor.refreshPaneControls(pane);
    editor.getFrame()->idle();
    return dynamic_cast<Page*>(pane->getPage(page));
}

CPoint windowPoint(KestrinVST3_Editor& editor, double x, double y)
{
    return inWindow(editor, CRect(x, y, x, y)).getTopLeft();
}

void clickAt(KestrinVST3_Editor& editor, double x, double y)
{
    const CPoint at = windowPoint(editor, x, y);
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
}

/** A drag with the left button in content coordinates, in steps moves. */
void dragFromTo(KestrinVST3_Editor& editor, CPoint from, CPoint to, int steps = 8)
{
    editor.getFrame()->injectMouseDown(windowPoint(editor, from.x, from.y), kLButton);
    for (int i = 1; i <= steps; ++i)
        editor.getFrame()->injectMouseMoved(
            windowPoint(editor, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps), kLButton);
    editor.getFrame()->injectMouseUp(windowPoint(editor, to.x, to.y), kLButton);
}

/** The stereo balance of A4 held where it is steady. */
double heardBalance(Vst3HostPlugin& plugin)
{
    const Vst3HostRenderResult audio = renderNotes(plugin, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return stereoBalance(audio, framesOf(0.15), framesOf(0.2));
}

/** Part 1 plays a centred sine; its orb, on at full depth with the puck at the centre, pans by the scene. */
void orbOnSine(KestrinMasterEngine& master)
{
    auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
    makeSinePatch(part);
    part.setParameter(SynthEngine::kOrbDiceId, intToParam(kSeed));
    part.setParameter(SynthEngine::kOrbDepthId, 1.0f);
    part.setParameter(SynthEngine::kOrbRadiusId, 0.0f);
    part.setParameter(SynthEngine::kOrbAngleId, 0.0f);
    part.setParameter(SynthEngine::kOrbSwitchId, 1.0f);
}

/** What one step of the arpeggio sounds like: its level early and late in the step, and its pitch. */
struct StepSound
{
    double level = 0, pitch = 0, late = 0;
};

/** Holds C4 for eight eighth steps at 120 BPM and measures each step from the first onset. */
std::vector<StepSound> playSteps(Vst3HostPlugin& plugin)
{
    const std::vector<float> audio = playHeldKey(plugin, 0, kTempo, 9 * kStepFrames);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    std::vector<StepSound> steps;
    for (size_t k = 0; k < 8 && first + (k + 1) * kStepFrames <= audio.size(); ++k)
    {
        const size_t from = first + k * kStepFrames + kStepFrames / 16;
        steps.push_back({rmsLevel(audio, from, kStepFrames / 6), dominantFrequency(audio, from, kStepFrames / 6),
                         rmsLevel(audio, from + kStepFrames / 2, kStepFrames / 4)});
    }
    return steps;
}

/** The pattern drawn in the grid, over four steps: C4, C5, G4, then C4 again much softer. */
void expectDrawnPattern(const std::vector<StepSound>& steps, const char* when)
{
    ASSERT_EQ(steps.size(), 8u) << when;
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const double expected[4] = {c4, 2 * c4, c4 * std::pow(2.0, 7.0 / 12.0), c4};
    for (size_t k = 0; k < steps.size(); ++k)
    {
        EXPECT_GT(steps[k].level, 1e-3) << when << ", step " << k;
        EXPECT_NEAR(steps[k].pitch, expected[k % 4], expected[k % 4] * 0.02) << when << ", step " << k;
    }
    EXPECT_LT(toDecibels(steps[3].level / steps[0].level), -6.0) << when << ": the softened step";
    EXPECT_NEAR(toDecibels(steps[2].level / steps[0].level), 0.0, 3.0) << when;
}
} // namespace

class OrbAndPatternPageEditorTest : public InProcessEditorTest
{
protected:
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }
};

TEST_F(OrbAndPatternPageEditorTest, ThePuckDraggedWithTheMouseMovesWhatThePartPlays)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, orbOnSine);
    ASSERT_NE(editor, nullptr);
    {
        OrbPane* page = showPage<OrbPane>(*editor, SynthEnginePane::kOrbPage);
        ASSERT_NE(page, nullptr) << "the Orb page stands in part 1's editor";
        EXPECT_NEAR(heardBalance(*plugin), 0.0, 0.1) << "the puck at the centre leaves the sine in the middle";

        PolarControlWithBallistics* polar = page->getPolarControl();
        const CPoint centre(polar->getCentreX(), polar->getCentreY());
        const double r = polar->getCircleRadius();
        // To the right edge: angle 0 at full radius, the scene's hard-right corner.
        dragFromTo(*editor, centre, CPoint(centre.x + r + 10, centre.y));
        EXPECT_FLOAT_EQ(master().getParameter(kPartOneBase + SynthEngine::kOrbRadiusId), 1.0f);
        const float angle = master().getParameter(kPartOneBase + SynthEngine::kOrbAngleId);
        EXPECT_LT(std::min(angle, 1.0f - angle), 0.01f) << "angle 0 (a turn is 1)";
        EXPECT_GT(heardBalance(*plugin), 0.9);
        // To the top: angle a quarter turn, the hard-left corner.
        dragFromTo(*editor, CPoint(centre.x + r, centre.y), CPoint(centre.x, centre.y - r - 10));
        EXPECT_NEAR(master().getParameter(kPartOneBase + SynthEngine::kOrbAngleId), 0.25f, 0.01f);
        const double left = heardBalance(*plugin);
        EXPECT_LT(left, -0.9);
        // Half way back towards the centre: between the two (the press lands inside the click area, which
        // begins below the circle's top).
        dragFromTo(*editor, CPoint(centre.x, centre.y - r + 20), CPoint(centre.x, centre.y - r / 2));
        EXPECT_NEAR(master().getParameter(kPartOneBase + SynthEngine::kOrbRadiusId), 0.5f, 0.02f);
        const double half = heardBalance(*plugin);
        EXPECT_LT(half, -0.1);
        EXPECT_GT(half, left + 0.1);

        // Another instance restored from this one's state plays the same; the page follows a restore of its own.
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        EXPECT_NEAR(heardBalance(restored), half, 0.05) << "restored";
        master().setParameter(kPartOneBase + SynthEngine::kOrbRadiusId, 1.0f);
        ASSERT_TRUE(restoreInto(restored, *plugin));
        editor->editorTick();
        editor->getFrame()->idle();
        EXPECT_NEAR(polar->getRadius(), 0.5f, 0.02f) << "the puck shows the restored radius";
        EXPECT_NEAR(heardBalance(*plugin), half, 0.05);
        EXPECT_EQ(writeEditorPng(*editor, "orb-page-editor-1.2.png"), 1392);

        // The depth slider turned down with the wheel brings the sine towards the middle.
        const int depthId = kPartOneBase + SynthEngine::kOrbDepthId;
        const CPoint depthAt = inWindow(*editor, page->getDepthSlider()->getViewSize()).getCenter();
        float notch = -1.0f;
        editor->getFrame()->injectWheel(depthAt, notch);
        if (master().getParameter(depthId) >= 1.0f) notch = 1.0f;
        for (int i = 0; i < 200 && master().getParameter(depthId) > 0.5f; ++i) editor->getFrame()->injectWheel(depthAt, notch);
        ASSERT_LT(master().getParameter(depthId), 0.55f) << "the wheel turned the depth down";
        const double shallow = heardBalance(*plugin);
        EXPECT_GT(shallow, half + 0.05);
        EXPECT_LT(shallow, 0.0);

        // The orb switched off with a click: the puck goes to the centre and the sine back to the middle.
        const CRect onOff = page->getOnOffButton()->getViewSize();
        clickAt(*editor, onOff.getCenter().x, onOff.getCenter().y);
        EXPECT_LT(master().getParameter(kPartOneBase + SynthEngine::kOrbSwitchId), 0.5f);
        EXPECT_FLOAT_EQ(polar->getRadius(), 0.0f);
        EXPECT_NEAR(heardBalance(*plugin), 0.0, 0.1);
    }
    window.close();
}

TEST_F(OrbAndPatternPageEditorTest, APatternDrawnInTheGridIsHeardStepByStep)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(p);
                                                         p.setParameter(2495, 1.0f);              // "Vel Sens"
                                                         p.setParameter(kLayerBase + 179, 1.0f); // amplitude "VelSens"
                                                         p.setParameter(Arpeggiator::kVelocityMixId, 0.0f); // step velocities
                                                     });
    ASSERT_NE(editor, nullptr);
    {
        PatternEditorPane* page = showPage<PatternEditorPane>(*editor, SynthEnginePane::kNoPatternPage);
        ASSERT_NE(page, nullptr) << "the Pattern page stands in part 1's editor";
        PatternEditorGridControl* grid = page->getGrid();

        // A click on a row's label plays its pitch: row 1 under the top pitch 70 is A4.
        const CRect row = page->getRowLabel(1)->getViewSize();
        clickAt(*editor, row.left + 20, row.getCenter().y);
        const Vst3HostRenderResult auditioned = renderNotes(*plugin, {}, framesAt(0.3), kListenBlock);
        EXPECT_GT(rmsLevel(auditioned.left, framesOf(0.05), framesOf(0.15)), 1e-3);
        EXPECT_NEAR(dominantFrequency(auditioned.left, framesOf(0.05), framesOf(0.15)), 440.0, 5.0);
        renderNotes(*plugin, {}, framesAt(0.5), kListenBlock);

        // The arpeggiator switched on with a click, at eighth notes, four steps long (the marker dragged).
        clickAt(*editor, page->getOnOffButton()->getViewSize().getCenter().x, page->getOnOffButton()->getViewSize().getCenter().y);
        EXPECT_GT(master().getParameter(kPartOneBase + Arpeggiator::kOnOffId), 0.5f);
        GOPopupMenu* clock = page->getClockMenu();
        const CPoint clockAt = inWindow(*editor, clock->getViewSize()).getCenter();
        for (int i = 0; i < 40 && clock->getSelectedIndex() != 3; ++i)
            editor->getFrame()->injectWheel(clockAt, clock->getSelectedIndex() < 3 ? -1.0f : 1.0f);
        EXPECT_EQ(paramToInt(master().getParameter(kPartOneBase + Arpeggiator::kClockId)), 3);
        const CRect marker = page->getLengthMarker()->getViewSize();
        dragFromTo(*editor, marker.getCenter(), CPoint(grid->xOfStep(4) + 4, marker.getCenter().y));
        EXPECT_EQ(paramToInt(master().getParameter(kPartOneBase + Arpeggiator::kSpanId)), 4);

        // The wheel over the grid scrolls down to the transpositions around 0.
        const CPoint over = inWindow(*editor, grid->getViewSize()).getCenter();
        for (int i = 0; i < 60 && grid->getTopPitch() > 23; ++i) editor->getFrame()->injectWheel(over, -1.0f);
        ASSERT_EQ(grid->getTopPitch(), 23);
        auto cell = [&](double s, int pitch)
        {
            return CPoint(grid->xOfStep(s), grid->getViewSize().top + (23 - pitch) * PatternEditorGridControl::kRowHeight + 5);
        };
        for (const auto& [step, pitch] : std::vector<std::pair<double, int>>{{0.5, 0}, {1.5, 12}, {2.5, 7}, {3.5, 0}})
            clickAt(*editor, cell(step, pitch).x, cell(step, pitch).y);
        // The last step's velocity dragged down by 100 pixels.
        dragFromTo(*editor, cell(3.3, 0), CPoint(cell(3.3, 0).x, cell(3.3, 0).y + 100));
        ArpPattern installed;
        ASSERT_TRUE(part().getArpeggiator().getPattern(installed, 0));
        ASSERT_EQ(installed.steps.size(), 4u);
        EXPECT_EQ(installed.steps[3].velocity, 27);
        expectDrawnPattern(playSteps(*plugin), "drawn");
        EXPECT_EQ(writeEditorPng(*editor, "pattern-page-editor-1.2.png"), 1392);

        // Undo from the grid's menu takes the softening back: every step plays at full velocity.
        grid->menuChosen(PatternEditorGridControl::kUndo, CPoint(0, 0));
        ASSERT_TRUE(part().getArpeggiator().getPattern(installed, 0));
        EXPECT_EQ(installed.steps[3].velocity, 127);
        const std::vector<StepSound> undone = playSteps(*plugin);
        ASSERT_EQ(undone.size(), 8u);
        EXPECT_NEAR(toDecibels(undone[3].level / undone[0].level), 0.0, 3.0);
        // Softened again with the mouse.
        dragFromTo(*editor, cell(3.3, 0), CPoint(cell(3.3, 0).x, cell(3.3, 0).y + 100));

        // Another instance restored from this one's state plays the same arpeggio.
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        expectDrawnPattern(playSteps(restored), "restored");

        // The gate knob turned down with the wheel: each step's note ends early in its step.
        const int gateId = kPartOneBase + Arpeggiator::kLengthId;
        const CPoint gateAt = inWindow(*editor, page->getLengthKnob()->getViewSize()).getCenter();
        float notch = -1.0f;
        editor->getFrame()->injectWheel(gateAt, notch);
        if (master().getParameter(gateId) >= 1.0f) notch = 1.0f;
        for (int i = 0; i < 300 && master().getParameter(gateId) > 0.3f; ++i) editor->getFrame()->injectWheel(gateAt, notch);
        ASSERT_LT(master().getParameter(gateId), 0.35f) << "the wheel turned the gate down";
        const std::vector<StepSound> gated = playSteps(*plugin);
        ASSERT_EQ(gated.size(), 8u);
        EXPECT_LT(toDecibels(gated[0].late / gated[0].level), -20.0) << "silent in the second half of its step";
        EXPECT_NEAR(gated[1].pitch, 2 * 440.0 * std::pow(2.0, -9.0 / 12.0), 6.0) << "the pattern still plays";
    }
    window.close();
}

TEST_F(OrbAndPatternPageEditorTest, TheGridShowsACrossWhileSelectingTheArrowOtherwiseAndTheBusyCursorOverIt)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); });
    ASSERT_NE(editor, nullptr);
    Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(display, nullptr);
    {
        const std::vector<unsigned long> cross = x11test::fontCursor(display, XC_crosshair);
        const std::vector<unsigned long> arrow = x11test::fontCursor(display, XC_left_ptr);
        const std::vector<unsigned long> watch = x11test::fontCursor(display, XC_watch);
        ASSERT_FALSE(cross.empty()) << "the server's cursor is read through XFixes";
        ASSERT_NE(cross, arrow);
        ASSERT_NE(watch, cross);

        PatternEditorPane* page = showPage<PatternEditorPane>(*editor, SynthEnginePane::kNoPatternPage);
        ASSERT_NE(page, nullptr);
        PatternEditorGridControl* grid = page->getGrid();
        CFrame* frame = editor->getFrame();
        const Window editorWindow = frame->getWindow();
        const CRect area = grid->getViewSize();
        auto cell = [&](double s, int row)
        {
            return windowPoint(*editor, grid->xOfStep(s), area.top + row * PatternEditorGridControl::kRowHeight + 5);
        };
        // The pointer moved by the server: the frame handles the moves it reports, and the cursor shown is read.
        auto pointerTo = [&](CPoint at)
        {
            x11test::movePointer(display, editorWindow, int(at.x), int(at.y));
            frame->handleEvents();
            return x11test::shownCursor(display);
        };
        auto button = [&](int type, CPoint at, unsigned int state)
        {
            x11test::sendButton(display, editorWindow, type, int(at.x), int(at.y), state);
            XSync(display, False);
            frame->handleEvents();
            return x11test::shownCursor(display);
        };

        EXPECT_EQ(pointerTo(cell(10.5, 8)), arrow) << "over the grid before any press";
        EXPECT_EQ(button(ButtonPress, cell(10.5, 8), ControlMask), cross) << "a press with Control selects";
        EXPECT_EQ(frame->getCursor(), kCursorCrosshair);
        EXPECT_EQ(button(ButtonRelease, cell(10.5, 8), ControlMask), arrow);
        EXPECT_EQ(pointerTo(cell(16.5, 12)), cross) << "hovering in select mode";
        EXPECT_EQ(pointerTo(windowPoint(*editor, area.left + 8, area.getCenter().y)), arrow) << "near the grid's edge";
        EXPECT_EQ(pointerTo(cell(16.5, 12)), cross);
        // A long operation of the program shows the busy cursor over the window, even where the grid asks for
        // its cross; after it the grid's cross is back.
        setWaitCursor();
        EXPECT_EQ(x11test::shownCursor(display), watch);
        EXPECT_EQ(pointerTo(cell(17.5, 12)), watch) << "hovering in select mode during it";
        setArrowCursor();
        EXPECT_EQ(x11test::shownCursor(display), cross);
        const CRect onOff = page->getOnOffButton()->getViewSize();
        EXPECT_EQ(pointerTo(windowPoint(*editor, onOff.getCenter().x, onOff.getCenter().y)), arrow) << "off the grid";

        // Plain clicks draw events under the arrow, and the arpeggiator gets them.
        for (const double step : {0.5, 1.5})
        {
            EXPECT_EQ(button(ButtonPress, cell(step, 3), 0), arrow);
            EXPECT_EQ(button(ButtonRelease, cell(step, 3), 0), arrow);
        }
        EXPECT_EQ(pointerTo(cell(16.5, 12)), arrow) << "hovering after a plain press";
        ArpPattern installed;
        ASSERT_TRUE(part().getArpeggiator().getPattern(installed, 0));
        EXPECT_EQ(installed.steps.size(), 2u);
    }
    XCloseDisplay(display);
    window.close();
}

TEST_F(OrbAndPatternPageEditorTest, BothPagesDrawAtMagnificationOne)
{
    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, orbOnSine);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(showPage<OrbPane>(*editor, SynthEnginePane::kOrbPage), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "orb-page-editor-1.0.png"), 1160);
    ASSERT_NE(showPage<PatternEditorPane>(*editor, SynthEnginePane::kNoPatternPage), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "pattern-page-editor-1.0.png"), 1160);
    window.close();
}
