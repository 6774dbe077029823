// The envelope editor, the Env page and the LFO pages alone, over a real part engine: the editor's view
// and grid against their formulas, point drags (snapped, following, removed, inserted), the wheel's zoom,
// the right-click menu, MIDI files turned into points (and empty or unreadable ones refused), the Env
// page's tools, edit menu and presets, the LFO page's shape menu, arrows and presets.

#include "gui/panes/layer/EnvEditor.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/tests/MidiFileBytes.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/** The end of the chain: every change that went up, with its value, and whether undo was suppressed. */
class EnvelopeChainEnd : public GOControlListener
{
public:
    explicit EnvelopeChainEnd(UndoManager& u) : undo(u) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // The latest value of a tag replaces the one before. Reading last[tag] for a tag that
        // never came creates an entry of 0, so a test that expects 0 needs an earlier non-zero
        // value to prove anything.
        last[control->getTag()] = control->getValue();
        ++changes;
        // Sticky: one change that arrives while undo is suppressed sets the flag for the rest of
        // the test.
        suppressed = suppressed || undo.isSuppressed();
    }
    UndoManager& undo;
    std::map<int, float> last;
    int changes = 0;
    bool suppressed = false;
};

class EnvelopePages : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        part->setUndoManager(&undo);
    }
    void TearDown() override
    {
        part->setUndoManager(nullptr);
        part.reset();
        PaneDataFolderTest::TearDown();
    }

    // With layer 1 the amplitude envelope starts at part-local id 7 + 422 + 166 = 595.
    static constexpr int kPart = 0, kLayer = 1;
    static int partBase() { return ids::partBase(kPart); }
    /** Layer 1's amplitude envelope: its part-local first id. */
    static int amplitudeId() { return 7 + 422 * kLayer + 166; }

    /** Stores a shape of the given times and levels into the amplitude envelope. */
    void storeShape(const std::vector<float>& times, const std::vector<float>& levels, float pan = 0.0f,
                    float zoom = 1.0f)
    {
        // Five points make four segments, so the shape gets one segment fewer than there are
        // times. There must be at least one time, and at least as many levels as times.
        Stage8 shape(int(times.size()) - 1);
        for (size_t i = 0; i < times.size(); ++i)
        {
            shape.times[i] = times[i];
            shape.levels[i] = levels[i];
        }
        shape.pan = pan;
        shape.zoom = zoom;
        // The shape goes to the engine alone. A page that is already open may have to read it
        // again, as the half-time test makes its page do with showEnvelope.
        part->setEnvelopeShape(amplitudeId(), shape);
    }
    Stage8 engineShape()
    {
        Stage8 shape;
        // ASSERT cannot be used in a function that returns a value, so a failed read is reported
        // and the shape goes back to the caller as it stands.
        EXPECT_TRUE(part->getEnvelopeStages(amplitudeId(), shape));
        return shape;
    }
    /** An editor at (100, 50) on the amplitude envelope, told to the chain's end. */
    std::unique_ptr<EnvEditor> makeEditor()
    {
        // Two numberings meet here: changes go up under the flat tag, while setEnvelope takes the
        // part-local id.
        auto editor = std::make_unique<EnvEditor>(100, 50, &top, partBase() + amplitudeId(), part.get());
        editor->setEnvelope(amplitudeId());
        return editor;
    }
    /** The centre of point i of editor in pane coordinates. */
    static CPoint centreOf(const EnvEditor& editor, int i)
    {
        // pointCorner is relative to the editor's own corner, so the view's position and half a
        // point are added to reach the centre in pane coordinates.
        const CPoint c = editor.pointCorner(i);
        return CPoint(editor.getViewSize().left + c.x + EnvEditor::kPointSize / 2.0,
                      editor.getViewSize().top + c.y + EnvEditor::kPointSize / 2.0);
    }
    /** The pane x of time t in editor's view. */
    static double xOfTime(const EnvEditor& editor, float t)
    {
        // Half a point stays free at either side: a time at the view's start lands half a point in
        // from the left, and one a full span later half a point in from the right. Times in
        // between are spread evenly.
        return editor.getViewSize().left + EnvEditor::kPointSize / 2.0 +
               (t - editor.getViewStart()) / editor.getVisibleSpan() * (EnvEditor::kWidth - EnvEditor::kPointSize);
    }
    void drag(EnvEditor& editor, CPoint from, CPoint to, CButtonState keys = 0)
    {
        editor.onMouseDown(from, kLButton | keys);
        editor.onMouseMoved(to, kLButton | keys);
        editor.onMouseUp(to, kLButton | keys);
    }
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        // Binary mode keeps the MIDI bytes as they are, and writing a std::string lets zero bytes
        // through.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // undo comes before top because top is built with a reference to it, and members are
    // initialised in the order they are declared.
    UndoManager undo;
    EnvelopeChainEnd top{undo};
    std::unique_ptr<SynthEngine> part;
};
} // namespace

//==============================================================================
TEST(EnvEditorView, SpanGridAndSnapFollowTheirFormulas)
{
    // Span is not proportional to zoom: zoom 1 shows a span of 1, while half that zoom shows only
    // about a sixteenth of it.
    EXPECT_NEAR(EnvEditor::visibleSpan(0.5f), 0.06353125f, 1e-7f);
    EXPECT_NEAR(EnvEditor::visibleSpan(1.0f), 1.0f, 1e-6f);
    // The three results fit a tenth of the span rounded up to 0.0025 doubled some number of times:
    // 0.00635 goes to 0.01, 0.002 to 0.0025 and 0.1 to 0.16.
    EXPECT_FLOAT_EQ(EnvEditor::gridStep(EnvEditor::visibleSpan(0.5f)), 0.01f);
    EXPECT_FLOAT_EQ(EnvEditor::gridStep(0.02f), 0.0025f) << "a tenth of the span at or below the finest step";
    EXPECT_FLOAT_EQ(EnvEditor::gridStep(1.0f), 0.16f);
    struct Case
    {
        float value, step, snapped;
    };
    // Counted in steps, 0.3712 is 148.48 and goes down to 148, which is 0.37; 0.3713 is 148.52 and
    // goes up to 149, which is 0.3725. Below zero, -0.001 goes to 0 but -0.002 comes back
    // unchanged. A step of 0 turns snapping off.
    const Case cases[] = {
        {0.3712f, 0.0025f, 0.37f},   {0.37125f, 0.0025f, 0.37f}, // halfway goes to the lower multiple
        {0.3713f, 0.0025f, 0.3725f}, {-0.001f, 0.0025f, 0.0f},   {-0.002f, 0.0025f, -0.002f},
        {0.42f, 0.0f, 0.42f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EnvEditor::snapTo(c.value, c.step), c.snapped, 1e-6f) << c.value << " by " << c.step;
}

TEST_F(EnvelopePages, ASnappedDragPutsThePointOnTheQuarterGridAndMakesOneUndoStep)
{
    // The view as the point list stores it: from 0.34, zoom 0.5.
    storeShape({0.0f, 0.3f, 0.36f, 0.4f, 0.5f}, {0.0f, 1.0f, 0.6f, 0.6f, 0.0f}, 0.34f, 0.5f);
    auto editor = makeEditor();
    // Grid lines lie 0.01 apart here and points snap to a quarter of that, 0.0025. The target
    // 0.3712 is 148.48 quarters, so the point lands on 148 of them, 0.37.
    ASSERT_FLOAT_EQ(EnvEditor::gridStep(editor->getVisibleSpan()), 0.01f);
    editor->setModeBits(EnvEditor::kSnap);
    const CPoint from = centreOf(*editor, 2);
    float pressTime = 0, pressLevel = 0;
    editor->positionAt(from, pressTime, pressLevel);
    // The pointer moves by the time difference, whatever the grab offset.
    const CPoint to(from.x + xOfTime(*editor, 0.3712f) - xOfTime(*editor, 0.36f), from.y);
    const int before = undo.getRecordCount();
    drag(*editor, from, to);
    EXPECT_NEAR(engineShape().getTime(2), 0.37f, 1e-6f) << "0.3712 to the nearest 0.0025";
    EXPECT_NEAR(engineShape().getLevel(2), 0.6f, 0.01f);
    EXPECT_EQ(undo.getRecordCount(), before + 1) << "one step for the whole drag";
    EXPECT_FALSE(undo.isSuppressed()) << "the drag's suppression ends with the mouse up";
    EXPECT_TRUE(top.suppressed) << "the change went up while suppressed";
    EXPECT_EQ(top.last.count(partBase() + amplitudeId()), 1u) << "changes go up under the envelope's tag";
}

// Point 3 is the sustain point and the segment after it the release. Moving it by 0.05 takes the
// end from 0.4 to 0.45 in a one-shot envelope and leaves it at 0.4 in a looping one.
TEST_F(EnvelopePages, DraggingTheSustainPointCarriesTheReleaseAlongUnlessTheEnvelopeLoops)
{
    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "one-shot");
        storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
        part->setParameter(amplitudeId() + EnvEditor::kLoopOffset, loop ? 1.0f : 0.0f);
        auto editor = makeEditor();
        editor->setView(0.0f, 1.0f);
        const CPoint from = centreOf(*editor, 3);
        drag(*editor, from, CPoint(from.x + xOfTime(*editor, 0.35f) - xOfTime(*editor, 0.3f), from.y));
        const Stage8 shape = engineShape();
        EXPECT_NEAR(shape.getTime(3), 0.35f, 0.003f);
        // One-shot: the release keeps its length; looping: only the point moves.
        EXPECT_NEAR(shape.getTime(4), loop ? 0.4f : 0.45f, 0.003f);
    }
}

TEST_F(EnvelopePages, DoubleClicksRemoveAndInsertPointsButNeverPointZeroOrBelowFourPoints)
{
    storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    auto editor = makeEditor();
    editor->setView(0.0f, 1.0f);
    // Positions are worked out again before each click, because removing a point renumbers those
    // after it.
    CPoint at = centreOf(*editor, 0);
    editor->onMouseDown(at, kLButton | kDoubleClick);
    EXPECT_EQ(engineShape().segmentCount, 4) << "point 0 stays";
    at = centreOf(*editor, 2);
    editor->onMouseDown(at, kLButton | kDoubleClick);
    EXPECT_EQ(engineShape().segmentCount, 3);
    EXPECT_NEAR(engineShape().getTime(2), 0.3f, 1e-6f);
    at = centreOf(*editor, 2);
    editor->onMouseDown(at, kLButton | kDoubleClick);
    EXPECT_EQ(engineShape().segmentCount, 3) << "four points are the fewest";

    // A double click between points 1 and 2 inserts a point there, at the click's time.
    const CPoint a = centreOf(*editor, 1), b = centreOf(*editor, 2);
    // The middle of the points (0.1, 1.0) and (0.3, 0.5) is time 0.2 at level 0.75.
    at = CPoint((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
    editor->onMouseDown(at, kLButton | kDoubleClick);
    const Stage8 shape = engineShape();
    ASSERT_EQ(shape.segmentCount, 4);
    EXPECT_NEAR(shape.getTime(2), 0.2f, 0.003f);
    EXPECT_NEAR(shape.getLevel(2), 0.75f, 0.02f);
    EXPECT_FALSE(undo.isSuppressed());
}

TEST_F(EnvelopePages, APointDraggedPastTheRightEdgeZoomsOutUntilTheButtonIsReleased)
{
    storeShape({0.0f, 0.01f, 0.02f, 0.03f, 0.04f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, 0.0f, 0.5f);
    auto editor = makeEditor();
    CPoint from = centreOf(*editor, 2);
    editor->onMouseDown(from, kLButton);
    CPoint outside(editor->getViewSize().right + 30, from.y);
    // The zoom moves by 0.02 of what is left to 1, so from 0.5 to 0.51. A second step by the same
    // rule would give 0.5198.
    editor->onMouseMoved(outside, kLButton);
    EXPECT_TRUE(editor->isAutoScrolling());
    EXPECT_NEAR(engineShape().zoom, 0.5f + 0.02f * 0.5f, 1e-5f) << "a fiftieth of the way to 1";
    // No new mouse event comes while the pointer rests outside, so repeating the last move is what
    // carries the zooming on.
    editor->repeatLastMove(); // the page's idle while the button is held
    EXPECT_GT(engineShape().zoom, 0.51f);
    editor->onMouseUp(outside, kLButton);
    EXPECT_FALSE(editor->isAutoScrolling());
    const float zoom = engineShape().zoom;
    editor->repeatLastMove();
    EXPECT_FLOAT_EQ(engineShape().zoom, zoom) << "no zooming once released";
}

TEST_F(EnvelopePages, TheWheelZoomsWithinItsBoundsAndStoresTheZoom)
{
    auto editor = makeEditor();
    editor->setView(0.0f, 0.5f);
    const CPoint at = centreOf(*editor, 1);
    editor->onWheel(at, 1.0f, 0);
    EXPECT_NEAR(engineShape().zoom, 0.55f, 1e-5f);
    // Thirty notches are more than enough to reach either end, so the exact comparisons check the
    // limits 1.0 and 0.2 themselves.
    for (int i = 0; i < 30; ++i) editor->onWheel(at, 1.0f, 0);
    EXPECT_FLOAT_EQ(engineShape().zoom, 1.0f);
    for (int i = 0; i < 30; ++i) editor->onWheel(at, -1.0f, 0);
    EXPECT_FLOAT_EQ(engineShape().zoom, 0.2f);
    EXPECT_NEAR(editor->getVisibleSpan(), EnvEditor::visibleSpan(0.2f), 1e-7f);
}

TEST_F(EnvelopePages, TheMenuMarksTheSegmentsShapeAndSetsShapesOrAddsPoints)
{
    storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    auto editor = makeEditor();
    editor->setView(0.0f, 1.0f);
    const CPoint a = centreOf(*editor, 1), b = centreOf(*editor, 2);
    // Halfway between the two points in x but near the top in y, well off the line, so the segment
    // has to be found by its time.
    const CPoint between((a.x + b.x) / 2.0, editor->getViewSize().top + 5);
    EXPECT_EQ(editor->menuItemOfShapeAt(between), EnvEditor::kLinear);

    editor->preprocessContextualMenu(editor->getMenu(), 0, between);
    EXPECT_TRUE(editor->getMenu()->getItems()[EnvEditor::kLinear]->isChecked());
    // menuChosen takes no position. It acts on the segment under the point given to
    // preprocessContextualMenu just before, so the two calls belong together.
    editor->menuChosen(EnvEditor::kPulse);
    EXPECT_EQ(engineShape().getShape(1), EnvEditor::kPulseShape);
    EXPECT_FLOAT_EQ(engineShape().getCurve(1), 1.0f);
    editor->preprocessContextualMenu(editor->getMenu(), 0, between);
    EXPECT_TRUE(editor->getMenu()->getItems()[EnvEditor::kPulse]->isChecked());
    EXPECT_FALSE(editor->getMenu()->getItems()[EnvEditor::kLinear]->isChecked());

    // Every segment but the last.
    editor->applyMenuItem(EnvEditor::kStep, between, true);
    const Stage8 stepped = engineShape();
    // Four segments: 0 to 2 become steps, segment 1 losing its pulse, and segment 3 stays linear.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stepped.getShape(i), EnvEditor::kStepShape) << i;
    EXPECT_EQ(stepped.getShape(3), EnvEditor::kLinearShape);

    // "Add" on a segment: its middle, halfway between the levels; on a point: a copy one segment later.
    editor->applyMenuItem(EnvEditor::kAdd, between, false);
    // Between (0.1, 1.0) and (0.2, 0.5) the new point lies at time 0.15 with level 0.75.
    Stage8 added = engineShape();
    ASSERT_EQ(added.segmentCount, 5);
    EXPECT_NEAR(added.getTime(2), 0.15f, 1e-5f);
    EXPECT_NEAR(added.getLevel(2), 0.75f, 1e-5f);
    // Point 1 now has a segment of 0.05 after it, up to the point just added. The copy goes to
    // 0.15 with level 1.0, and the points after it shift by 0.05, so the end moves from 0.4 to
    // 0.45.
    editor->applyMenuItem(EnvEditor::kAdd, centreOf(*editor, 1), false);
    added = engineShape();
    ASSERT_EQ(added.segmentCount, 6);
    EXPECT_NEAR(added.getTime(2), 0.15f, 1e-5f);
    EXPECT_NEAR(added.getLevel(2), 1.0f, 1e-5f);
    EXPECT_NEAR(added.getTime(6), 0.45f, 1e-5f) << "later points move right by the segment's length";
    editor->applyMenuItem(EnvEditor::kRemove, centreOf(*editor, 2), false);
    EXPECT_EQ(engineShape().segmentCount, 5);
    EXPECT_FALSE(undo.isSuppressed());
}

TEST_F(EnvelopePages, AMidiFilesNotesBecomeSpikesEndingOnTheNextWholeQuarter)
{
    auto editor = makeEditor();
    // Note-ons at ticks 0 and 480 of 480 a quarter; the last note-off at tick 1400.
    const std::string path = writeFile("two.mid", midiFileOfNotes({{0, 400}, {480, 920}}));
    // Each pair is a start tick and a length, so the last note ends at 480 + 920 = 1400, 2.92
    // quarters in. That goes up to 3 quarters, and a quarter is 0.01 of envelope time, hence the
    // end at 0.03.
    CDragContainer drop;
    drop.addFile(path);
    EXPECT_TRUE(editor->onDrop(&drop, centreOf(*editor, 0)));
    const Stage8 shape = engineShape();
    ASSERT_GE(shape.segmentCount, 3);
    EXPECT_FLOAT_EQ(shape.getTime(0), 0.0f);
    EXPECT_EQ(shape.getShape(0), EnvEditor::kSpikeShape);
    EXPECT_NEAR(shape.getTime(1), 0.01f, 1e-6f);
    EXPECT_EQ(shape.getShape(1), EnvEditor::kSpikeShape);
    EXPECT_FLOAT_EQ(shape.getCurve(1), 1.0f);
    EXPECT_NEAR(shape.getTime(shape.segmentCount), 0.03f, 1e-6f);
    EXPECT_FLOAT_EQ(shape.getLevel(shape.segmentCount), 0.0f);
    EXPECT_GT(top.changes, 0) << "the page heard of the new points";

    // A late first note gets a step from time 0 in front of it.
    editor->importMidiFile(writeFile("late.mid", midiFileOfNotes({{960, 240}})));
    // Tick 960 is two quarters, time 0.02. The note ends at tick 1200, 2.5 quarters, which again
    // goes up to 3. The point at time 0 carries a step, and the first spike starts at point 1.
    const Stage8 late = engineShape();
    EXPECT_EQ(late.getShape(0), EnvEditor::kStepShape);
    EXPECT_NEAR(late.getTime(1), 0.02f, 1e-6f);
    EXPECT_EQ(late.getShape(1), EnvEditor::kSpikeShape);
    EXPECT_NEAR(late.getTime(late.segmentCount), 0.03f, 1e-6f);
}

TEST_F(EnvelopePages, EmptyUnreadableAndForeignDropsLeaveTheEnvelopeAlone)
{
    storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    auto editor = makeEditor();
    const Stage8 before = engineShape();
    // An ASSERT in the lambda leaves only the lambda, so a wrong point count stops the comparison
    // of points but not the test.
    const auto unchanged = [&](const char* what)
    {
        const Stage8 now = engineShape();
        ASSERT_EQ(now.segmentCount, before.segmentCount) << what;
        for (int i = 0; i <= now.segmentCount; ++i)
        {
            EXPECT_FLOAT_EQ(now.getTime(i), before.getTime(i)) << what << " point " << i;
            EXPECT_FLOAT_EQ(now.getLevel(i), before.getLevel(i)) << what << " point " << i;
        }
    };
    EXPECT_FALSE(editor->importMidiFile(writeFile("empty.mid", midiFileOfNotes({}))));
    unchanged("a file without notes");
    // The literal becomes a string up to its first zero byte, so the file holds just the four
    // letters MThd.
    EXPECT_FALSE(editor->importMidiFile(writeFile("broken.mid", "MThd\x00\x00")));
    unchanged("a truncated file");
    EXPECT_FALSE(editor->importMidiFile(folder + "/missing.mid"));
    unchanged("a missing file");

    CDragContainer text;
    // The bytes are the same as in a .mid file that would hold a note, so the extension is what
    // gets it refused. The two files below have the right extension and are refused for their
    // number.
    text.addFile(writeFile("notes.txt", midiFileOfNotes({{0, 100}})));
    EXPECT_FALSE(editor->onDrop(&text, centreOf(*editor, 0)));
    CDragContainer two;
    two.addFile(writeFile("a.mid", midiFileOfNotes({{0, 100}})));
    two.addFile(writeFile("b.mid", midiFileOfNotes({{0, 100}})));
    EXPECT_FALSE(editor->onDrop(&two, centreOf(*editor, 0)));
    unchanged("another extension or several files");
    EXPECT_EQ(top.changes, 0);
}

TEST_F(EnvelopePages, ModifierKeysAddOneToolBitAndTheToolButtonsAreExclusive)
{
    StepEnvelopePane env(part.get(), 0, 0, &top, partBase(), kLayer, StepEnvelopePane::kMaxTabs);
    EnvPane* page = env.getEnvPage(0);
    ASSERT_NE(page, nullptr);
    EnvEditor* editor = page->getEditor();
    struct Case
    {
        CButtonState keys;
        int bits;
    };
    // With two keys held one bit wins: Alt goes before Shift, and Shift before Control. The last
    // case, no keys, also leaves the editor without a key's bit for the button checks below.
    const Case cases[] = {{kAlt, 2}, {kShift, 8}, {kControl, 4}, {kAlt | kShift, 2}, {kShift | kControl, 8}, {0, 0}};
    for (const Case& c : cases)
    {
        editor->applyModifierKeys(c.keys);
        EXPECT_EQ(editor->getEffectiveBits(), c.bits) << c.keys;
    }
    page->getToolButton(4)->setValue(1.0f);
    page->valueChanged(nullptr, page->getToolButton(4));
    EXPECT_EQ(editor->getModeBits(), EnvEditor::kStretch);
    page->getToolButton(0)->setValue(1.0f);
    page->valueChanged(nullptr, page->getToolButton(0));
    EXPECT_EQ(editor->getModeBits(), EnvEditor::kSnap);
    EXPECT_FLOAT_EQ(page->getToolButton(4)->getValue(), 0.0f) << "one tool at a time";
    editor->applyModifierKeys(kShift);
    // The key's bit is added to the chosen tool in the effective bits. The mode bits hold just the
    // tool, so switching it off below gives 0.
    EXPECT_EQ(editor->getEffectiveBits(), EnvEditor::kSnap | EnvEditor::kConstrain);
    page->getToolButton(0)->setValue(0.0f);
    page->valueChanged(nullptr, page->getToolButton(0));
    EXPECT_EQ(editor->getModeBits(), 0);
}

TEST(EnvPageLamps, ThePlayPositionLightsTheLampOfItsPlaceInTheVisibleWindow)
{
    struct Case
    {
        float position, start, end;
        int lamp;
    };
    // There are 64 lamps across the window: 0.5 is halfway from 0.25 to 0.75, so it lights lamp
    // 32. Positions outside go to the nearest end, 0 or 63, and an empty window gives lamp 0 where
    // the share of the window would be a division by zero.
    const Case cases[] = {{0.5f, 0.25f, 0.75f, 32}, {0.25f, 0.25f, 0.75f, 0}, {0.1f, 0.25f, 0.75f, 0},
                          {0.9f, 0.25f, 0.75f, 63}, {0.3f, 0.3f, 0.3f, 0},    {0.0f, 0.0f, 1.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EnvPane::lampIndex(c.position, c.start, c.end), c.lamp) << c.position << " in " << c.start << ".." << c.end;
}

TEST_F(EnvelopePages, TheEnvPageShowsEveryEnvelopeAndItsEditMenuReshapesTheShownOne)
{
    StepEnvelopePane env(part.get(), 0, 0, &top, partBase(), kLayer, StepEnvelopePane::kMaxTabs);
    // Tabs 0 and 1 are the layer's own envelopes, at offsets 166 and 270 in its block; tabs 2 to 5
    // are the part's modulation envelopes 0 to 3.
    EXPECT_EQ(env.envelopeIdOfTab(0), amplitudeId());
    EXPECT_EQ(env.envelopeIdOfTab(1), 7 + 422 * kLayer + 270);
    for (int i = 2; i < 6; ++i)
    {
        EXPECT_EQ(env.envelopeIdOfTab(i), part->modEnvelopeBase(i - 2)) << i;
        ASSERT_NE(env.getEnvPage(i), nullptr) << i;
    }
    EXPECT_EQ(env.getEnvPage(5)->getPolyButton() != nullptr, true) << "the last modulation page has the poly button";
    EXPECT_EQ(env.getEnvPage(2)->getPolyButton(), nullptr);
    EXPECT_NE(env.getEnvPage(2)->getLamp(63), nullptr) << "modulation envelopes show their play position";
    EXPECT_EQ(env.getEnvPage(0)->getLamp(0), nullptr);

    // "Half time" doubles every point time.
    storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    EnvPane* page = env.getEnvPage(0);
    // The shape was stored in the engine after the page was built, so the page is made to read it
    // again before the menu acts on it.
    page->showEnvelope(amplitudeId());
    page->getEditMenu()->setCurrentIndex(3, 0);
    ASSERT_EQ(page->getEditMenu()->getSelectedIndex(), 3);
    page->valueChanged(nullptr, page->getEditMenu());
    EXPECT_NEAR(engineShape().getTime(1), 0.2f, 1e-6f);
    EXPECT_NEAR(engineShape().getTime(4), 0.8f, 1e-6f);
    EXPECT_EQ(page->getEditMenu()->getSelectedIndex(), 0) << "the menu returns to \"Edit\"";
    EXPECT_NEAR(page->getEditor()->getPoints().getTime(4), 0.8f, 1e-6f) << "the editor shows the new points";

    // The poly button names its modulation envelope, off names none.
    EnvPane* last = env.getEnvPage(5);
    // Tab 5 is modulation envelope 3, so 3 is what goes up. Off needs a value of its own,
    // kNoPolyEnvelope, since a number from 0 to 3 would name an envelope.
    last->getPolyButton()->setValue(1.0f);
    last->valueChanged(nullptr, last->getPolyButton());
    EXPECT_EQ(paramToInt(top.last[partBase() + EnvPane::kPolyEnvelopeId]), 3);
    last->getPolyButton()->setValue(0.0f);
    last->valueChanged(nullptr, last->getPolyButton());
    EXPECT_EQ(paramToInt(top.last[partBase() + EnvPane::kPolyEnvelopeId]), EnvPane::kNoPolyEnvelope);
    // The other direction: a value that arrives under the flat tag lights the button.
    last->setParameterValue(partBase() + EnvPane::kPolyEnvelopeId, intToParam(3));
    EXPECT_FLOAT_EQ(last->getPolyButton()->getValue(), 1.0f);
}

TEST_F(EnvelopePages, AnEnvelopePresetRoundTripsAndAForeignDocumentIsRefused)
{
    StepEnvelopePane env(part.get(), 0, 0, &top, partBase(), kLayer, StepEnvelopePane::kMaxTabs);
    storeShape({0.0f, 0.05f, 0.25f, 0.3f, 0.45f}, {0.0f, 0.9f, 0.4f, 0.4f, 0.0f});
    const XjString path((folder + "/shape.env").c_str());
    env.savePreset(path, 0);
    // The saved shape is overwritten first, so the load has to bring back time 0.25 in place of
    // 0.2 and level 0.9 in place of 1.0.
    storeShape({0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    env.loadPreset(path, 0);
    EXPECT_NEAR(engineShape().getTime(2), 0.25f, 1e-5f);
    EXPECT_NEAR(engineShape().getLevel(1), 0.9f, 1e-5f);
    EXPECT_NEAR(env.getEnvPage(0)->getEditor()->getPoints().getTime(2), 0.25f, 1e-5f);
    EXPECT_FALSE(undo.isSuppressed());

    const XjString foreign(writeFile("other.env", "<LFOModule type=\"0\"></LFOModule>").c_str());
    env.loadPreset(foreign, 0);
    EXPECT_NEAR(engineShape().getTime(2), 0.25f, 1e-5f) << "the envelope stays";
}

TEST_F(EnvelopePages, TheEnvPageDrawsItsShapeOverTheGrid)
{
    StepEnvelopePane env(part.get(), 0, 0, &top, partBase(), kLayer, StepEnvelopePane::kMaxTabs);
    storeShape({0.0f, 0.01f, 0.03f, 0.04f, 0.06f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f});
    EnvEditor* editor = env.getEnvPage(0)->getEditor();
    editor->setEnvelope(amplitudeId());
    editor->setView(0.0f, 0.5f);
    for (const double scale : {1.0, 1.2})
    {
        auto image = CDrawContext::createOffscreen(int(EnvEditor::kWidth * scale), int(EnvEditor::kHeight * scale));
        // The scale enlarges the drawing to fill the image, and the offset moves the editor's
        // corner to the image's origin, so the pixels read below are editor positions times scale.
        cairo_scale(image->getCairo(), scale, scale);
        image->setOffset(CPoint(-editor->getViewSize().left, -editor->getViewSize().top));
        editor->draw(image.get());
        image->savePng(std::string(NIMBRA_BUILD_DIR) + "/env-editor-" + std::to_string(scale).substr(0, 3) + ".png");
        // Point 1 (time 0.01, level 1) is drawn at the top, in the point colour.
        const CPoint c = editor->pointCorner(1);
        const CColor pixel = image->getPixel(int((c.x + EnvEditor::kPointSize / 2.0) * scale),
                                             int((c.y + EnvEditor::kPointSize / 2.0) * scale));
        EXPECT_GT(pixel.red, 200) << scale;
        // The grid line of time 0.02 (step 0.01) is drawn in a quarter of the highlight colour.
        const int gx = int((EnvEditor::kPointSize / 2.0 + 0.02 / editor->getVisibleSpan() *
                                                              (EnvEditor::kWidth - EnvEditor::kPointSize)) * scale);
        // Five columns around the computed place are searched for the strongest blue, since at 1.2
        // the line may fall between two pixels. A quarter of 255 is 63, so the line has to lie
        // between 40 and 63.
        int blue = 0;
        for (int x = gx - 2; x <= gx + 2; ++x) blue = std::max(blue, int(image->getPixel(x, int(150 * scale)).blue));
        EXPECT_GE(blue, 40) << scale;
        EXPECT_LE(blue, 255 / 4) << scale;
    }
}

TEST_F(EnvelopePages, TheEditorKeepsItsPictureAndDrawsItAnewOnlyAfterAChange)
{
    storeShape({0.0f, 0.01f, 0.03f, 0.04f, 0.06f}, {0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, 0.0f, 0.5f);
    std::unique_ptr<EnvEditor> editor = makeEditor();
    // An image of the editor at a scale: through its draw (the kept picture) or drawn directly.
    const auto render = [&](double scale, bool direct)
    {
        auto image = CDrawContext::createOffscreen(int(EnvEditor::kWidth * scale), int(EnvEditor::kHeight * scale));
        cairo_scale(image->getCairo(), scale, scale);
        image->setOffset(CPoint(-editor->getViewSize().left, -editor->getViewSize().top));
        // Drawing through drawPicture goes around the kept picture and leaves the render count
        // alone, so it can serve as the reference for what draw shows.
        if (direct)
            editor->drawPicture(*image);
        else
            editor->draw(image.get());
        return image;
    };
    // Pixels that differ by more than one step in a channel (Cairo may round a blend either way).
    const auto differingPixels = [](const CDrawContext& a, const CDrawContext& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const CColor p = a.getPixel(x, y), q = b.getPixel(x, y);
                if (std::abs(p.red - q.red) > 1 || std::abs(p.green - q.green) > 1 || std::abs(p.blue - q.blue) > 1 ||
                    std::abs(p.alpha - q.alpha) > 1)
                    ++count;
            }
        return count;
    };
    for (const double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        const int renders = editor->getPictureRenderCount();
        // The first draw of each pass renders: at first nothing has been drawn yet, and on the
        // second pass the kept picture belongs to the other scale.
        const auto before = render(scale, false);
        EXPECT_EQ(editor->getPictureRenderCount(), renders + 1) << "drawn anew at another scale";
        EXPECT_EQ(differingPixels(*before, *render(scale, true)), 0);
        render(scale, false);
        // Reading the same shape again must not make the picture stale, so the count still stands
        // at one render after it.
        editor->refresh(); // read again, unchanged
        render(scale, false);
        EXPECT_EQ(editor->getPictureRenderCount(), renders + 1) << "nothing changed: the kept picture is copied";

        // A point dragged: the next draw shows it, as a direct drawing does.
        const CPoint from = centreOf(*editor, 2);
        // The drag and the wheel below each cost exactly one more render, and more than 100
        // changed pixels prove that the new picture is really different.
        drag(*editor, from, CPoint(from.x + 30, from.y + 40));
        const auto after = render(scale, false);
        EXPECT_EQ(editor->getPictureRenderCount(), renders + 2);
        EXPECT_GT(differingPixels(*before, *after), 100);
        EXPECT_EQ(differingPixels(*after, *render(scale, true)), 0);
        // So does a wheel zoom (the view, not the points).
        editor->onWheel(from, 1.0f, 0);
        const auto zoomed = render(scale, false);
        EXPECT_EQ(editor->getPictureRenderCount(), renders + 3);
        EXPECT_GT(differingPixels(*after, *zoomed), 100);
        EXPECT_EQ(differingPixels(*zoomed, *render(scale, true)), 0);
        // Undoes the wheel's zoom, so that the pass at the next scale starts from zoom 0.5 again.
        editor->setZoomStored(0.5f);
    }
}

//==============================================================================
TEST(LfoPageShapes, MenuPositionsAndCodesMapBothWays)
{
    // Indexed by menu position: position 3 is code 7 and position 8 is code 1. Each code from 0 to
    // 8 occurs once, so the mapping can be undone.
    const int codes[] = {0, 2, 3, 7, 5, 4, 8, 6, 1};
    for (int position = 0; position < SynthEditLFOPane::kShapeCount; ++position)
    {
        EXPECT_EQ(SynthEditLFOPane::menuPositionToShape(position), codes[position]);
        EXPECT_EQ(SynthEditLFOPane::shapeToMenuPosition(codes[position]), position);
    }
    EXPECT_EQ(SynthEditLFOPane::shapeToMenuPosition(9), 0) << "a code without a position shows \"Sine\"";
    // A position before the first gives code 1, that of the last entry, which matches the back
    // arrow's wrap from "Sine".
    EXPECT_EQ(SynthEditLFOPane::menuPositionToShape(-1), 1);
}

TEST_F(EnvelopePages, TheLfoPagesShapeMenuAndArrowsSendShapeCodes)
{
    SynthEditLFOPaneGroup group(0, 0, partBase(), &top, part.get());
    SynthEditLFOPane* page = group.getLfoPage(2);
    // Page 2 is the third LFO and each LFO has 16 ids, so its block starts 32 after the first; the
    // shape is the block's first id.
    const int shapeTag = partBase() + SynthEditLFOPane::kFirstLfoId + 32;
    page->setParameterValue(shapeTag, intToParam(7));
    EXPECT_EQ(page->getShapeMenu()->getSelectedIndex(), 3);
    char text[64] = {};
    page->getShapeMenu()->getEntry(page->getShapeMenu()->getSelectedIndex(), text, sizeof(text));
    EXPECT_STREQ(text, "Rounded Square");

    page->setParameterValue(shapeTag, intToParam(0));
    CControl* back = page->getArrows()->getUpControl();
    // Back from position 0 wraps to position 8, code 1, and forward from there wraps to position
    // 0, code 0. That 0 was really sent, since 1 stood under the tag just before.
    back->setValue(1.0f);
    page->valueChanged(nullptr, back);
    EXPECT_EQ(paramToInt(top.last[shapeTag]), 1) << "back from \"Sine\" is \"Random\"";
    EXPECT_EQ(page->getShapeMenu()->getSelectedIndex(), 8);
    CControl* forward = page->getArrows()->getDownControl();
    forward->setValue(1.0f);
    page->valueChanged(nullptr, forward);
    EXPECT_EQ(paramToInt(top.last[shapeTag]), 0);

    page->getShapeMenu()->setCurrentIndex(4, 0);
    page->valueChanged(nullptr, page->getShapeMenu());
    EXPECT_EQ(paramToInt(top.last[shapeTag]), 5) << "\"Saw\" is code 5";

    // LFO 8's per-voice button.
    group.getPolyButton()->setValue(1.0f);
    // The button comes from the group, but the page of LFO 8 handles its change. LFOs count from
    // 0, so on sends 7; off sends 999, a number that names none of them.
    group.getLfoPage(7)->valueChanged(nullptr, group.getPolyButton());
    EXPECT_EQ(paramToInt(top.last[partBase() + SynthEditLFOPaneGroup::kPolyLfoId]), 7);
    group.getPolyButton()->setValue(0.0f);
    group.getLfoPage(7)->valueChanged(nullptr, group.getPolyButton());
    EXPECT_EQ(paramToInt(top.last[partBase() + SynthEditLFOPaneGroup::kPolyLfoId]), 999);
    group.setParameterValue(partBase() + SynthEditLFOPaneGroup::kPolyLfoId, intToParam(7));
    EXPECT_FLOAT_EQ(group.getPolyButton()->getValue(), 1.0f);
}

TEST_F(EnvelopePages, AnLfoPresetRoundTripsAndAForeignDocumentIsRefused)
{
    SynthEditLFOPane page(4, 0, 0, partBase() + SynthEditLFOPane::kFirstLfoId, &top, part.get());
    // Four LFOs of 16 ids lie before page 4's own, hence the 64.
    const int rate = SynthEditLFOPane::kFirstLfoId + 64 + SynthEditLFOPane::kRate;
    const int depth = SynthEditLFOPane::kFirstLfoId + 64 + SynthEditLFOPane::kDepth;
    part->setParameter(rate, 0.42f);
    part->setParameter(depth, 0.3f);
    const XjString path((folder + "/wobble.lfo").c_str());
    page.savePreset(path, 4);
    std::ifstream written(path.getText());
    // The file is read back as text to check its root element, by which the foreign document below
    // differs.
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<LFOModule"), std::string::npos) << text;
    part->setParameter(rate, 0.9f);
    part->setParameter(depth, 0.8f);
    page.loadPreset(path, 4);
    EXPECT_NEAR(part->getParameter(rate), 0.42f, 1e-4f);
    EXPECT_NEAR(part->getParameter(depth), 0.3f, 1e-4f);

    part->setParameter(rate, 0.9f);
    page.loadPreset(XjString(writeFile("other.lfo", "<ENV></ENV>").c_str()), 4);
    EXPECT_FLOAT_EQ(part->getParameter(rate), 0.9f) << "another document changes nothing";
}
