#pragma once

#include "content/groove/ArpPattern.h"

#include <array>
#include <cstdint>
#include <vector>

/** One step of the arpeggiator page's grid. */
struct ArpStepRecord
{
    enum Kind
    {
        kEmpty = 0,
        kNoteStart = 1,
        kTie = 2
    };
    int kind = kEmpty;
    /** 1..127. */
    int velocity = 127;
    /** What the step plays: a transpose, slide, chord, hi-low, divider or strum code. */
    int modifier = 0;
    /** Where the note starts and ends within its first and last step, in steps. */
    float startFraction = 0.0f;
    float endFraction = 0.0f;
    /** Slide amount as a fraction of a step; negative: no slide. */
    float slide = -1.0f;
    float strum = 0.25f;

    bool operator==(const ArpStepRecord&) const = default;
};

/**
    The 32 steps of the arpeggiator page and what the page does to them: the
    conversion to and from the arpeggiator's pattern, the step clicks, the
    modifier menu choices, note lengths and the pattern commands. A note is a
    note start followed by its ties; it carries its whole length in its first
    step. Indexes from outside are checked: one out of range changes nothing.
*/
class ArpeggiatorSteps
{
public:
    static constexpr int kSteps = 32;
    /** Velocities of 3000 and more carry the marks of steps a span hid or cut. */
    static constexpr int kHiddenVelocity = 3000;
    /** Modifier menu entries: None, 49 transposes, 49 slides, 9 chords, 2 hi-low, 9 dividers, 10 strums. */
    static constexpr int kModifierEntries = 129;

    ArpeggiatorSteps() = default;

    /** Every record back to an empty step at velocity 127. */
    void reset();
    /** Every step a note start at velocity: what the arpeggiator plays before it was given a pattern. */
    void resetToPlain(int velocity);

    const ArpStepRecord& at(int i) const;
    ArpStepRecord& at(int i);
    static bool isValidIndex(int i) { return i >= 0 && i < kSteps; }

    //==============================================================================
    /**
        The pattern of the grid in steps of ticksPerStep ticks: one step per
        record; a note start sounds over its ties, other steps are rests at their
        place. The arpeggiator plays the steps inside its span and cuts a note at
        the span's end.
    */
    ArpPattern buildPattern(int64_t ticksPerStep, int ticksPerQuarter) const;
    /**
        Reads a pattern into the grid, step by step in index order. Every index
        and extent from the pattern is bounds-checked: steps past the 32nd,
        positions outside the grid and lengths past its end are dropped or cut.
    */
    void loadPattern(const ArpPattern& pattern, int64_t ticksPerStep);
    /** A velocity without the hidden and cut marks, 1..127. */
    static int normaliseStepVelocity(int velocity);

    //==============================================================================
    /** The note start of the note that holds step i (walking back over ties); -1 when there is none. */
    int noteStartOf(int i) const;
    /** The last step of the note that starts at i (its last tie), i itself without ties. */
    int noteEndOf(int i) const;
    /**
        A click on step i's button: a double click after a non-empty step makes a
        tie; otherwise a non-empty step is emptied (a tie after it becomes a note
        start) and an empty one becomes a note start.
    */
    void clickStep(int i, bool doubleClick);
    /** A press on the grid at step i: the note there takes velocity, an empty step becomes a note start. */
    void pressGrid(int i, int velocity);
    /**
        Sets the end of the note starting at l to endTicks (from the grid's start),
        its length being divided by gate (0.01..1); with relay the note's ties
        are laid again. Velocity of the note's steps becomes velocity (when >= 1).
    */
    void applyNoteEnd(int l, double endTicks, int64_t ticksPerStep, float gate, bool relay, int velocity);
    /** Modifier menu entry of step i (see kModifierEntries); an entry out of range changes nothing. */
    void chooseModifier(int i, int entry);
    /** The modifier menu entry that shows step i's modifier. */
    int modifierEntryOf(int i) const;

    //==============================================================================
    // Pattern commands over a span (1..32); the span may grow to twice itself.
    void duplicateRange(int& span);
    void duplicateMirror(int& span);
    void rotate(int span, bool left);
    void reverseOrder(int span);
    /** False (steps unchanged) when no order was found in 100 attempts. */
    bool shuffleOrder(int span);
    void clearModifiers();
    /** Step indexes from the last to the first, a note moved with its ties as one block in forward order. */
    std::vector<int> collectReversed(int span) const;

private:
    std::array<ArpStepRecord, kSteps> steps{};
};
