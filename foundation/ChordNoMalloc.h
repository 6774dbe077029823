#pragma once

#include "foundation/XjArray.h"

#include <cstdint>

class ArchiveElement;

/** One note of a note list (12 bytes). */
struct NoteEntry
{
    int32_t pitch;
    int32_t velocity;
    /** The octave copy number after expandOctaves; otherwise the owner's. */
    int32_t extra;
};

/** A pitch and velocity pair (8 bytes). */
struct PitchVelocityPair
{
    int32_t pitch;
    int32_t velocity;
};

/** A list of up to 14 notes over inline storage: it never allocates. */
class Chord_NoMalloc : public XjArray
{
public:
    static constexpr int kCapacity = 14;

    Chord_NoMalloc();
    Chord_NoMalloc(const Chord_NoMalloc& other);
    Chord_NoMalloc& operator=(const Chord_NoMalloc& other);
    ~Chord_NoMalloc() override;

    /** Entry i, or null outside 0 to count - 1. */
    virtual NoteEntry* at(int i) const;

    /** Appends a note; false when the list is full. */
    bool add(int pitch, int velocity, int extra = 0);

protected:
    /** Points the array at other storage (for lists with larger inline storage). */
    void useStorage(NoteEntry* storage, int capacity);

private:
    NoteEntry inlineStorage[kCapacity] = {};
};

/** A list of up to 321 notes over inline storage. */
class PitchAndVelocityListNoMalloc : public Chord_NoMalloc
{
public:
    static constexpr int kCapacity = 321;

    PitchAndVelocityListNoMalloc();
    PitchAndVelocityListNoMalloc(const PitchAndVelocityListNoMalloc& other);
    PitchAndVelocityListNoMalloc& operator=(const PitchAndVelocityListNoMalloc& other);
    ~PitchAndVelocityListNoMalloc() override;

private:
    NoteEntry largeStorage[kCapacity] = {};
};

//==============================================================================
// Operations on lists of NoteEntry.

/** The extra field of entry i, 0 when there is none. */
int extraOf(const XjArray& list, int i);
void sortByPitch(XjArray& list);
void sortByPitchDescending(XjArray& list);
/** True when an entry lies within both inclusive ranges. */
bool containsInRange(const XjArray& list, int lowPitch, int highPitch, int lowVelocity, int highVelocity);
/** Moves entries by octaves past their predecessors, steps times (downward for negative steps). */
void invertChord(XjArray& list, int steps);
/** First, last, second, second-to-last and so on. */
void orderOutsideIn(XjArray& list);
/** Steps in thirds through the list: up 2, down 1 (or the mirror image downward). */
void orderThirds(XjArray& list, bool upward);
/** Adds octave copies (count > 1 octave by octave, count < -1 note by note); the extra of entry index. */
int expandOctaves(XjArray& list, int count, int index);

/** Writes (writing) or reads the PitchVelocityPair list as "PV" elements with "P" and "V". */
void archivePairs(XjArray& list, ArchiveElement& element, bool writing);
