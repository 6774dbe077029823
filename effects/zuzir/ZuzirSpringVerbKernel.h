#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/rack/DelayBuffer.h"
#include "dsp/LinearRamp.h"

/**
    The spring reverb's tank: four damped feedback combs per channel, a two-band shelving
    equaliser before or after them, and a dry/wet mix through ramped gains.
*/
class CSVerb
{
public:
    static constexpr int kCombs = 4;

    /** Comb lines for the rate (0 meaning 44100) are allocated here. */
    explicit CSVerb(int rate);

    /** Comb lengths and equaliser frequencies for a new rate (0 or less is refused); zeroes the lines. */
    void setSampleRate(int rate);
    /** 0 mix, 1 time, 2 tone (damping 0.4 (1 - x)), 3 insert point, 4 bass and 5 treble (30x - 15 dB), 6 EQ
     * switch. */
    void setParameter(int k, float x);
    /** The stored values: mix, time, damping, insert, bass dB, treble dB, switch. */
    float getParameter(int k) const;
    /** One sample of channel ch, mixed with its input. */
    float process(int ch, float x);
    /** Zeroes lines, damping and equaliser states; indexes and ramps stay. */
    void clear();

    int getSampleRate() const { return fs; }
    int getCombLength(int ch, int k) const { return combs[ch & 1][k].length; }
    const BiquadSection& getShelf(int ch, int band) const { return shelves[ch & 1][band & 1]; }

private:
    int fs = 44100;
    DelayBuffer combs[2][kCombs];
    float damping[2][kCombs] = {};
    BiquadSection shelves[2][2];
    LinearRamp dryRamp, wetRamp;
    float mix = 0.0f;
    float time = 0.0f;
    float dampingCoefficient = 0.0f;
    float insert = 0.0f;
    float bassDb = 0.0f;
    float trebleDb = 0.0f;
    float equaliserSwitch = 0.0f;

    void designEqualiser();
    float equalise(int ch, float v);
};

/** The reverb's mid/side width stage with its smoothed gains and output gain. */
class CVERB_IMAGER
{
public:
    CVERB_IMAGER() { setParameter(0, 0.5f); }

    /** Index 0, width x: position trunc(220x), gains and the output level. */
    void setParameter(int index, float x);
    float getParameter(int index) const { return index == 0 ? float(position) : 0.0f; }
    /** Side and mid targets of a position (0 mono, 128 equal). */
    void panGains(int p);
    /** One frame in place. */
    void process(float& l, float& r);

    float getSideTarget() const { return sideTarget; }
    float getMidTarget() const { return midTarget; }
    float getOutputGain() const { return outputGain; }

private:
    int position = 110;
    float sideTarget = 0.0f;
    float midTarget = 0.0f;
    float side = 0.0f;
    float mid = 0.0f;
    float outputGain = 1.2f;
};
