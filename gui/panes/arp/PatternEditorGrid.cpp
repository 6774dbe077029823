/*
 * The mouse, wheel and menu handlers here turn window points into step and row positions, find the
 * event under them with hitTest and change the pattern held by the grid. A change is made in a
 * fixed order: snapshot for undo, edit the pattern, bring the selection back in line, then
 * handOver, which sends the callback an adjusted copy while the grid keeps the real lengths. The
 * press handler picks the gesture and stores its starting values; the move handler reads them
 * until the release handler resets them. Selection and pressed event are plain indices into the
 * pattern, so code that inserts, removes or sorts events must correct or clear them. The last
 * element is the end marker, which event loops leave out by stopping one short of the count.
 */
#include "gui/panes/arp/PatternEditorGrid.h"

#include "gui/panes/arp/PatternEditorCallbackAPI.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

//==============================================================================
void EventList::select(int index)
{
    // A negative index is ignored, so callers can pass the -1 of a missed hitTest straight in. New
    // entries go to the back, so the list keeps the order of selecting, not the order of the
    // pattern.
    if (index >= 0 && !isSelected(index)) indices.push_back(index);
}

void EventList::deselect(int index)
{
    indices.erase(std::remove(indices.begin(), indices.end(), index), indices.end());
}

bool EventList::isSelected(int index) const
{
    return index >= 0 && std::find(indices.begin(), indices.end(), index) != indices.end();
}

//==============================================================================
const char* const PatternEditorGridControl::kMenuTexts[kMenuEntryCount] = {
    "Delete single event", "Delete all selected events", "Select event", "Deselect event", "Undo",
    "Duplicate selected events"};

namespace
{
/** Ticks as the sequence's 32-bit fields hold them. */
int32_t clampTicks(int64_t t) { return int32_t(std::clamp<int64_t>(t, 0, SliceSequence::kMaxTicks)); }

/** The contextual-menu kind of a view that serves its own right click. */
constexpr int32_t kGridMenuKind = 2;
} // namespace

/** The grid's right-click menu: a choice goes back to the grid with the click point. */
class PatternGridMenu : public GOContextualMenu
{
public:
    // The menu keeps a plain reference to the grid. The grid owns the menu and detaches it in its
    // destructor, so the reference stays valid as long as the menu does.
    PatternGridMenu(PatternEditorGridControl& g, const XjStringList& texts) : GOContextualMenu(nullptr, texts), grid(g)
    {
    }
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        // The menu reports its own choice with itself as the control; a report from another
        // control goes on to the base class.
        if (control == this)
            grid.menuChosen(getSelectedIndex(), getClickPoint());
        else
            GOContextualMenu::valueChanged(context, control);
    }

private:
    PatternEditorGridControl& grid;
};

// The whole-pixel step width is the base of all horizontal conversions. With a width of 650 it is
// 20, so the 32 steps cover 640 pixels and the rest lies beyond the last step; the lower limit of
// 1 keeps stepAt from dividing by zero.
PatternEditorGridControl::PatternEditorGridControl(int x, int y, int width, int height, CControlListener* page,
                                                   PatternEditorCallbackAPI* patternCallback, int top)
    : CControl(CRect(x, y, x + width, y + height), page, -1), callback(patternCallback),
      stepWidth(std::max(1, width / kSteps))
{
    // The grid starts without even an end marker; addEvent brings one along with the first event.
    pattern.steps.clear();
    setTopPitch(top);
    canvas = new GOCanvas(CRect(x, y, x + width, y + height), nullptr, true, page, -1);
    XjStringList texts;
    for (const char* text : kMenuTexts) texts.add(text);
    menu = std::make_unique<PatternGridMenu>(*this, texts);
    setContextualMenuKind(kGridMenuKind);
    attachContextualMenu(menu.get(), this);
}

PatternEditorGridControl::~PatternEditorGridControl()
{
    // The menu is a member and is freed before the CControl base is destroyed, so it is detached
    // while it still exists.
    setContextualMenu(nullptr);
    canvas->forget();
}

// Old history, selection and pressed event refer to the replaced pattern, so they are dropped with
// it. The callback is not told: the sequence comes from outside, and only edits made in the grid
// are handed over.
void PatternEditorGridControl::setPattern(const SliceSequence& sequence)
{
    pattern = sequence;
    history.clear();
    undoPosition = -1;
    captured = false;
    selection.clear();
    pressedEvent = -1;
    setDirty(true);
}

void PatternEditorGridControl::setTopPitch(int pitch)
{
    // The lower limit of 23 puts pitch 0 on the bottom row, as 23 - 23 = 0, so no row shows a
    // negative pitch.
    topPitch = std::clamp(pitch, kLowestTop, kHighestTop);
    setDirty(true);
}

//==============================================================================
double PatternEditorGridControl::stepAt(double x) const { return (x - getViewSize().left) / stepWidth; }

// Rounding down rather than towards zero matters above the grid: 5 pixels over the top edge gives
// row -1, which callers reject, where a plain cast would give row 0.
int PatternEditorGridControl::rowAt(double y) const
{
    return int(std::floor((y - getViewSize().top) / kRowHeight));
}

double PatternEditorGridControl::xOfStep(double s) const { return getViewSize().left + stepWidth * s; }

int PatternEditorGridControl::ticksPerStep() const
{
    // A part editor answering 0 or less would make every position a division by zero.
    return std::max(1, callback != nullptr ? callback->getTicksPerStep() : 120);
}

int PatternEditorGridControl::tickOf(double s) const { return clampTicks(int64_t(double(ticksPerStep()) * s)); }

PatternEditorGridControl::Span PatternEditorGridControl::stepsOf(const SliceSequenceStep& e) const
{
    // The step length is held as a double so that the divisions keep fractions: at 120 ticks per
    // step, an event from 120 to 300 spans 1.0 to 2.5.
    const double d = ticksPerStep();
    return {e.begin / d, e.end / d};
}

// An event covers its start but not its end, so of two adjoining events only the later one is hit
// at their border. Among overlapping events the search runs on, and the last one found is also the
// one drawn on top, unless a selected event is met first and ends the search.
int PatternEditorGridControl::hitTest(double s, int r, bool* nearEnd) const
{
    const int pitch = topPitch - r;
    int found = -1;
    for (int i = 0; i < pattern.getStepCount() - 1; ++i)
    {
        const SliceSequenceStep& e = pattern.steps[size_t(i)];
        const Span span = stepsOf(e);
        if (e.sliceIndex != pitch || span.start > s || s >= span.end) continue;
        found = i;
        if (selection.isSelected(i)) break;
    }
    // The last 0.3 of a step counts as the end handle. An event spanning steps 3 to 4 is gripped
    // by its end from just past 3.7; further left, a drag changes its velocity.
    if (nearEnd != nullptr)
        *nearEnd = found >= 0 && s > stepsOf(pattern.steps[size_t(found)]).end - 0.3;
    return found;
}

//==============================================================================
void PatternEditorGridControl::addEvent(double s, int r)
{
    // The event fills the whole step that was hit: position 3.7 at 120 ticks per step gives ticks
    // 360 to 480.
    const int b = int(s);
    const int pitch = std::clamp(topPitch - r, 0, 127);
    SliceSequenceStep event(tickOf(b), tickOf(b + 1), pitch, 127, -1);
    // No slide: the arpeggiator bends into any step whose slide is 0 or more.
    event.slide = -1.0f;
    if (pattern.steps.empty())
    {
        pattern.append(event);
        SliceSequenceStep marker(kEndMarkerTick, 0, pitch, 127, -1);
        marker.slide = -1.0f;
        pattern.append(marker);
    }
    else
    {
        // Both the insertion and the sort stop before the end marker, which has to stay the last
        // element whatever its start tick is.
        pattern.steps.insert(pattern.steps.end() - 1, event);
        // Events that start and end together keep the order they had.
        std::stable_sort(pattern.steps.begin(), pattern.steps.end() - 1,
                         [](const SliceSequenceStep& a, const SliceSequenceStep& b)
                         { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    }
    std::printf("new EVENT with pitch = %d\n", pitch);
    // Sorting may have given events new indices, so the old selection could name the wrong ones
    // and is cleared.
    selection.clear();
    handOver();
    if (getListener() != nullptr) getListener()->valueChanged(nullptr, this);
}

void PatternEditorGridControl::handOver()
{
    if (callback != nullptr) callback->setPattern(handOverCopy(), 1, 1);
}

SliceSequence PatternEditorGridControl::handOverCopy() const
{
    // Only the copy is shortened; the grid goes on drawing and editing the real lengths. At 120
    // ticks per step, events 0..240, 240..600 and 480..900 are handed over as 0..120, 240..360 and
    // 480..900. An event that does not end after its start is left alone.
    SliceSequence copy(pattern);
    const int count = copy.getStepCount();
    // Every event but the last plays one step; the end marker ends at 0.
    for (int i = 0; i < count - 2; ++i)
    {
        SliceSequenceStep& e = copy.steps[size_t(i)];
        if (e.end > e.begin) e.end = clampTicks(int64_t(e.begin) + ticksPerStep());
    }
    if (count > 0) copy.steps.back().end = 0;
    return copy;
}

// Must run before a change, since it stores the pattern as it stands. The undo position moves to
// the new entry, and clearing the capture flag makes the next undo save the current state first.
// Entries above an earlier undo position are kept, not cut off.
void PatternEditorGridControl::snapshot()
{
    history.push_back(std::make_unique<SliceSequence>(pattern));
    if (int(history.size()) > kMaxUndoDepth) history.erase(history.begin());
    undoPosition = int(history.size()) - 1;
    captured = false;
}

void PatternEditorGridControl::undo(bool)
{
    if (history.empty() || undoPosition < 0 || undoPosition >= int(history.size())) return;
    // The newest entry holds the state before the last change, so the current state exists nowhere
    // in the history yet. Example: with one entry A and the pattern now at B, the history becomes
    // A, B, the position is set to 0, A is restored and the position drops to -1. A further undo
    // then does nothing until a new snapshot is taken.
    if (undoPosition == int(history.size()) - 1 && !captured)
    {
        std::printf(" UNDO: about to capture current state to support REDO .... \n");
        // The entry to restore is the one below the capture, also when a full history dropped its oldest.
        snapshot();
        undoPosition = int(history.size()) - 2;
        captured = true;
    }
    if (undoPosition < 0) return;
    pattern = *history[size_t(undoPosition)];
    --undoPosition;
    handOver();
    // The restored pattern may have fewer events or a different order, so no index from before is
    // kept.
    selection.clear();
    pressedEvent = -1;
    setDirty(true);
}

// The caller has to deselect the event first: only selected indices above it are lowered, so its
// own index would stay and name the event that moves into its place. An index that is no event,
// the end marker's included, is ignored.
void PatternEditorGridControl::removeEvent(int index)
{
    if (!isEvent(index)) return;
    pattern.removeAt(index);
    // Indices above the removed event move down with their events.
    for (int& i : selection.items())
        if (i > index) --i;
    if (pressedEvent == index)
        pressedEvent = -1;
    else if (pressedEvent > index)
        --pressedEvent;
}

void PatternEditorGridControl::duplicateSelected()
{
    if (selection.empty()) return;
    snapshot();
    std::vector<int>& entries = selection.items();
    // Each copy goes in right behind its original, and raising the indices from the original
    // upwards moves its entry onto the copy. With 2 and 5 selected, the first round inserts at 3
    // and leaves 3 and 6; the second inserts at 7 and leaves 3 and 7, both of them copies. The
    // loop counts entries instead of using iterators because it rewrites the values it walks over.
    // At pitch 127 a copy keeps its original's pitch.
    for (size_t k = 0; k < entries.size(); ++k)
    {
        const int a = entries[k];
        if (!isEvent(a)) continue;
        SliceSequenceStep copy = pattern.steps[size_t(a)];
        copy.sliceIndex = std::min(copy.sliceIndex + 1, 127);
        pattern.steps.insert(pattern.steps.begin() + a + 1, copy);
        for (int& i : entries)
            if (i >= a) ++i;
    }
    handOver();
    setDirty(true);
}

void PatternEditorGridControl::menuChosen(int entry, const CPoint& where)
{
    bool nearEnd = false;
    const double s = stepAt(where.x);
    const int r = rowAt(where.y);
    // A point outside the grid counts as a miss. The single delete then returns before taking a
    // snapshot, and selecting or deselecting -1 has no effect.
    const int hit = s >= 0 && s <= kSteps && r >= 0 && r < kRows ? hitTest(s, r, &nearEnd) : -1;
    switch (entry)
    {
    case kDeleteSingle:
        if (hit < 0) return;
        snapshot();
        selection.deselect(hit);
        removeEvent(hit);
        handOver();
        setDirty(true);
        return;
    case kDeleteSelected:
        if (selection.empty()) return;
        snapshot();
        // Going from the last event down keeps the indices still to be checked valid while
        // elements disappear. The selection needs no correction on the way, as it is cleared
        // afterwards.
        for (int i = pattern.getStepCount() - 2; i >= 0; --i)
            if (selection.isSelected(i))
            {
                std::printf("Deleteing one step %d of many\n", i);
                pattern.removeAt(i);
            }
        selection.clear();
        pressedEvent = -1;
        handOver();
        setDirty(true);
        return;
    case kSelectEvent: selection.select(hit); return;
    case kDeselectEvent: selection.deselect(hit); return;
    case kUndo: undo(false); return;
    case kDuplicateSelected: duplicateSelected(); return;
    default: return;
    }
}

//==============================================================================
CMouseEventResult PatternEditorGridControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    leftButton = (buttons & kLButton) != 0;
    selectMode = (buttons & (kControl | kAlt)) != 0;
    setCursor(selectMode ? kCursorCrosshair : kCursorDefault);
    pressPoint = currentPoint = lastPoint = where;
    const double s = stepAt(where.x);
    const int r = rowAt(where.y);
    if (s < 0 || s > kSteps || r < 0 || r >= kRows)
    {
        // Row -1 marks a press outside the grid: onMouseMoved then starts no drag for it, and
        // since no snapshot was taken the history does not grow.
        pressRow = -1;
        return kMouseEventHandled;
    }
    pressStep = currentStep = s;
    pressRow = currentRow = r;
    rowOffset = wholeStepOffset = tickOffset = 0;
    moved = false;
    dragSnapshotTaken = false;
    velocityAtPress = endAtPress = -1;
    bool nearEnd = false;
    pressedEvent = hitTest(s, r, &nearEnd);
    pressX = int(where.x);
    // Taken before any branch below edits the pattern, so it also covers painting: a whole stroke
    // of added events goes back with one undo.
    snapshot();
    if (!leftButton) return kMouseEventHandled;
    const bool shift = (buttons & kShift) != 0;
    if (selectMode)
    {
        if (pressedEvent < 0)
        {
            if (!shift) selection.clear();
            rubberBand = true;
        }
        else if (shift)
            selection.toggle(pressedEvent);
        else
        {
            // With the rubber band off, the following drag moves the selection. Pressing an event
            // that is already selected keeps the others selected, so a group can be moved
            // together.
            rubberBand = false;
            if (!selection.isSelected(pressedEvent))
            {
                selection.clear();
                selection.select(pressedEvent);
            }
        }
        // The copies are now the selection, so the drag that follows moves them and leaves the
        // originals in place. With nothing selected this does nothing.
        if ((buttons & kAlt) != 0) duplicateSelected();
    }
    else if (pressedEvent < 0)
    {
        // Drag mode 1 paints events along the pressed row, 2 moves an event's end and 0 changes
        // velocity. The mode stays fixed until the next press.
        dragMode = 1;
        selection.clear();
        addEvent(s, r);
        if (callback != nullptr) callback->patternEdited();
    }
    else
    {
        const SliceSequenceStep& e = pattern.steps[size_t(pressedEvent)];
        if (nearEnd)
        {
            dragMode = 2;
            endAtPress = e.end;
        }
        else
        {
            dragMode = 0;
            velocityAtPress = std::clamp(e.velocity, 0, 127);
        }
        shownVelocity = velocityAtPress;
        if (!shift) selection.clear();
        selection.select(pressedEvent);
    }
    setDirty(true);
    return kMouseEventHandled;
}

void PatternEditorGridControl::dragSelection(const CPoint& where, bool shift)
{
    if (rubberBand)
    {
        if (!shift) selection.clear();
        const int lowRow = std::min(pressRow, currentRow), highRow = std::max(pressRow, currentRow);
        const double lowStep = std::min(pressStep, currentStep), highStep = std::max(pressStep, currentStep);
        for (int i = 0; i < pattern.getStepCount() - 1; ++i)
        {
            const SliceSequenceStep& e = pattern.steps[size_t(i)];
            const int row = topPitch - e.sliceIndex;
            const Span span = stepsOf(e);
            // Touching the band is enough; an event need not lie inside it. Without Shift the
            // selection is rebuilt on each move, so events drop out again when the band shrinks.
            if (row >= lowRow && row <= highRow && span.end >= lowStep && span.start <= highStep) selection.select(i);
        }
        return;
    }
    const int d = ticksPerStep();
    const double m = (where.x - pressX) / stepWidth;
    // Starts stay on the grid: from its first step to the start of its last.
    const int64_t lastStart = int64_t(d) * (kSteps - 1);
    // Moves an event and keeps its length. The length has to be read before the start is
    // overwritten. At 120 ticks per step the start is held within 0 to 3720, while the end may
    // reach past the grid.
    auto moveStart = [&](SliceSequenceStep& e, int64_t start)
    {
        const int64_t length = std::max<int64_t>(0, int64_t(e.end) - e.begin);
        e.begin = clampTicks(std::clamp<int64_t>(start, 0, lastStart));
        e.end = clampTicks(int64_t(e.begin) + length);
    };
    if (shift)
    {
        const int t = int(std::clamp(d * m, -double(SliceSequence::kMaxTicks), double(SliceSequence::kMaxTicks)));
        // The tick distance is measured from the press, but the events have already been moved by
        // the earlier calls. Only the difference to the stored offset is applied; adding the full
        // distance each time would make the events run away from the pointer.
        for (int i : selection.items())
            if (isEvent(i))
                moveStart(pattern.steps[size_t(i)], int64_t(pattern.steps[size_t(i)].begin) + t - int64_t(tickOffset));
        tickOffset = t;
    }
    else
    {
        const int n = int(m);
        for (int i : selection.items())
            if (isEvent(i))
            {
                // Without Shift the events move by whole steps and snap to the nearest one. At 120
                // ticks per step, a start of 130 moved by one step gives 250, which rounds to step
                // 2, tick 240. An event off the grid snaps even when the step distance has not
                // changed.
                const double start = pattern.steps[size_t(i)].begin + double(n - wholeStepOffset) * d;
                moveStart(pattern.steps[size_t(i)], int64_t(std::floor(start / d + 0.5)) * int64_t(d));
            }
        wholeStepOffset = n;
    }
    // Rows count downwards and pitches upwards, so the row difference since the last call is
    // subtracted. Array order is left alone during the drag, so the selected indices keep naming
    // the same events.
    const int k = (currentRow - pressRow) - rowOffset;
    rowOffset += k;
    for (int i : selection.items())
        if (isEvent(i))
        {
            int& pitch = pattern.steps[size_t(i)].sliceIndex;
            pitch = std::clamp(pitch - k, 0, 127);
        }
    handOver();
}

void PatternEditorGridControl::dragPressedEvent(const CPoint& where, bool shift)
{
    const int d = ticksPerStep();
    // Whole-number division: 120 ticks over 20 pixels gives 6 ticks per pixel, and a step wider in
    // pixels than in ticks gives 0.
    const int ticksPerPixel = d / stepWidth;
    if (!dragSnapshotTaken)
    {
        dragSnapshotTaken = true;
        snapshot();
    }
    const int dy = int(pressPoint.y - where.y), dx = int(pressPoint.x - where.x);
    if (dragMode == 0 && velocityAtPress < 0)
        for (int i : selection.items())
            if (isEvent(i))
            {
                velocityAtPress = std::clamp(pattern.steps[size_t(i)].velocity, 0, 127);
                break;
            }
    for (int i : selection.items())
    {
        if (!isEvent(i)) continue;
        SliceSequenceStep& e = pattern.steps[size_t(i)];
        if (dragMode == 2)
        {
            // All selected events get the same target end, counted from the pressed event's end,
            // but each is limited by its own start. With 120 ticks per step and 6 per pixel, an
            // event 240..360 dragged 25 pixels right reaches 510 and is cut back to 480. Dragged
            // 10 pixels left it reaches 300, is cut to 240, and the minimum of a third of a step
            // makes it 280. Shift skips the cut to whole steps.
            int64_t end = std::max<int64_t>(int64_t(endAtPress) - int64_t(dx) * ticksPerPixel, int64_t(e.begin) + 10);
            if (!shift) end = end / d * d;
            if (end - e.begin < d / 3) end = e.begin + d / 3;
            e.end = clampTicks(end);
        }
        else
        {
            // Computed from the velocity at the press, not the current one, so repeated moves do
            // not add up: 64 dragged 10 pixels up is 74. All selected events end up with the same
            // velocity.
            e.velocity = std::clamp(velocityAtPress + dy, 0, 127);
            shownVelocity = e.velocity;
        }
    }
    handOver();
}

CMouseEventResult PatternEditorGridControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const bool shift = (buttons & kShift) != 0;
    if (leftButton)
    {
        currentPoint = where;
        currentStep = stepAt(where.x);
        currentRow = rowAt(where.y);
    }
    if (selectMode)
    {
        // The cross keeps clear of the edges, so that the pointer leaves the grid with the arrow.
        CRect inner(getViewSize());
        inner.inset(kCrossMargin, kCrossMargin);
        setCursor(inner.pointInside(where) ? kCursorCrosshair : kCursorDefault);
        if (!leftButton)
        {
            lastPoint = where;
            moved = true;
            return kMouseEventHandled;
        }
        if (pressRow >= 0) dragSelection(where, shift);
    }
    else if (leftButton && pressRow >= 0)
    {
        if (dragMode == 1)
        {
            if (currentStep >= 0 && currentStep < kSteps)
            {
                // Painting stays on the pressed row however far the pointer strays vertically. The
                // hit check keeps repeated moves within one step from stacking events there.
                const int there = hitTest(currentStep, pressRow);
                if (there < 0)
                {
                    addEvent(currentStep, pressRow);
                    if (callback != nullptr) callback->patternEdited();
                }
                else if (shift)
                    selection.select(there);
            }
        }
        else if (isEvent(pressedEvent))
            dragPressedEvent(where, shift);
    }
    setDirty(true);
    moved = true;
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult PatternEditorGridControl::onMouseUp(CPoint&, const CButtonState&)
{
    // The rubber band is the resting state; only a press on an event in select mode turns it off.
    // Select mode itself outlasts the release, so moves without a button go on updating the cursor
    // until the next press.
    rubberBand = true;
    shownVelocity = -1;
    leftButton = false;
    setCursor(kCursorDefault);
    pressRow = -1;
    setDirty(true);
    return kMouseEventHandled;
}

bool PatternEditorGridControl::onWheel(const CPoint&, float distance, const CButtonState& buttons)
{
    storeWheelEvent(distance, buttons);
    // The canvas is passed as the sender so that the listener can tell a wheel turn from an added
    // event, which is reported with the grid itself.
    if (getListener() != nullptr) getListener()->valueChanged(nullptr, canvas);
    return true;
}

bool PatternEditorGridControl::onDrop(CDragContainer*, const CPoint&) { return false; }

//==============================================================================
void PatternEditorGridControl::draw(CDrawContext* context)
{
    const CRect& r = getViewSize();
    context->setFrameColor(CColor(0, 0, 0, 255));
    for (int i = 0; i <= kSteps; ++i)
    {
        const double x = r.left + stepWidth * i;
        context->setLineWidth(i % 4 == 0 ? 3 : 1);
        context->drawLine(CPoint(x, r.top), CPoint(x, r.bottom));
    }
    context->setLineWidth(1);
    for (int i = 0; i < pattern.getStepCount() - 1; ++i)
    {
        const SliceSequenceStep& e = pattern.steps[size_t(i)];
        const int p = e.sliceIndex;
        // Events outside the 24 visible rows are skipped: with a top pitch of 70, pitches 47 to 70
        // are drawn.
        if (p <= topPitch - kRows || p > topPitch) continue;
        const int row = topPitch - p;
        const Span span = stepsOf(e);
        const CRect bar(r.left + stepWidth * span.start + 1, r.top + kRowHeight * row - 1,
                        r.left + stepWidth * span.end + 1, r.top + kRowHeight * (row + 1) - 1);
        CColor fill(94, 182, 255, 255);
        // Selected events are normally red; they turn yellow while a press on an event in select
        // mode has the rubber band switched off.
        if (selection.isSelected(i)) fill = rubberBand ? CColor(255, 0, 0, 255) : CColor(255, 255, 0, 255);
        // Velocities beyond 0..127 (marks of the arpeggiator page) draw as their nearest limit.
        const int v = std::clamp(e.velocity, 0, 127);
        // Scales each colour channel by velocity: at 64, the fill 94, 182, 255 becomes 47, 91,
        // 128, and at 0 it is black.
        fill.red = uint8_t(fill.red * v / 127);
        fill.green = uint8_t(fill.green * v / 127);
        fill.blue = uint8_t(fill.blue * v / 127);
        context->setFillColor(fill);
        context->fillRect(bar);
        context->drawRect(bar);
    }
    if (shownVelocity >= 0 && pressRow >= 0)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", shownVelocity);
        // The number stays in the cell that was pressed, not under the pointer, because a velocity
        // drag moves vertically away from it.
        const double x = r.left + stepWidth * int(pressStep);
        context->setFontColor(CColor(255, 255, 0, 255));
        context->drawString(text, CRect(x, r.top + kRowHeight * pressRow, x + stepWidth,
                                        r.top + kRowHeight * (pressRow + 1)));
    }
    if (selectMode && leftButton && rubberBand)
    {
        context->setFrameColor(CColor(0, 0, 255, 255));
        context->setLineWidth(3);
        context->drawRect(CRect(std::min(pressPoint.x, currentPoint.x), std::min(pressPoint.y, currentPoint.y),
                                std::max(pressPoint.x, currentPoint.x), std::max(pressPoint.y, currentPoint.y)));
        context->setLineWidth(1);
    }
    setDirty(false);
}
