#pragma once

#include "dsp/GainRampState.h"

#include <atomic>
#include <cstdint>

class SampleFileSpigot;

/**
    One voice's reader over a shared SampleFileSpigot: resamples the spigot's data to the
    note's pitch and the output rate with 4-point cubic interpolation, loops or stops at the
    loop points, fades in after a start offset, applies the spigot's level and mixes into
    the voice's blocks with ramped gains.

    A reader belongs to one audio thread, which attaches, restarts, renders and detaches it.
    Closing the spigot may cut the reader off at any time; it then has no spigot. Destroy it
    outside the audio thread (the destructor waits for the spigot's mutex).
*/
class SampleFileSpigotClone
{
public:
    static constexpr int kBlockFrames = 128;

    SampleFileSpigotClone();
    /** Detaches, waiting for the spigot's mutex if needed. */
    virtual ~SampleFileSpigotClone();
    SampleFileSpigotClone(const SampleFileSpigotClone&) = delete;
    SampleFileSpigotClone& operator=(const SampleFileSpigotClone&) = delete;

    /** Blocks for sample-by-sample reading (renderOwnBlock). */
    float* const privateLeft;
    float* const privateRight;
    /** Next frame to hand out of the private blocks; 128 when they are used up. */
    int32_t privateIndex = kBlockFrames;

    /** Read position in frames of the sample, and frames of the sample per output frame. */
    double position = 0.0;
    double increment = 0.0;
    float incrementPerHz = 0.0f;
    int32_t fadeCounter = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float outputRate = 44100.0f;
    GainRampState gainRamp;
    /** Plays the spigot's reversed copy. */
    int32_t reverse = 0;
    /** The loop in frames of the data played; equal values: a one-shot ending at that frame. */
    uint32_t loopEnd = 0;
    uint32_t loopStart = 0;

    /** The attached spigot, or null. */
    SampleFileSpigot* getSpigot() const { return spigot.load(std::memory_order_acquire); }

    /** Attaches to the spigot for a note; 1 on success, 0 when the spigot is null, not open
        or busy, or the reader could not leave its previous spigot. */
    int attach(SampleFileSpigot* spigot, float noteFrequency, float outputRate, int reverse);
    /** Leaves the spigot; when its mutex is busy the reader stays attached. */
    void detach();

    /** Sets the read position to startFraction (0..1) of the playable length and the fade-in
        (kind 0 none, 1 over half the ramp, 2 over the whole ramp). The playable length is cut
        to the spigot's start limit unless `unlimited` or the data is reversed. */
    virtual void restart(float startFraction, int fadeKind, int unlimited);

    /**
        Renders min(frames, 128) frames into (accumulate: adds to) outLeft and outRight with
        linear gains. frequencyList, when active, gives the note frequency per frame. Returns
        1 when the reader has nothing more to play (the output is then cleared unless
        accumulating), else 0; without a spigot 0 and the output untouched.
    */
    int render(float* outLeft, float* outRight, int frames, int frequencyListActive,
               const float* frequencyList, int accumulate, float gainLeft, float gainRight);

    /** Renders the next 128 frames into the private blocks at gain 1. */
    int renderOwnBlock();

    /** position / loopEnd; 0 when loopEnd is 0. */
    virtual float playFraction();

private:
    std::atomic<SampleFileSpigot*> spigot{nullptr};
    /** The spigot's reader list (guarded by the spigot's mutex). */
    SampleFileSpigotClone* listPrev = nullptr;
    SampleFileSpigotClone* listNext = nullptr;
    float privateBlocks[2][kBlockFrames] = {};

    /** Increment for a note frequency (clamped to 10..20000 Hz); 1 for unpitched data. */
    double incrementFor(float frequency, bool pitched) const;
    /** Leaves the spigot; false when its mutex was busy. */
    bool leave(bool wait);

    friend class SampleFileSpigot;
};
