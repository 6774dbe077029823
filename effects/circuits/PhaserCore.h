#pragma once

#include "effects/circuits/ModDelayCore.h"
#include "effects/models/BilinSection.h"
#include "effects/models/DspLfo.h"
#include "effects/models/SampleBlock.h"

/** One channel of a phaser: a resonant second-order all-pass section, then pairs of
    first-order all-passes whose corner follows the sweep through one of three laws, a small
    quadratic nonlinearity between pairs, and a 35 Hz DC blocker. */
struct AllpassChain
{
    static constexpr int kMaxPairs = 8;

    void setSampleRate (float rate);
    /** One block from in to out at sweep x (-1..1). */
    void process (float* out, const float* in, float x);
    void clear();
    /** The time-constant multiplier b of a sweep value. */
    float sweepMultiplier (float x) const;

    float sampleRate = 44100.0f;
    float sweepDivisor = 20.0f;
    float nonlinearity = 0.0f;
    float lastOutput = 0.0f;
    float resonance = 0.0f;
    float inputA[kMaxPairs] = {}, outputA[kMaxPairs] = {};
    float inputB[kMaxPairs] = {}, outputB[kMaxPairs] = {};
    /** 0 exponential, 1 rational, other values polynomial. */
    int sweepLaw = 0;
    /** All-pass orders after the input section: 4 runs one pair, 6 two (at most 18). */
    int stageCount = 4;
    float timeConstant1 = 0.0f;
    float timeConstant2 = 0.0f;
    BilinSection outputHighPass;
    BiquadSection inputSection;
};

/**
    The two-channel phaser engine: an all-pass chain per channel swept by its own LFO, the
    modulation core's envelope follower and routing, an output low-pass and a dry mix:
    out = B ((envelope level + A) wet + (1 - A x dry reduction) dry).
*/
struct PhaserCore
{
    PhaserCore();

    void setSampleRate (float rate, int inChannels, int outChannels);
    void process (SampleBlock* out, const SampleBlock* in, int mono);
    /** Restarts the LFOs (LFO 1 stereoOffset ahead) and clears every filter state. */
    void reset();
    void setMode (bool sineLfos, int sweepLaw);
    void setOutputCutoff (float hz);
    void setTempo (float bpm);
    void setSyncPeriod (float wholeNotes);
    void setSync (bool on);
    void setSongPosition (double position);
    /** The same stage count, time constants, nonlinearity and resonance for both chains. */
    void setChains (int stages, float tau1, float tau2, float k, float c);

    float sampleRate = 0.0f;
    int inChannels = 1;
    int outChannels = 1;
    DspLfo lfos[2];
    AllpassChain chains[2];
    EnvelopeFollower envelope;
    EnvelopeRouting routing;
    BilinSection outputFilters[2];
    SmoothedSetting depth, mix, level;
    float baseRate = 1.0f;
    float dryReduction = 1.0f;
    float outputCutoff = 10000.0f;
    float stereoOffset = 0.35f;
};
