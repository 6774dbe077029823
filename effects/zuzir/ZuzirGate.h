#pragma once

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    The noise gate's kernel. Each channel follows its level (a one-pole on |x|); when the level
    stays below the threshold for the hold time the gate closes along a straight release ramp
    down to the range floor, and when the level returns it opens along a straight attack ramp.
    Each ramp starts where the other left off. Ramps are counted in samples at the kernel rate.

    Plain setParameter kinds: 0 threshold (T = 0.35·x³), 1 attack (0.1 + 399.9·x² ms),
    2 release (0.1 + 3999.9·x² ms), 3 hold (2000·x² ms), 4 range (90·x² − 90 dB).
*/
class CNoiseGate201
{
public:
    explicit CNoiseGate201(int rate);

    void setParameter(int kind, float x);
    /** 0 gives T, 1 the attack ·0.01, 2 the release ·0.01, 3 the hold ·0.01, 4 the range ·0.01. */
    float getParameter(int kind) const;
    /** The ramps and the level follower work at rate from now on (0 means 44100). */
    void setSampleRate(int rate);

    /** One sample of channel c (0 or 1); returns the channel's gate gain. */
    float process(int c, float x, float* y);

    float getGain(int c) const { return gain[c & 1]; }
    /** True while channel c is open (not closing or closed). */
    bool isOpen(int c) const { return !closing[c & 1]; }

private:
    /** A length in samples at the kernel rate: fs·ms/1000. */
    double samplesFor(float ms) const { return double(float(fs) * ms) * 0.001; }

    int fs = kZuzirReferenceRate;
    /** The level follower's pole at the kernel rate (0.99 at 44100 Hz). */
    double followerPole = 0.99;
    float attackMs = 0.0f, releaseMs = 0.0f, holdMs = 0.0f;
    float threshold = 0.0f, rangeDb = 0.0f, rangeGain = 0.0f;

    float level[2] = {0.0f, 0.0f};
    bool closing[2] = {false, false};
    bool attackRamp[2] = {false, false};
    int holdCount[2] = {0, 0};
    int attackCount[2] = {0, 0};
    int releaseCount[2] = {0, 0};
    float gain[2] = {1.0f, 1.0f};
};

/** "Gate Ezuvazaz": CNoiseGate201 on both channels, gated independently. */
class CZuzir_Gate201 : public ZuzirUnit
{
public:
    CZuzir_Gate201();
    static const ZuzirDescription& description();

    const CNoiseGate201& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { kernel.setSampleRate(rate); }

private:
    CNoiseGate201 kernel{kZuzirReferenceRate};
};
