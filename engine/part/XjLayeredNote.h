#pragma once

#include "engine/part/Pool.h"
#include "engine/voice/NoteWithFilters.h"

/**
    The part's voice: a NoteWithFilters that the part's note pool lends out, with the
    part's bookkeeping (note id, released and stolen flags, age, mode) and a one-block
    fade-out request used when a legato note hands its key over.
*/
class XjLayeredNote : public NoteWithFilters, public PoolableNote
{
public:
    explicit XjLayeredNote(int number) : NoteWithFilters(number) {}

    using NoteWithFilters::reset;
    // PoolableNote
    void reset(int index, int count) override;
    void releaseOscillators() override { NoteWithFilters::releaseOscillators(); }

    /** A normal note records the frame and its released flag, once; loop and flourish notes are stolen. */
    void noteOff(int frameOffset) override;
    int getNoteId() override { return noteId; }
    /** Silence after a fade-out block; otherwise the voice's render, ramped to 0 when a fade-out was requested. */
    int render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
               float* previousLevels) override;

    void requestFadeOut() { fadeOutRequested = 1; }
    int isFadeOutRequested() const { return fadeOutRequested; }
    /** Stealing: forced release at once; marked stolen. */
    void steal();

    int32_t noteId = 0;
    int32_t released = 0;
    int32_t releaseFrame = 0;
    int32_t stolen = 0;
    /** 0 normal, 1 sliced loop, 2 flourish. */
    int32_t mode = 0;
    int32_t age = 0;
    int32_t startsPhrase = 0;
    int32_t fadeOutRequested = 0;
    int32_t previousFadeOut = 0;
    /** Random seed of a flourish note's steps. */
    int32_t flourishSeed = 0;
};
