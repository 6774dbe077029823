#pragma once

#include "effects/zuzir/ZuzirSection.h"

/**
    The two-band vintage equalizer kernel: low boost (peaking, Q 1) and low attenuation (low
    shelf) at one of seven frequencies, a high boost (peaking) of adjustable width at one of
    ten frequencies and a high attenuation (high shelf) at its own frequency, in series.
*/
class C_PEQ2B
{
public:
    static constexpr int kLowFrequencies = 7;
    static constexpr int kHighFrequencies = 10;

    /** A rate of 0 reads as 44100; every frequency is 0 Hz until set. */
    explicit C_PEQ2B (int sampleRate);
    virtual ~C_PEQ2B() = default;

    /** Item trunc(7 v) of the low list (0 to 6) sets the low frequency; other items change nothing. */
    void setLowFreq (float v);
    /** Low boost v times 40, 30 or 20 dB at a low frequency of 20, 30 or any other Hz. */
    void setLowBoost (float v);
    /** Low attenuation v times -40, -30 or -20 dB, by the low frequency as for the boost. */
    void setLowAtten (float v);
    /** Item trunc(10 v) of the high list (0 to 9) sets the high-boost frequency. */
    void setHighFreq (float v);
    /** High-boost Q 0.9 v + 0.1; nothing is designed again. */
    void setBandwidth (float v);
    /** High boost of 20 v dB. */
    void setHighBoost (float v);
    /** High-attenuation frequency 13000 v + 5000 Hz; nothing is designed again. */
    void setHighAttenFreq (float v);
    /** High attenuation of -20 v dB. */
    void setHighAtten (float v);
    float getLowFreq() const { return float (sections[1].frequency); }
    float getHighFreq() const { return float (sections[2].frequency); }
    float getHighAttenFreq() const { return float (sections[3].frequency); }
    /** Designs all four sections again for a new rate (0 reads as 44100); histories stay. */
    void setSampleRate (int sampleRate);
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);
    void clear();

    /** The low and high frequency lists, in Hz. */
    static const float kLowList[kLowFrequencies];
    static const float kHighList[kHighFrequencies];

private:
    void designLowBoost();
    void designLowAtten();
    void designHighBoost();
    void designHighAtten();
    /** 40, 30 or 20: the boost range of a low frequency. */
    static float lowRange (double frequency);

    int fs = 44100;
    float highQ = 1.0f;
    float lowBoost = 0.0f;
    float lowAtten = 0.0f;
    ZuzirEqSection sections[4];
};

/**
    The three-band vintage equalizer kernel: low shelf, mid peaking section and high shelf
    with a fixed Q of 1, in series.
*/
class C_PEQ2A
{
public:
    /** The section kinds setBand takes. */
    enum BandType
    {
        kPeaking = 0,
        kLowShelf = 1,
        kHighShelf = 2
    };

    explicit C_PEQ2A (int sampleRate);
    virtual ~C_PEQ2A() = default;

    /** Stores the gain and frequency of the section of that type and designs it. */
    void setBand (BandType type, float dB, float frequency);
    /** Designs the three sections again for a new rate (0 reads as 44100); histories stay. */
    void setSampleRate (int sampleRate);
    /** One sample of channel 0 or 1: low shelf, mid, high shelf. */
    float process (int channel, float x);
    void clear();

private:
    void design (BandType type);

    int fs = 44100;
    ZuzirEqSection low, mid, high;
};
