#pragma once

#include "effects/zuzir/ZuzirSection.h"

/**
    The parametric equalizer kernel: up to four peaking sections whose bandwidth is set in
    octaves, run in slot order per channel. A kernel runs the slots of its mask only; a slot
    at exactly 0 dB is skipped and keeps its history.
*/
class CParametricEq
{
public:
    static constexpr int kSlots = 4;

    /** Runs the slots whose bit is set in slotMask; a rate of 0 reads as 44100. */
    CParametricEq (unsigned slotMask, int sampleRate);
    virtual ~CParametricEq() = default;

    /** Stores the band of slot k (at most 3) and designs it. */
    void setPeak (float dB, float frequency, float octaves, int slot);
    /** Designs every slot again for a new rate (0 reads as 44100); histories stay. */
    void setSampleRate (int sampleRate);
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);

private:
    void design (int slot);

    int fs = 44100;
    unsigned mask = 0;
    ZuzirEqSection slots[kSlots];
    double octaves[kSlots] = {};
};

/** Two bands, in slots 0 and 2. */
class CPEQ_2Band : public CParametricEq
{
public:
    explicit CPEQ_2Band (int sampleRate) : CParametricEq (0x5u, sampleRate) {}
};

/** Three bands, in slots 0, 1 and 2. */
class CPEQ_3Band : public CParametricEq
{
public:
    explicit CPEQ_3Band (int sampleRate) : CParametricEq (0x7u, sampleRate) {}
};
