#pragma once

#include "effects/zuzir/ZuzirSection.h"

/**
    The graphic equalizer kernel: a low shelf, peaking bands sharing one Q and a high shelf at
    fixed frequencies, run in series per channel. A band at exactly 0 dB is skipped and keeps
    its history.
*/
class CGraphicEq
{
public:
    /** Most bands a kernel holds. */
    static constexpr int kMaxBands = 12;

    /** bandCount fixed frequencies (lowest first, at most kMaxBands); a rate of 0 reads as 44100. */
    CGraphicEq (const double* frequencies, int bandCount, int sampleRate);
    virtual ~CGraphicEq() = default;

    /** Designs every band again for a new rate (0 reads as 44100); histories stay. */
    void setSampleRate (int sampleRate);
    /** Gain of band 0, a low shelf. */
    void setLowShelfGain (float dB);
    /** Gain of the last band, a high shelf. */
    void setHighShelfGain (float dB);
    /** Gain of peaking band k (1 to count - 2). */
    void setPeakGain (int band, float dB);
    /** Q of the peaking bands, 1.9 v + 0.1; nothing is designed again. */
    void setQ (float v);
    float getQ() const { return q; }
    float getBandGain (int band) const { return bands[band].gainDb; }
    int getBandCount() const { return bandCount; }
    /** One sample of channel 0 or 1. */
    float process (int channel, float x);
    /** Zeroes the histories of every band. */
    void clear();

private:
    void designBand (int band);

    int fs = 44100;
    float q = 0.0f;
    int bandCount = 0;
    ZuzirEqSection bands[kMaxBands];
};

/** Seven bands: 50, 100, 500, 1000, 5000, 10000 and 15000 Hz. */
class CEQ7 : public CGraphicEq
{
public:
    static constexpr int kBands = 7;
    explicit CEQ7 (int sampleRate);
};

/** Twelve bands from 63 Hz to 16 kHz. */
class CEQ12 : public CGraphicEq
{
public:
    static constexpr int kBands = 12;
    explicit CEQ12 (int sampleRate);
};
