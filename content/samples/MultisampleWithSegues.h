#pragma once

#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "foundation/XjArray.h"

#include <cstdint>

class InstrumentMultisample;
class SampleFileSpigot;
class SoundFont;

/**
    A layer's soundsource holder: the main, release and legato multisamples (the
    segue slots), a key range that limits the layer, and optionally a SoundFont that
    replaces the multisamples. The part asks it at every note start which samples
    to play. It never owns what it points to and takes no lock: it runs on the audio
    thread when notes start.
*/
class MultisampleWithSegues
{
public:
    static constexpr int kSlots = 3;
    /** Slots: the main soundsource, the release soundsource, the legato soundsource. */
    static constexpr int kMainSlot = 0;
    static constexpr int kReleaseSlot = 1;
    static constexpr int kLegatoSlot = 2;

    MultisampleWithSegues() = default;
    virtual ~MultisampleWithSegues() = default;
    MultisampleWithSegues(const MultisampleWithSegues&) = delete;
    MultisampleWithSegues& operator=(const MultisampleWithSegues&) = delete;

    /** The slot's multisample; null for an empty slot or a slot outside 0..2. */
    InstrumentMultisample* getMultisample(int slot) const;
    /**
        Stores the multisample in the slot (outside 0..2: nothing); keyLow and keyHigh,
        when 0 or more, set the one key range of all slots.
    */
    void setMultisample(InstrumentMultisample* multisample, int slot, int keyLow, int keyHigh);
    void setSoundFont(SoundFont* font) { soundFont = font; }
    SoundFont* getSoundFont() const { return soundFont; }
    int getKeyLow() const { return keyLow; }
    int getKeyHigh() const { return keyHigh; }

    /**
        The zones of key and velocity in the slot's multisample (or the SoundFont's
        instrument): fills pairs (cleared first) with the chosen samples and answers
        null, or without pairs answers the stream of the first zone found. With
        limitToRange a key outside the key range finds nothing; a legato request
        (slot 2 with legatoFallback) that finds no sample asks the main slot instead.
        zoneCount, when given, receives the multisample's zone count.
    */
    virtual SampleFileSpigot* findZones(int key, int velocity, int instrument, int* zoneCount,
                                        PlayInfoCrossfadePairsPerLayer* pairs, int slot, bool legatoFallback,
                                        bool limitToRange, bool needReversed);

    /** The main slot's stream for key 60 at the last velocity, inside the key range; null when none. */
    virtual SampleFileSpigot* retrieveSpigot();
    /**
        Bytes of sample data (frames x channels x 4) of every waveform with a stream in
        the three slots, each waveform counted once per seen list (a temporary one when
        null): callers passing one list over several layers count shared waveforms once.
    */
    float memoryBytes(XjPointerArray* seen) const;

    int lastPitch(int slot) const { return slot >= 0 && slot < kSlots ? lastPitches[slot] : 64; }
    int lastVelocity() const { return lastRequestVelocity; }

protected:
    /** The multisample's zone search for one slot, this holder keeping its round-robin place; fills pairs. */
    virtual void collectZones(InstrumentMultisample& multisample, int key, int velocity,
                              PlayInfoCrossfadePairsPerLayer& pairs, bool nearestFallback, bool needReversed);

private:
    SoundFont* soundFont = nullptr;
    InstrumentMultisample* multisamples[kSlots] = {};
    int32_t nearestFallback = 1;
    int32_t lastRequestVelocity = 64;
    int32_t keyLow = 0;
    int32_t keyHigh = 127;
    int32_t lastPitches[kSlots] = {64, 64, 64};
    int32_t lastSlotVelocities[kSlots] = {64, 64, 64};
};
