// The pattern grid alone: clicks, paints and drags turn into events of the pattern handed to the part
// editor's side at once; velocities, lengths and moves; undo, duplicate and delete; and the guards against
// hostile values (ticks per step, pitches, velocities, selections, empty patterns and a long undo history).

#include "gui/panes/arp/PatternEditorCallbackAPI.h"
#include "gui/panes/arp/PatternEditorGrid.h"

#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace
{
// Feeds mouse events and menu choices to a grid control at points worked out from a step position
// and a pitch, then checks the outcome from several sides: the grid's own pattern, the copies
// handed to the callback, the selection and the undo history. A non-empty pattern ends with a
// marker that is not an event, so counts of steps are one above counts of events. The fixture
// calls the control's mouse methods directly; the cursor test goes through a CFrame instead,
// because the frame holds the cursor.
constexpr int kStepWidth = 20;
// With 20 pixels to a step, one pixel of travel is worth 6 ticks; the expected values of the
// length and move drags rest on this.
constexpr int kTicks = 120;

/** The part editor's side: answers a step length and keeps every pattern handed to it. */
class RecordingCallback : public PatternEditorCallbackAPI
{
public:
    int getTicksPerStep() override { return ticks; }
    // The sequence is copied, so an entry stays as it was at its hand-over while the grid goes on
    // editing.
    void setPattern(const SliceSequence& sequence, int, int) override { handed.push_back(sequence); }
    void patternEdited() override { ++edits; }
    int ticks = kTicks;
    int edits = 0;
    std::vector<SliceSequence> handed;
};

/** The page's place: keeps the tags of the controls that report to it. */
class TagRecorder : public CControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { tags.push_back(control->getTag()); }
    std::vector<int> tags;
};

class PatternGrid : public ::testing::Test
{
protected:
    // 264 pixels are 24 rows of 11, so with 70 as the top pitch the lowest row shown is 47.
    PatternGrid() { grid = std::make_unique<PatternEditorGridControl>(0, 0, 32 * kStepWidth, 264, &page, &callback, 70); }

    /** The window point at step position s of the row of pitch. */
    CPoint at(double s, int pitch) const
    {
        // The added 5 lands in the middle of an 11 pixel row: at(3.4, 60) is x = 68, y = 10 * 11 +
        // 5 = 115.
        return CPoint(s * kStepWidth, (grid->getTopPitch() - pitch) * PatternEditorGridControl::kRowHeight + 5);
    }
    void press(CPoint p, CButtonState b = kLButton) { grid->onMouseDown(p, b); }
    void move(CPoint p, CButtonState b = kLButton) { grid->onMouseMoved(p, b); }
    void release(CPoint p, CButtonState b = kLButton) { grid->onMouseUp(p, b); }
    void click(CPoint p, CButtonState b = kLButton)
    {
        press(p, b);
        release(p, b);
    }
    /** A drag from one point to another in a few moves. */
    void drag(CPoint from, CPoint to, CButtonState b = kLButton)
    {
        press(from, b);
        // Four equal parts of the way; the last move lands on the end point itself, so the release
        // adds no travel.
        for (int i = 1; i <= 4; ++i)
            move(CPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4), b);
        release(to, b);
    }
    // A reference to the grid's live pattern: a test that needs an earlier state has to copy it
    // before the next edit.
    const SliceSequence& pattern() const { return grid->getPattern(); }
    // Leaves out the end marker. A pattern with no steps at all gives -1 here, so tests of the
    // empty state look at getStepCount().
    int events() const { return pattern().getStepCount() - 1; }
    // There is no bounds check: i has to lie within the steps, and i == events() is the end
    // marker.
    const SliceSequenceStep& event(int i) const { return pattern().steps[size_t(i)]; }

    RecordingCallback callback;
    TagRecorder page;
    // Declared last, so that it is destroyed before the listener and the callback it was given
    // pointers to.
    std::unique_ptr<PatternEditorGridControl> grid;
};
} // namespace

TEST_F(PatternGrid, AClickInAnEmptyPatternMakesOneStepAndItsEndMarker)
{
    click(at(3.4, 60));
    ASSERT_EQ(pattern().getStepCount(), 2);
    // Position 3.4 falls in step 3, so the event fills that whole step, ticks 360 to 480, rather
    // than starting at the pointer.
    EXPECT_EQ(event(0).begin, 3 * kTicks);
    EXPECT_EQ(event(0).end, 4 * kTicks);
    EXPECT_EQ(event(0).sliceIndex, 60);
    EXPECT_EQ(event(0).velocity, 127);
    EXPECT_EQ(event(0).channel, -1);
    EXPECT_LT(event(0).slide, 0.0f) << "no slide into the step";
    const SliceSequenceStep& marker = pattern().steps.back();
    EXPECT_EQ(marker.begin, PatternEditorGridControl::kEndMarkerTick);
    EXPECT_EQ(marker.end, 0);
    ASSERT_EQ(callback.handed.size(), 1u) << "handed over at once";
    EXPECT_EQ(callback.handed[0].getStepCount(), 2);
    EXPECT_EQ(callback.edits, 1);
    // The grid reports with a tag that names no engine parameter.
    ASSERT_EQ(page.tags.size(), 1u);
    EXPECT_LT(page.tags[0], 0);
}

TEST_F(PatternGrid, DraggingAlongARowPaintsEventsKeptInOrder)
{
    // The drag runs right to left, one step a move, so the events are made from step 6 down to
    // step 2 and still have to end up sorted by their start.
    drag(at(6.5, 64), at(2.5, 64));
    ASSERT_EQ(events(), 5) << "steps 2 to 6";
    for (int i = 0; i < events(); ++i) EXPECT_EQ(event(i).begin, (2 + i) * kTicks);
    // Two events on one step at different pitches keep the order they were made in.
    click(at(2.5, 66));
    EXPECT_EQ(event(0).sliceIndex, 64);
    EXPECT_EQ(event(1).sliceIndex, 66);
    EXPECT_EQ(event(1).begin, 2 * kTicks);
}

TEST_F(PatternGrid, VelocityDragsStayWithinMidiValuesAndSetEverySelectedEvent)
{
    struct Case
    {
        int dy;
        int expected;
    };
    // One pixel is one velocity unit and upwards is louder: 40 down gives 127 - 40 = 87, while 200
    // up and 300 down would give 327 and -173 and are held at 127 and 0.
    for (const Case c : {Case{-200, 127}, Case{40, 87}, Case{300, 0}})
    {
        SliceSequence two;
        two.steps = {SliceSequenceStep(0, kTicks, 60, 127, -1), SliceSequenceStep(kTicks, 2 * kTicks, 62, 127, -1),
                     SliceSequenceStep(999, 0, 62, 127, -1)};
        // A fresh pattern for each case, so both events start from 127 again.
        grid->setPattern(two);
        // Both selected (the second with Shift), then the first dragged.
        click(at(1.5, 62));
        press(at(0.5, 60), kLButton | kShift);
        move(CPoint(at(0.5, 60).x, at(0.5, 60).y + c.dy), kLButton | kShift);
        // Read while the button is still down: the shown value has to follow the drag before the
        // release.
        EXPECT_EQ(grid->getShownVelocity(), c.expected) << c.dy;
        // The release is back at the press point, yet the velocity of the last move stands.
        release(at(0.5, 60));
        EXPECT_EQ(event(0).velocity, c.expected) << c.dy;
        EXPECT_EQ(event(1).velocity, c.expected) << c.dy;
        EXPECT_EQ(callback.handed.back().steps[0].velocity, c.expected);
    }
}

TEST_F(PatternGrid, LengthDragsSnapToStepsUnlessShiftIsHeldAndKeepAThirdOfAStep)
{
    // The event covers ticks 240 to 360; the drag below presses at 2.9, which is tick 348, close
    // enough to the end to change the length.
    click(at(2.5, 60));
    // Pressed near its end: the end follows the pointer.
    drag(at(2.9, 60), at(4.6, 60));
    // The pointer travels 1.7 steps or 204 ticks, which would put the end at 360 + 204 = 564; the
    // boundary below that is 480.
    EXPECT_EQ(event(0).end, 4 * kTicks) << "snapped down to a step boundary";
    // The end moves by the pointer's travel and does not jump to the pointer: 0.7 steps are 84
    // ticks, so it goes from 480 to 564, and 564 % 120 is 84.
    drag(at(3.9, 60), at(4.6, 60), kLButton | kShift);
    EXPECT_EQ(event(0).end % kTicks, 84) << "between boundaries with Shift";
    // The press at tick 552 is again near the end, now 564. Position 0 lies before the event's
    // start at 240, so the end stops at 280, which leaves 40 ticks.
    drag(at(4.6, 60), at(0.0, 60));
    EXPECT_EQ(event(0).end - event(0).begin, kTicks / 3) << "never shorter than a third of a step";
}

TEST_F(PatternGrid, SelectedEventsMoveByWholeStepsOrByTicksAndBetweenRows)
{
    click(at(2.5, 60));
    click(at(5.5, 62));
    // Control-press on an event selects it; the drag moves it.
    drag(at(2.5, 60), at(4.2, 58), kLButton | kControl);
    // The pointer travels 1.7 steps, 204 ticks: 240 + 204 = 444, and the boundary below that is
    // 360.
    EXPECT_EQ(event(0).begin, 3 * kTicks) << "one whole step: the start stays on a boundary";
    EXPECT_EQ(event(0).end - event(0).begin, kTicks) << "the length is kept";
    EXPECT_EQ(event(0).sliceIndex, 58);
    // Shift held while moving (not at the press, where it would toggle the selection).
    press(at(3.5, 58), kLButton | kControl);
    move(at(4.0, 58), kLButton | kControl | kShift);
    release(at(4.0, 58));
    // Half a step of travel is 60 ticks, so the start goes from 360 to 420 without snapping. It is
    // still before the other event at 600, so the indices hold.
    EXPECT_EQ(event(0).begin, 3 * kTicks + kTicks / 2) << "by ticks with Shift";
    EXPECT_EQ(event(1).begin, 5 * kTicks) << "the unselected event stays";
}

TEST_F(PatternGrid, UndoStepsBackOneEditAtATime)
{
    click(at(1.5, 60));
    // A copy, since the grid's pattern changes with the next click.
    const SliceSequence one = pattern();
    click(at(3.5, 60));
    ASSERT_EQ(events(), 2);
    grid->menuChosen(PatternEditorGridControl::kUndo, at(0, 60));
    EXPECT_EQ(pattern(), one) << "before the second edit";
    // An undo is handed over like an edit: the part's side now has one event and the marker.
    EXPECT_EQ(callback.handed.back().getStepCount(), 2);
    grid->menuChosen(PatternEditorGridControl::kUndo, at(0, 60));
    // Zero and not one: the state before the first edit had no end marker either.
    EXPECT_EQ(pattern().getStepCount(), 0) << "before the first edit";
    // Counted first, because an undo with an empty history must not hand anything over.
    const int handed = int(callback.handed.size());
    grid->menuChosen(PatternEditorGridControl::kUndo, at(0, 60));
    EXPECT_EQ(int(callback.handed.size()), handed) << "nothing more to undo";
}

TEST_F(PatternGrid, DuplicateAndDeleteWorkOnTheSelection)
{
    click(at(1.5, 60));
    click(at(4.5, 64));
    grid->menuChosen(PatternEditorGridControl::kSelectEvent, at(1.5, 60));
    grid->menuChosen(PatternEditorGridControl::kDuplicateSelected, at(0, 60));
    ASSERT_EQ(events(), 3);
    EXPECT_EQ(event(0).sliceIndex, 60) << "the original stays";
    // The copy is one semitone higher with the same start and comes right after its original, so
    // it takes index 1 and the event at 64 moves to index 2.
    EXPECT_EQ(event(1).sliceIndex, 61);
    EXPECT_EQ(event(1).begin, event(0).begin);
    EXPECT_EQ(grid->getSelection().items(), std::vector<int>{1}) << "the copy is the selection";
    grid->menuChosen(PatternEditorGridControl::kDeleteSelected, at(0, 60));
    EXPECT_EQ(events(), 2);
    EXPECT_TRUE(grid->getSelection().empty());
    // Nothing is selected at this point: this entry deletes the event under the given point,
    // unlike the one above, which works on the selection.
    grid->menuChosen(PatternEditorGridControl::kDeleteSingle, at(4.5, 64));
    ASSERT_EQ(events(), 1);
    EXPECT_EQ(event(0).sliceIndex, 60);
    EXPECT_EQ(callback.handed.back().getStepCount(), 2);
}

TEST_F(PatternGrid, HandingOverPlaysEveryEventButTheLastForOneStep)
{
    SliceSequence long3;
    // Two events of three steps, a rest whose end equals its start, a last event of three steps,
    // and a marker with a stray end of 5.
    long3.steps = {SliceSequenceStep(0, 3 * kTicks, 60, 100, -1), SliceSequenceStep(kTicks, 4 * kTicks, 62, 100, -1),
                   SliceSequenceStep(2 * kTicks, 2 * kTicks, 63, 100, -1), SliceSequenceStep(4 * kTicks, 7 * kTicks, 64, 100, -1),
                   SliceSequenceStep(999, 5, 64, 127, -1)};
    grid->setPattern(long3);
    const SliceSequence handed = grid->handOverCopy();
    // The end becomes the start plus one step: 0 to 360 is cut to 0 to 120, and the next event,
    // 120 to 480, to 120 to 240.
    EXPECT_EQ(handed.steps[0].end, kTicks);
    EXPECT_EQ(handed.steps[1].end, 2 * kTicks);
    EXPECT_EQ(handed.steps[2].end, 2 * kTicks) << "a rest stays a rest";
    EXPECT_EQ(handed.steps[3].end, 7 * kTicks) << "the last event keeps its length";
    // The marker's end was 5 and is handed over as 0.
    EXPECT_EQ(handed.steps[4].end, 0);
}

// Hostile values: none may crash, write outside the pattern or leave a value outside its range.
TEST_F(PatternGrid, HostileValuesAreGuarded)
{
    // One guard case: the step length the callback answers, the top pitch asked for, the pattern
    // to set and the indices to select in it. Some indices lie past the pattern on purpose.
    struct Case
    {
        const char* what;
        int ticks;
        int top;
        std::vector<SliceSequenceStep> steps;
        std::vector<int> selection;
    };
    const std::vector<Case> cases = {
        {"ticks per step 0", 0, 70, {}, {}},
        {"negative ticks per step", -480, 70, {}, {}},
        {"huge ticks per step", INT_MAX, 70, {}, {}},
        {"top pitch far below", kTicks, -500, {}, {}},
        {"top pitch far above", kTicks, 5000, {}, {}},
        {"only an end marker", kTicks, 70, {SliceSequenceStep(999, 0, 60, 127, -1)}, {0, 5}},
        {"velocities beyond MIDI", kTicks, 70,
         {SliceSequenceStep(0, kTicks, 60, 3100, -1), SliceSequenceStep(kTicks, 2 * kTicks, 60, -40, -1),
          SliceSequenceStep(999, 0, 60, 127, -1)},
         {0, 1}},
        {"a selection past the pattern", kTicks, 70,
         {SliceSequenceStep(0, kTicks, 60, 100, -1), SliceSequenceStep(999, 0, 60, 127, -1)},
         {0, 1, 7, 1000}},
        {"pitches at the edges", kTicks, 127,
         {SliceSequenceStep(0, kTicks, 127, 100, -1), SliceSequenceStep(kTicks, 2 * kTicks, 0, 100, -1),
          SliceSequenceStep(999, 0, 0, 127, -1)},
         {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        callback.ticks = c.ticks;
        grid->setTopPitch(c.top);
        // With 24 rows in view, a top pitch of 23 puts pitch 0 in the bottom row, so anything
        // lower would show rows below the pitch range. A request for -500 has to come out at 23 or
        // more, and one for 5000 at 127 or less.
        EXPECT_GE(grid->getTopPitch(), 23);
        EXPECT_LE(grid->getTopPitch(), 127);
        SliceSequence s;
        s.steps = c.steps;
        grid->setPattern(s);
        for (int i : c.selection) grid->getSelection().select(i);
        // Every menu entry, at a hit and in an empty place, with and without a selection.
        for (int entry = 0; entry < PatternEditorGridControl::kMenuEntryCount; ++entry)
            for (CPoint p : {at(0.5, grid->getTopPitch()), at(20.5, 30), CPoint(-50, -50)})
                grid->menuChosen(entry, p);
        // The menu run includes entries that empty the selection or delete events, so the
        // selection is made again before the drags.
        for (int i : c.selection) grid->getSelection().select(i);
        // Velocity and move drags up, down and off the grid.
        drag(at(0.5, grid->getTopPitch()), CPoint(at(0.5, 0).x, -4000));
        drag(at(1.5, grid->getTopPitch()), CPoint(at(1.5, 0).x, 4000));
        // With Control the drags go to moves and selection instead of velocity; their ends lie far
        // outside the grid on either side, so starts and pitches would leave their ranges if they
        // were not held.
        drag(at(0.5, grid->getTopPitch()), CPoint(-3000, 3000), kLButton | kControl);
        drag(at(0.5, grid->getTopPitch()), CPoint(9000, -3000), kLButton | kControl);
        click(CPoint(-10, 5));
        click(CPoint(5, 100000));
        grid->menuChosen(PatternEditorGridControl::kUndo, CPoint(0, 0));
        EXPECT_GE(grid->ticksPerStep(), 1);
        const SliceSequence& p = grid->getPattern();
        // Written as i + 1 < count so that the end marker is left out and an empty pattern gives
        // no turns.
        for (int i = 0; i + 1 < p.getStepCount(); ++i)
        {
            const SliceSequenceStep& e = p.steps[size_t(i)];
            EXPECT_GE(e.begin, 0) << i;
            EXPECT_GE(e.end, 0) << i;
            EXPECT_GE(e.sliceIndex, 0) << i;
            EXPECT_LE(e.sliceIndex, 127) << i;
        }
        for (int i : grid->getSelection().items()) EXPECT_GE(i, 0);
        for (const SliceSequence& h : callback.handed)
            for (const SliceSequenceStep& e : h.steps) EXPECT_GE(e.begin, 0);
        // The next case checks just its own hand-overs; the grid is shared by the cases and starts
        // again from setPattern.
        callback.handed.clear();
    }
}

// Press i goes to step i % 32 on the row of pitch 70 - i / 32, so press 33 lands on step 1 at
// pitch 69.
TEST_F(PatternGrid, TheUndoHistoryIsCapped)
{
    // Every press a new cell, so that every press adds an event.
    for (int i = 0; i < 3 * PatternEditorGridControl::kMaxUndoDepth; ++i) click(at(double(i % 32) + 0.5, 70 - i / 32));
    // Three times the depth was pressed, so the oldest two thirds of the entries have been
    // dropped.
    EXPECT_EQ(grid->getHistorySize(), PatternEditorGridControl::kMaxUndoDepth);
    // Undo walks back through what is kept and stops at its start.
    const int before = events();
    // Twice as many undos as the history can hold, so the later ones find nothing left and must
    // change nothing.
    for (int i = 0; i < 2 * PatternEditorGridControl::kMaxUndoDepth; ++i)
        grid->menuChosen(PatternEditorGridControl::kUndo, CPoint(0, 0));
    // A full history takes back one edit fewer than its depth: a depth of 10 would undo nine
    // presses.
    EXPECT_EQ(events(), before - (PatternEditorGridControl::kMaxUndoDepth - 1)) << "the newest edits are undone";
}

TEST(PatternGridCursor, ACrossWhileSelectingAndTheArrowOtherwise)
{
    RecordingCallback callback;
    TagRecorder page;
    // The grid at the frame's left, a plain view to its right.
    CFrame frame(CRect(0, 0, 32 * kStepWidth + 100, 264), nullptr);
    // Handed to the frame, which owns its views, so it is not deleted here. The callback and the
    // listener are declared before the frame and so outlive the grid.
    auto* grid = new PatternEditorGridControl(0, 0, 32 * kStepWidth, 264, &page, &callback, 70);
    frame.addView(grid);
    frame.addView(new CView(CRect(32 * kStepWidth, 0, 32 * kStepWidth + 100, 264)));
    // The same reckoning as the fixture's at(), with the top pitch of 70 and the row height of 11
    // written out; the grid sits at the frame's origin, so frame points and grid points agree.
    const auto cell = [](double s, int pitch) { return CPoint(s * kStepWidth, (70 - pitch) * 11 + 5); };
    enum Kind { kDown, kMoved, kUp };
    struct Case
    {
        const char* what;
        Kind kind;
        CPoint at;
        CButtonState buttons;
        CCursorType shown;
    };
    // One continuous session, so the order matters. The Control press turns select mode on, and it
    // lasts through later hovering until a plain press ends it. Within about 20 pixels of an edge
    // the arrow shows even in that mode: y = 19 gives the arrow, y = 21 the cross. The Alt press
    // at pitch 60 leaves a copy at 61, which is why the later plain press at 61 hits an event and
    // drags its velocity instead of adding one.
    const Case cases[] = {
        {"hovering before any press", kMoved, cell(5.5, 60), 0, kCursorDefault},
        {"a plain press adds an event", kDown, cell(3.5, 60), kLButton, kCursorDefault},
        {"its release", kUp, cell(3.5, 60), kLButton, kCursorDefault},
        {"hovering after a plain press", kMoved, cell(5.5, 60), 0, kCursorDefault},
        {"a press with Control selects", kDown, cell(10.5, 65), kLButton | kControl, kCursorCrosshair},
        {"the rubber band dragged inside", kMoved, cell(12.5, 63), kLButton | kControl, kCursorCrosshair},
        {"the band dragged near the left edge", kMoved, CPoint(5, 100), kLButton | kControl, kCursorDefault},
        {"the band dragged back inside", kMoved, cell(12.5, 63), kLButton | kControl, kCursorCrosshair},
        {"its release", kUp, cell(12.5, 63), kLButton | kControl, kCursorDefault},
        {"hovering inside in select mode", kMoved, cell(16.5, 60), 0, kCursorCrosshair},
        {"hovering near the bottom edge", kMoved, CPoint(300, 264 - 10), 0, kCursorDefault},
        {"hovering near the top edge", kMoved, CPoint(300, 19), 0, kCursorDefault},
        {"hovering just inside the margin", kMoved, CPoint(300, 21), 0, kCursorCrosshair},
        {"the pointer on to the next view", kMoved, CPoint(32 * kStepWidth + 50, 100), 0, kCursorDefault},
        {"back over the grid", kMoved, cell(16.5, 60), 0, kCursorCrosshair},
        {"a press with Alt duplicates", kDown, cell(3.5, 60), kLButton | kAlt, kCursorCrosshair},
        {"its release", kUp, cell(3.5, 60), kLButton | kAlt, kCursorDefault},
        {"a plain press on an event", kDown, cell(3.5, 61), kLButton, kCursorDefault},
        {"dragging its velocity", kMoved, cell(3.5, 65), kLButton, kCursorDefault},
        {"its release", kUp, cell(3.5, 65), kLButton, kCursorDefault},
        {"hovering after it", kMoved, cell(16.5, 60), 0, kCursorDefault},
    };
    for (const Case& c : cases)
    {
        // Sent through the frame, so that a pointer moving on to the neighbouring view changes the
        // cursor too.
        if (c.kind == kDown)
            frame.injectMouseDown(c.at, c.buttons);
        else if (c.kind == kMoved)
            frame.injectMouseMoved(c.at, c.buttons);
        else
            frame.injectMouseUp(c.at, c.buttons);
        EXPECT_EQ(frame.getCursor(), c.shown) << c.what;
    }
    // The Control press, the rubber band and the last plain press must not have added anything.
    EXPECT_EQ(grid->getPattern().getStepCount(), 3) << "an event, its duplicate and the end marker";
}
