#pragma once

#include <cstdint>

class Osc;

/** The list link through which a part chains its sounding voices. */
class Link
{
public:
    Link* next = nullptr;
    Link* previous = nullptr;
};

/** Where a voice gives back the oscillators it borrowed (the part's oscillator pool). */
class OscGiveBack
{
public:
    virtual ~OscGiveBack() = default;
    virtual void giveBack(Osc* osc) = 0;
};

/**
    The base of a voice: the list link, the layers' oscillator pointers, the start
    delay, note-off and fade state. NoteWithFilters adds everything that sounds.
*/
class Note : public Link
{
public:
    static constexpr int kLayers = 4;

    Note() = default;
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;
    virtual ~Note() = default;

    /** Stops every layer oscillator and, unless the voice owns them, gives them back to the pool. */
    virtual void releaseOscillators();
    /** Layer flags, oscillators, fade and identity back to their idle values. */
    virtual void reset();
    /** The first call stores the offset and marks the note-off pending. */
    virtual void noteOff(int frameOffset);
    virtual int getNoteId() { return triggerKey; }

    /** The pool's start: key, delay, layer count (at most 4) and the layers' oscillators. */
    void start(const int enabled[kLayers], int keyIn, int count, Osc* const oscs[kLayers], int delay,
               OscGiveBack* givePool, Osc* const extras[kLayers]);
    /** 0 frames: forced release (1, or 0 when already forced); above 0: a fade over that many frames
        (1, or 0 while a fade runs). */
    int kill(int frames);
    int getKey() const { return key; }

    // First, in the line of the list link: the owner's walk over its sounding notes reads these every
    // pass, and with the link they come in one memory access.
    /** The owner's bookkeeping (its note id, released flag, age and fade-out flags); the owner sets and
        reads them, the voice does not. A derived owner's own fields would sit after the whole voice. */
    int32_t noteId = 0;
    int32_t released = 0;
    int32_t age = 0;
    int32_t fadeOutRequested = 0;
    int32_t previousFadeOut = 0;
    int32_t sustainHeld = 0;
    int32_t key = 0;
    /** The key of the note-on; 128 and above for voices not played from a key. */
    int32_t triggerKey = 0;
    int32_t forcedRelease = 0;
    /** Frames until the voice starts; negative once started. */
    int32_t startDelay = -1;
    int32_t noteOffFrames = 0;
    int32_t noteOffPending = 0;
    int32_t layerActive[kLayers] = {};
    Osc* layerOsc[kLayers] = {};
    int32_t layerCount = 0;
    int32_t layerKind[kLayers] = {};
    float pitchFactor = 1.0f;
    Osc* fmModulator[kLayers] = {};
    int32_t ownsOscillators = 0;
    OscGiveBack* pool = nullptr;
    Osc* pooledExtra[kLayers] = {};
    /** Above 0: frames of the running fade; -1: the fade has finished; 0: none. */
    int32_t fadeFrames = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    int32_t velocity = 0;
};
