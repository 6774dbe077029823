#pragma once

#include "effects/zuzir/ZuzirKernel.h"

#include "effects/models/BilinSection.h"
#include "effects/models/DspLfo.h"

/**
    The phaser kernel: 4, 6, 8 or 12 first-order all-pass stages per channel whose common
    break frequency a raised-cosine LFO sweeps between a low and a high edge, feedback of
    either polarity around the chain, an optional soft-saturating drive in front of it, a
    two-pole tone filter on the wet path or the whole output, and a dry/wet mix. The right
    channel's sweep mirrors the left one's as the width rises.
*/
class CPhaser
{
public:
    /** The parameter kinds of setParameter. */
    enum Kind
    {
        kMix = 0,
        kStages,
        kManual,
        kFeedback,
        kPolarity,
        kSync,
        kDepth,
        kWidth,
        kProcessing,
        kRate,
        kTone,
        kToneFx
    };
    static constexpr int kMaxStages = 12;

    /** A rate of 0 reads as 44100. */
    explicit CPhaser (int sampleRate);

    /** Zeroes the tone filters and all stages; LFO phases run on. */
    void clear();
    /** Maps v (kept within 0..1) to the native value of kind k. */
    void setParameter (int k, float v);
    /** The native value of kind k (the LFO rate in Hz for kind 9 when not synced). */
    float getParameter (int k) const;
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);
    /** The host tempo in beats per second, for the synced LFO. */
    void setTempo (float beatsPerSecond);
    /** A new rate (0 reads as 44100): the sweep edges and the LFO follow. */
    void setSampleRate (int rate);
    /** Number of stages the selector runs: 4, 6, 8 or 12. */
    int stageCount() const;
    /** The all-pass coefficient of the last sample of a channel. */
    float getAllPassCoefficient (int channel) const { return lastCoefficient[channel]; }
    /** The all-pass coefficient at sweep position d (0..1) of a channel. */
    float coefficientAt (int channel, float d) const;

private:
    float allpassChain (int ch, float x);
    float toneFilter (int ch, float x, float c);
    void updateEdges();
    void updateLfo();

    int fs = 44100;
    float mix = 0.0f, dryGain = 0.0f, wetGain = 0.0f;
    float feedback = 0.0f;
    float polarity = 0.0f;
    float depth = 0.0f;
    float width = 0.0f;
    float syncFlag = 0.0f;
    float stageSelector = 0.0f;
    float stagesValue = 0.0f;
    float manual = 0.0f;
    float processing = 0.0f;
    float tone = 0.0f;
    float toneFx = 0.0f;
    float rateValue = 0.0f;
    float lfoRate = 0.0f;
    float beatsPerSecond = 0.0f;
    double multiplier = 1.0;
    float lowEdge = 0.0f, highEdge = 0.0f;
    float lastCoefficient[2] = {};
    float node[2] = {};
    BilinSection toneStages[2][2];
    BilinSection stages[2][kMaxStages];
    DspLfo lfo[2];
};
