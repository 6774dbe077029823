// The part's "Vel" page in the real editor of an in-process instance on a private X display: the bend point
// dragged with the mouse and the gain slider turned with the wheel change the level each velocity plays at
// to the level of the velocity the drawn curve maps it to; the editor's undo takes the whole edit back in one
// step (and redo brings it again), the curve stays after a state save and restore, the page follows host
// automation, and the
// page is written as PNGs at magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/VelocityCurve.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
/** Part 1's curve ids. */
constexpr int kCurveX = 662 + VelocityCurve::kXId;
constexpr int kCurveGain = 662 + VelocityCurve::kGId;
/** The velocities the test plays. */
constexpr int kVelocities[] = {24, 48, 80};

/** Part 1's editor showing its Vel page; the page, null when it is not there. */
VelocityCurveAndGlidePane* showVelocityPage(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    if (pane == nullptr) return nullptr;
    pane->selectTab(SynthEnginePane::kVelPage, false);
    editor.refreshPaneControls(pane);
    editor.getFrame()->idle();
    return dynamic_cast<VelocityCurveAndGlidePane*>(pane->getBuiltPage(SynthEnginePane::kVelPage));
}

/** A content point of the open editor in window pixels. */
CPoint pointInWindow(KestrinVST3_Editor& editor, double x, double y)
{
    return inWindow(editor, CRect(x, y, x, y)).getTopLeft();
}

/** The velocity the page's drawn curve maps v to. */
int drawnVelocity(VelocityCurveAndGlidePane& page, int v)
{
    Polyline2D curve;
    page.getCurveEditor()->copyCurve(curve);
    return std::clamp(int(curve.valueAt(float(v) / 127.0f) * 127.0f + 0.5f), 0, 127);
}
} // namespace

class VelocityCurvePageEditorTest : public InProcessEditorTest
{
protected:
    /** The listening sine, fully velocity sensitive, in part 1; its editor opened in window. */
    KestrinVST3_Editor* openSensitiveEditor(Vst3HostEditorWindow& window)
    {
        return openEditorWithMulti(window,
                                   [](KestrinMasterEngine& m)
                                   {
                                       auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                       makeListeningSine(part);
                                       part.setParameter(2495, 1.0f);              // "Vel Sens"
                                       part.setParameter(kLayerBase + 179, 0.5f); // amplitude "VelSens"
                                   });
    }
    /** The steady level of A4 played at MIDI velocity v. */
    double levelAt(int v)
    {
        const Vst3HostRenderResult audio =
            renderNotes(*plugin, {{0, framesAt(0.4), 69, float(v) / 127.0f, 0}}, framesAt(0.5), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    }
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }
};

TEST_F(VelocityCurvePageEditorTest, TheCurveSetsTheLevelOfEachVelocityAndIsKeptUndoneAndAutomated)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSensitiveEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        VelocityCurveAndGlidePane* page = showVelocityPage(*editor);
        ASSERT_NE(page, nullptr) << "the Vel page stands in part 1's editor";
        for (int v : kVelocities) ASSERT_EQ(part().velocityCurveValue(v), v) << "the patch plays velocities as they come";
        std::vector<double> plain;
        for (int v : kVelocities) plain.push_back(levelAt(v));
        ASSERT_GT(toDecibels(plain[2] / plain[0]), 6.0) << "the patch is velocity sensitive";

        // The bend point dragged with the mouse towards the upper left: soft notes play louder.
        XYControl* xy = page->getCurveEditor()->getXYControl();
        const CRect area = xy->getViewSize();
        const CPoint from = xy->pointRect(0).getCenter();
        editor->getFrame()->injectMouseDown(pointInWindow(*editor, from.x, from.y), kLButton);
        for (int i = 1; i <= 8; ++i)
            editor->getFrame()->injectMouseMoved(pointInWindow(*editor, from.x + (area.left + 50 - from.x) * i / 8,
                                                               from.y + (area.top + 30 - from.y) * i / 8),
                                                 kLButton);
        editor->getFrame()->injectMouseUp(pointInWindow(*editor, area.left + 50, area.top + 30), kLButton);
        ASSERT_LT(master().getParameter(kCurveX), 0.3f) << "the drag moved the bend point";
        ASSERT_GT(master().getParameter(kCurveX + 1), 0.8f);

        auto heardAsDrawn = [&](const char* step)
        {
            for (int v : kVelocities)
            {
                const int mapped = drawnVelocity(*page, v);
                EXPECT_EQ(part().velocityCurveValue(v), mapped) << step << ": velocity " << v;
            }
        };
        heardAsDrawn("dragged");
        std::vector<double> bent;
        for (int v : kVelocities) bent.push_back(levelAt(v));
        EXPECT_GT(toDecibels(bent[0] / plain[0]), 6.0) << "velocity 24 is much louder";
        std::vector<int> bentTo;
        for (int v : kVelocities) bentTo.push_back(drawnVelocity(*page, v));

        // The gain slider turned down with the wheel: every velocity plays softer.
        CControl* gain = page->getCurveEditor()->getGainSlider();
        const CPoint at = inWindow(*editor, gain->getViewSize()).getCenter();
        // Notch by notch, the way that lowers it, until the gain is a little below its middle.
        float down = -1.0f;
        editor->getFrame()->injectWheel(at, down);
        if (master().getParameter(kCurveGain) > 0.5f) down = 1.0f;
        for (int i = 0; i < 40 && master().getParameter(kCurveGain) > 0.46f; ++i) editor->getFrame()->injectWheel(at, down);
        const float turned = master().getParameter(kCurveGain);
        ASSERT_LT(turned, 0.47f) << "the wheel moved the gain";
        ASSERT_GT(turned, 0.3f);
        EXPECT_FLOAT_EQ(gain->getValue(), turned);
        heardAsDrawn("gain turned");
        std::vector<double> lowered;
        std::vector<int> loweredTo;
        for (int v : kVelocities)
        {
            lowered.push_back(levelAt(v));
            loweredTo.push_back(drawnVelocity(*page, v));
        }
        EXPECT_LT(toDecibels(lowered[1] / bent[1]), -1.0);

        // The editor's undo takes the drag and the gain back in one step: velocities play as they come
        // again, and each level heard with the curve is the plain level of the velocity it was mapped to.
        ASSERT_NE(editor->getMasterPane()->getCommands(), nullptr);
        editor->getMasterPane()->getCommands()->undo(false);
        settleAfterLoad(*plugin);
        EXPECT_FLOAT_EQ(master().getParameter(kCurveX), 0.5f);
        EXPECT_FLOAT_EQ(master().getParameter(kCurveGain), 0.5f);
        for (int v : kVelocities) EXPECT_EQ(part().velocityCurveValue(v), v);
        for (size_t i = 0; i < std::size(kVelocities); ++i)
        {
            EXPECT_NEAR(toDecibels(levelAt(bentTo[i]) / bent[i]), 0.0, 0.3) << "bent " << kVelocities[i];
            EXPECT_NEAR(toDecibels(levelAt(loweredTo[i]) / lowered[i]), 0.0, 0.3) << "lowered " << kVelocities[i];
        }
        // Redo brings the edited curve back.
        editor->getMasterPane()->getCommands()->redo();
        settleAfterLoad(*plugin);
        EXPECT_FLOAT_EQ(master().getParameter(kCurveGain), turned);
        heardAsDrawn("redone");


        // A state save and restore keeps the curve and what it plays.
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        master().setParameter(kCurveGain, 0.5f);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        EXPECT_FLOAT_EQ(master().getParameter(kCurveGain), turned);
        for (size_t i = 0; i < std::size(kVelocities); ++i)
            EXPECT_NEAR(toDecibels(levelAt(kVelocities[i]) / lowered[i]), 0.0, 0.1) << "restored, " << kVelocities[i];

        // Host automation of the bend point's x: the curve follows on the editor's next tick.
        {
            SlotBinding binding(master(), kCurveX);
            plugin->getParameterChanges().set(3, 0, 0.9);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_FLOAT_EQ(page->getCurveEditor()->getValue(SimpleCurveEditor::kX), master().getParameter(kCurveX));
        EXPECT_GT(page->getCurveEditor()->getValue(SimpleCurveEditor::kX), 0.85f);
        heardAsDrawn("automated");
        EXPECT_EQ(writeEditorPng(*editor, "velocity-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(VelocityCurvePageEditorTest, TheVelPageDrawsAtMagnificationOne)
{
    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSensitiveEditor(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(showVelocityPage(*editor), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "velocity-page-1.0.png"), 1160);
    window.close();
}
