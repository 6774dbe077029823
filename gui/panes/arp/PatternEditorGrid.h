#pragma once

#include "content/groove/SliceSequence.h"
#include "platform/gui/CControl.h"

#include <memory>
#include <vector>

class GOCanvas;
class GOContextualMenu;
class PatternEditorCallbackAPI;

/** The selected events of the pattern grid: indices without repeats, never negative. */
class EventList
{
public:
    void select(int index);
    void deselect(int index);
    bool isSelected(int index) const;
    void toggle(int index) { isSelected(index) ? deselect(index) : select(index); }
    void clear() { indices.clear(); }
    bool empty() const { return indices.empty(); }
    int size() const { return int(indices.size()); }
    std::vector<int>& items() { return indices; }
    const std::vector<int>& items() const { return indices; }

private:
    std::vector<int> indices;
};

/**
    The note grid of the pattern editor: 32 steps across, 24 pitch rows of 11
    pixels down, the pattern's events drawn as bars whose brightness follows
    their velocity. A click adds an event, a drag along a row paints events, a
    vertical drag sets the velocity, a drag at an event's end its length;
    with Control (or Alt, which duplicates first) events are selected with a
    rubber band and moved, under a cross cursor. Every change is handed to the
    callback at once.

    The pattern is a SliceSequence whose last element is its end marker; an
    event's slice index is its pitch. Snapshots for undo are taken on every
    press, delete and duplicate; at most kMaxUndoDepth are kept (the oldest go).
    The grid's tag is -1: its change reports name no engine parameter.
*/
class PatternEditorGridControl : public CControl
{
public:
    static constexpr int kSteps = 32;
    static constexpr int kRows = 24;
    static constexpr int kRowHeight = 11;
    static constexpr int kLowestTop = 23;
    static constexpr int kHighestTop = 127;
    /** The most snapshots the undo history holds. */
    static constexpr int kMaxUndoDepth = 64;
    /** In select mode the cross shows over the grid but for a band this wide along its edges. */
    static constexpr int kCrossMargin = 20;
    /** The start tick of the end marker a first event brings. */
    static constexpr int kEndMarkerTick = 999;
    /** The right-click menu's entries. */
    enum MenuEntry
    {
        kDeleteSingle = 0,
        kDeleteSelected,
        kSelectEvent,
        kDeselectEvent,
        kUndo,
        kDuplicateSelected,
        kMenuEntryCount
    };
    static const char* const kMenuTexts[kMenuEntryCount];

    /** listener: the page; callback: the part editor's side (not owned, may be null). */
    PatternEditorGridControl(int x, int y, int width, int height, CControlListener* listener,
                             PatternEditorCallbackAPI* callback, int topPitch);
    ~PatternEditorGridControl() override;

    /** Copies the sequence in and empties the undo history. */
    void setPattern(const SliceSequence& sequence);
    const SliceSequence& getPattern() const { return pattern; }
    /** Appends a copy of the pattern to the history. */
    void snapshot();
    /** Steps back one snapshot (the first undo after changes keeps the current state for later). */
    void undo(bool redo = false);
    int getHistorySize() const { return int(history.size()); }
    int getUndoPosition() const { return undoPosition; }

    /** The top pitch, clamped to 23..127. */
    void setTopPitch(int pitch);
    int getTopPitch() const { return topPitch; }
    EventList& getSelection() { return selection; }
    /** The velocity shown while dragging, -1 when none. */
    int getShownVelocity() const { return shownVelocity; }

    //==============================================================================
    /** Step position (float) of a window x and row of a window y. */
    double stepAt(double x) const;
    int rowAt(double y) const;
    /** The window x of step position s. */
    double xOfStep(double s) const;
    int getStepWidth() const { return stepWidth; }
    /** Ticks of one step from the callback, at least 1. */
    int ticksPerStep() const;
    /** The event under (s, r): the first selected one, else the last found; -1 when none. */
    int hitTest(double s, int r, bool* nearEnd = nullptr) const;
    using CControl::hitTest;
    /** Whether index names an event (not the end marker). */
    bool isEvent(int index) const { return index >= 0 && index < pattern.getStepCount() - 1; }
    /** A right-click menu choice at a window point. */
    void menuChosen(int entry, const CPoint& where);
    /** Copies the selected events one semitone higher; the copies become the selection. */
    void duplicateSelected();

    //==============================================================================
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Files dropped on the grid are refused. */
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    /** The control that wheel turns are reported with. */
    GOCanvas* getWheelCanvas() const { return canvas; }
    GOContextualMenu* getMenu() const { return menu.get(); }
    /** The pattern as it is handed to the callback: every event but the last one step long. */
    SliceSequence handOverCopy() const;

private:
    struct Span
    {
        double start, end;
    };
    Span stepsOf(const SliceSequenceStep& event) const;
    int tickOf(double s) const;
    void addEvent(double s, int r);
    void handOver();
    void removeEvent(int index);
    void dragSelection(const CPoint& where, bool shift);
    void dragPressedEvent(const CPoint& where, bool shift);

    PatternEditorCallbackAPI* callback;
    GOCanvas* canvas = nullptr;
    std::unique_ptr<GOContextualMenu> menu;
    int stepWidth = 1;
    int topPitch = 70;
    SliceSequence pattern;
    EventList selection;
    std::vector<std::unique_ptr<SliceSequence>> history;
    int undoPosition = -1;
    bool captured = false;

    // Gesture state
    CPoint pressPoint, currentPoint, lastPoint;
    double pressStep = 0.0, currentStep = 0.0;
    int pressRow = -1, currentRow = -1;
    int pressedEvent = -1;
    int dragMode = 0;
    bool selectMode = false;
    bool rubberBand = true;
    bool leftButton = false;
    bool moved = false;
    bool dragSnapshotTaken = false;
    int velocityAtPress = -1;
    int endAtPress = -1;
    int shownVelocity = -1;
    int rowOffset = 0, wholeStepOffset = 0, tickOffset = 0;
    int pressX = 0;
};
