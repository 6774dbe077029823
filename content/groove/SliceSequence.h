#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <memory>
#include <vector>

class ArchiveElement;

/** One step of a timed pattern: a slice (or note role) played from begin to end ticks. */
struct SliceSequenceStep
{
    int32_t begin = 0;
    /** End tick; -1 until known. */
    int32_t end = -1;
    /** Non-zero: the step continues into the next step of its channel. */
    int32_t merge = 0;
    int32_t velocity = 127;
    /** Loop channel to play; -1 = all channels together. */
    int32_t channel = -1;
    /** Slice of the loop; -1 marks the end marker. */
    int32_t sliceIndex = -1;
    /** Negative: absent. */
    float slide = 0.0f;
    float strumSpeed = 0.25f;

    SliceSequenceStep() = default;
    SliceSequenceStep(int32_t begin, int32_t end, int32_t sliceIndex, int32_t velocity, int32_t channel);

    /**
        Moves the step by shift ticks inside a loop of loopLength ticks, keeping its
        duration: at most one wrap; a start within 8 ticks of either loop edge goes to 0.
    */
    void shiftWrapped(int32_t shift, int32_t loopLength);
    /** Where a step that begins at begin starts after shiftWrapped, in 64-bit ticks. */
    static int64_t wrappedBegin(int64_t begin, int64_t shift, int64_t loopLength);

    /** The step of a "SLICESEQSTEP" element; "START" (seconds) stands in for a missing "BEGIN". */
    static SliceSequenceStep read(const ArchiveElement& element, float tempo, int ticksPerQuarter);
    void write(ArchiveElement& element) const;

    bool operator==(const SliceSequenceStep&) const = default;
};

/** A time-signature choice: meter id 0..14 and variant (0 = A). */
struct TimeSignatureChoice
{
    int meterId = 0;
    int variant = 0;
};

/**
    A timed pattern: steps sorted by begin (ties by end) and closed by an end
    marker whose begin is the pattern's length in ticks, with the tempo,
    resolution and time signature it was made in.
*/
class SliceSequence
{
public:
    /** Tempo 120, 4608 ticks per quarter, 4/4, one end marker after bars bars. */
    explicit SliceSequence(int bars = 1);
    SliceSequence(const SliceSequence&) = default;
    SliceSequence& operator=(const SliceSequence&) = default;
    virtual ~SliceSequence() = default;

    /**
        A sequence of count steps from the arrays (velocity 127 and channel -1 where
        an array is absent) closed by an end marker at begins[count]. Null for a
        resolution of 0 or less or a negative count.
    */
    static std::unique_ptr<SliceSequence> fromArrays(const int* begins, const int* ends, const int* sliceIndexes,
                                                     int count, int ticksPerQuarter, float tempo, int num, int denom,
                                                     const int* velocities = nullptr, const int* channels = nullptr);

    /**
        A pattern from the notes of a Standard MIDI File: note k begins at the k-th
        note-on and ends at the k-th note-off of the file (file order, not by key),
        plays slice key - 36 at its velocity, and the pattern takes the file's
        resolution, tempo and time signature. Steps are sorted and the end marker
        follows the last note's end. Null for a file that cannot be read, has no
        notes, a time-code division, or ticks or a signature beyond what a pattern
        document may hold.
    */
    static std::unique_ptr<SliceSequence> importMidiFile(const XjString& path);

    /** Removes every step and puts the end marker after bars bars of the time signature. */
    void reset(int bars);
    /** Steps and header of other; one bar when other is null. */
    void copyFrom(const SliceSequence* other);
    /** Appends other's steps after this pattern, rescaled to this resolution. */
    void concatenate(const SliceSequence& other);
    /**
        Lays other's steps over this pattern (offset ticks later), both at the finer
        resolution, the shorter pattern repeated to fill the longer one; the result
        is as long as the longer pattern.
    */
    void overlay(const SliceSequence& other, int32_t offset);
    /** Sorts by begin, then end; the end marker keeps its place unless included. */
    void sortSteps(bool includeEndMarker);
    /** Puts the end marker at the end of the step before it (end 0). */
    void endAtLastStep();
    /** Lengthens every step that stops short of the next onset up to one tick before it. */
    void extendToNextOnset();
    /** Removes steps that start within 20 ticks of the step before them, then endAtLastStep. */
    void removeCloseOnsets();

    //==============================================================================
    /**
        Reads a "SLICESEQ"-style element. A resolution of 0 or less reads as 480;
        steps are sorted; steps after the end marker are ignored. An element with
        no step at all, without an end marker, with a time signature outside 1..64,
        ticks outside 0..kMaxTicks or more steps than ticks is refused: false, and
        the sequence is one empty bar. With snapEnd the length is rounded up to a bar.
    */
    bool read(const ArchiveElement& element, bool snapEnd, float defaultTempo);
    /** The largest tick a read step may begin or end at, the finest resolution and the largest time
        signature value a document may have; beyond them the document is refused. */
    static constexpr int32_t kMaxTicks = 1 << 28;
    static constexpr int kMaxTicksPerQuarter = 1 << 16;
    static constexpr int kMaxTimeSignatureValue = 64;
    /** The header attributes, the end of the start tag and one "SLICESEQSTEP" child per step. */
    void write(ArchiveElement& element) const;

    //==============================================================================
    SliceSequenceStep& append(const SliceSequenceStep& step);
    /** Inserts before index (clamped so that the end marker stays last); nothing for a negative index. */
    void insertBefore(const SliceSequenceStep& step, int index);
    void removeAt(int index);

    int getStepCount() const { return static_cast<int>(steps.size()); }
    /** The step at index, null outside the steps. */
    const SliceSequenceStep* getStep(int index) const;
    SliceSequenceStep* getStep(int index);
    /** The end marker's begin, in ticks; 0 when there are no steps. */
    int32_t getLengthInTicks() const;
    double getLengthInBeats() const;
    /** Seconds from the pattern's start to the step at tempo; 0 outside the steps. */
    double getStepTime(int index, double tempo) const;
    /** The step's start in output frames at tempo and sampleRate (getStepTime x sampleRate). */
    double getStepFrame(int index, double tempo, double sampleRate) const;
    /** The first step whose begin + 100 reaches position (beats); the end marker when none; 0 for a negative position. */
    int findStepAt(double position) const;
    /** The first and last index of the steps beginning in [from x tpq - 100, to x tpq - 100); 99999 and -1 when none. */
    void findStepsInRange(double from, double to, int& first, int& last) const;

    //==============================================================================
    /** Ticks in one bar of the sequence's own time signature (truncated). */
    int32_t getBarTicks() const;
    /** The meter id of the sequence's signature (0 when it has none) with its quarters per bar. */
    int getTimeSignatureId(double* quartersPerBar = nullptr) const;
    /**
        Re-lays the pattern bar by bar into another time signature from the recipe
        of the choice: 0 when re-laid; -2 without a choice; -1 for "Original" A;
        -4 for "Host" or an id without recipes (unchanged).
    */
    int applyTimeSignatureVariant(const TimeSignatureChoice* choice);
    /** Copies length beats of source from sourcePos into this pattern at targetPos (beats), making room. */
    void copySegment(const SliceSequence& source, double length, double sourcePos, double targetPos);

    bool operator==(const SliceSequence&) const = default;

    std::vector<SliceSequenceStep> steps;
    float tempo = 120.0f;
    float ticksPerQuarter = 4608.0f;
    int timeSigNum = 4;
    int timeSigDenom = 4;
};

//==============================================================================
/** "Original", "Host", or the signature ("%d/%d" or "%d-%d") with " A".. when variant >= 0. */
XjString timeSignatureLabel(int meterId, int variant, bool slash);
/** The parameter value of choice meterId x 20 + variant. */
float encodeTimeSignature(int meterId, int variant);
/** The choice stored in a parameter value, its variant limited to the meter's variant count. */
TimeSignatureChoice decodeTimeSignature(float value);
/** The signature of a meter id; false (4/4) for an id without one. */
bool timeSignatureOfId(int meterId, int& numerator, int& denominator);
/** The meter id of a signature (2..14), 0 for any other. */
int timeSignatureId(int numerator, int denominator);

/**
    The process-wide pool of spare sequences, so that re-laying a pattern does not
    build a new one each time. Taken and given back under its mutex.
*/
class SliceSeqPool
{
public:
    /** A spare sequence reset to one bar, or a new one (8192 ticks per quarter, an end marker at 0). */
    static std::unique_ptr<SliceSequence> acquire();
    /** Keeps the sequence for a later acquire. */
    static void release(std::unique_ptr<SliceSequence> sequence);
    /** Number of spare sequences held. */
    static int spareCount();
};
