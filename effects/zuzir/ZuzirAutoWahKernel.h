#pragma once

#include "effects/models/DspLfo.h"
#include "effects/zuzir/ZuzirSection.h"

#include <cstddef>
#include <vector>

/**
    The auto-wah kernel: a band pass swept between a low and a high frequency that the cutoff
    places, its coefficients read from a table of 4097 designs by the sweep position. The
    position comes from a raised-cosine LFO (free or tempo-locked) or from an envelope
    follower on the input.
*/
class CAutoWah
{
public:
    /** The parameter kinds of setParameter. */
    enum Kind
    {
        kSource = 0,
        kSync,
        kRate,
        kDepth,
        kMode,
        kCutoff,
        kQ,
        kThreshold,
        kAttack,
        kRelease,
        kDirection
    };
    /** Designs in the table; entry kTableTop holds the top of the sweep. */
    static constexpr int kTableTop = 4096;

    /** A rate of 0 reads as 44100; allocates the design table. */
    explicit CAutoWah (int sampleRate);

    /** Zeroes the filter histories; LFO phases and envelopes run on. */
    void clear();
    /** Maps v (kept within 0..1) to the native value of kind k. */
    void setParameter (int k, float v);
    /** The native value of kind k (times scaled by 0.01, the threshold negated). */
    float getParameter (int k) const;
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);
    /** The host tempo in beats per second, for the synced LFO. */
    void setTempo (float beatsPerSecond);
    /** A new rate (0 reads as 44100): the table, the envelope times and the LFO follow. */
    void setSampleRate (int rate);
    /** The sweep position of a channel, 0..1. */
    float getSweep (int channel) const { return sweep[channel]; }
    /** The design at table entry k (0..kTableTop). */
    const ZuzirCoefficients& design (int k) const { return table[std::size_t (k)]; }

private:
    void buildTable();
    void updateLfo();
    double timeCoefficient (float ms) const;

    int fs = 44100;
    float sourceFlag = 0.0f;
    float syncFlag = 0.0f;
    float lfoRate = 0.0f;
    float rateValue = 0.0f;
    float depth = 0.0f;
    float mode = 0.0f;
    float cutoff = 0.0f;
    float q = 0.0f;
    float threshold = 0.0f;
    float thresholdDisplay = 0.0f;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float direction = 0.0f;
    float beatsPerSecond = 0.0f;
    double multiplier = 1.0;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    float sweep[2] = {};
    double envelope[2] = {};
    DspLfo lfo[2];
    ZuzirSectionState state[2];
    std::vector<ZuzirCoefficients> table;
};
