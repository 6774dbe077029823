#pragma once

#include "content/groove/ArpPattern.h"
#include "gui/panes/arp/PatternEditorCallbackAPI.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/core/GOPane.h"

#include <array>
#include <memory>

class CBitmap;
class GOContextualMenu;
class GOKnob;
class GOOnOffButton;
class GOPopupMenu;
class GOScrollWithArrows;
class GOTextDisplay;
class PatternEditorGridControl;
class SliceSequence;
class SynthEngine;
class XjEngine;

/** The arpeggiator's pattern as the pattern grid holds it: its steps, then an end marker at the span's end. */
void sequenceOfArpPattern(const ArpPattern& pattern, int64_t lengthTicks, SliceSequence& out);
/** The pattern a grid sequence plays: every element but the end marker, sorted by start (ties keep their order). */
ArpPattern arpPatternOfSequence(const SliceSequence& sequence, int ticksPerQuarter);

/**
    The part editor's side of the pattern editor: auditions a pitch in the part,
    answers the arpeggiator's step length in ticks and installs edited patterns
    as the arpeggiator's user pattern (between audio blocks).
*/
class PartPatternCallback : public PatternEditorCallbackAPI
{
public:
    /** part: the part engine (not owned, may be null: then nothing is done). */
    explicit PartPatternCallback(SynthEngine* part) : synth(part) {}
    void auditionNote(int pitch) override;
    int getTicksPerStep() override;
    void setPattern(const SliceSequence& sequence, int reference, int lock) override;

private:
    SynthEngine* synth;
};

/**
    The "Pattern" page of a part editor: the arpeggiator's user pattern as a
    piano roll (PatternEditorGridControl) of 24 pitch rows and 32 steps, row
    labels that audition their pitch, a scroll bar for the pitch range, a
    draggable marker for the pattern length and the arpeggiator's phase, clock,
    gate and on/off controls. The pattern is read from the arpeggiator when a
    patch loads or the pattern, gate or clock changes elsewhere; every edit is
    handed back through the callback at once. Controls without a parameter
    carry negative tags. The page owns its controls.
*/
class PatternEditorPane : public GOPane, public DraggableControlCallbackHandler
{
public:
    static constexpr int kRows = 24;
    static constexpr int kGridLeft = 180;
    static constexpr int kGridHeight = 264;
    static constexpr int kInitialTop = 70;
    /** The part-local ids the page follows or edits. */
    static constexpr int kLoadSignalA = 1, kLoadSignalB = 2;

    /**
        (x, y): the page's origin; width and height as the part editor gives them (602 x 310); engine: the
        part engine (not owned); callback: not owned; null makes the page use its own PartPatternCallback.
    */
    PatternEditorPane(int x, int y, GOControlListener* parent, int partBase, int width, int height, XjEngine* engine,
                      PatternEditorCallbackAPI* callback);
    ~PatternEditorPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    void controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice) override;
    int draggableControlEvent(bool released, GODraggableControl* control, int itemId, int x, int y,
                              CView* viewUnderPointer, int pressX, int pressY) override;
    /** Keys are not passed to the page's controls. */
    int32_t onKeyDown(VstKeyCode& key) override;

    /** Reads the arpeggiator's pattern (lengths scaled by the gate) into the grid; false without one. */
    bool reloadPattern();
    /** Sets the top pitch (kept within 23..127) and the scroll bar with it. */
    void scrollTo(int topPitch);
    /** The step count (1..32) a marker left edge at window x gives. */
    int spanAtMarkerX(double x) const;

    PatternEditorGridControl* getGrid() const { return grid; }
    GOScrollWithArrows* getScrollBar() const { return scrollBar; }
    GODraggableControl* getLengthMarker() const { return marker; }
    GOTextDisplay* getRowLabel(int r) const;
    int getSelectedRow() const { return selectedRow; }
    GOPopupMenu* getPhaseMenu() const { return phaseMenu; }
    GOPopupMenu* getClockMenu() const { return clockMenu; }
    GOKnob* getLengthKnob() const { return lengthKnob; }
    GOOnOffButton* getOnOffButton() const { return onOff; }
    PatternEditorCallbackAPI* getCallback() const { return callback; }

private:
    void selectRow(int r);
    void placeMarker(int span);
    void sendChange(int tag, float value);

    int originX, originY, partBase;
    XjEngine* engine;
    SynthEngine* synth;
    std::unique_ptr<PatternEditorCallbackAPI> ownCallback;
    PatternEditorCallbackAPI* callback;
    PatternEditorGridControl* grid = nullptr;
    GOTextDisplay* background = nullptr;
    std::array<GOTextDisplay*, kRows> rowLabels{};
    std::array<GOOnOffButton*, kRows> rowLamps{};
    std::unique_ptr<GOContextualMenu> rowMenu;
    GODraggableControl* marker = nullptr;
    GOScrollWithArrows* scrollBar = nullptr;
    GOPopupMenu* phaseMenu = nullptr;
    GOPopupMenu* clockMenu = nullptr;
    GOKnob* lengthKnob = nullptr;
    GOOnOffButton* onOff = nullptr;
    CBitmap* lamp = nullptr;
    int selectedRow = 0;
};
