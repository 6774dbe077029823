#pragma once

#include "effects/zuzir/ZuzirSection.h"

/**
    The valve radio kernel: a gate, an overdrive with a shared peak follower, then a high-pass
    and a low-pass biquad per channel with one common resonance, and an output gain.
*/
class CDriver
{
public:
    /** The parameter kinds of setParameter. */
    enum Kind
    {
        kLowPass = 0,
        kHighPass,
        kResonance,
        kOverdrive,
        kGateThreshold,
        kGateAttack,
        kGateRelease,
        kGain
    };

    /** A rate of 0 reads as 44100; 2000 Hz low pass, 100 Hz high pass, Q 0.5. */
    explicit CDriver (int sampleRate);
    virtual ~CDriver() = default;

    /** Maps v (kept within 0..1) to the native value of kind k. */
    void setParameter (int k, float v);
    /** The native value of kind k, frequencies and times scaled by 0.01. */
    float getParameter (int k) const;
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);
    /** Zeroes the filter histories and the drive follower; the gate gain stays. */
    void clear();
    /** Designs the filters and gate factors for a new rate (0 reads as 44100). */
    void setSampleRate (int rate);
    /** The current gate gain. */
    float getGateGain() const { return gateGain; }

private:
    void updateAttack();
    void updateRelease();
    void designFilters();
    float gate (float u);

    int fs = 44100;
    double lowPassHz = 2000.0;
    double highPassHz = 100.0;
    double resonance = 0.5;
    float drive = 0.0f;
    float driveThreshold = 0.0f;
    float driveLevel = 1.0f;
    float follower = 0.0f;
    float gateThreshold = 0.0f;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    double attackFactor = 1.0;
    double releaseFactor = 1.0;
    float gateGain = 1.0f;
    float gain = 0.0f;
    ZuzirCoefficients highPassCoefficients, lowPassCoefficients;
    ZuzirSectionState highPassState[2], lowPassState[2];
};
