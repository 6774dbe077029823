#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"

#include <cstdint>

/**
    Coefficients of the crossover at 1024 exponentially spaced frequencies from 100 Hz up to
    about 22 kHz (half the rate less 10 Hz at rates up to 44101 Hz).
*/
struct CButterXOverTable
{
    static constexpr int kSize = 1024;

    /** Rebuilds the table for a sample rate. */
    void build(float fs);

    float allpass1[kSize] = {};
    float h[kSize] = {};
    float l[kSize] = {};
    float frequency[kSize] = {};
};

/**
    A third-order Butterworth low-pass/high-pass pair made of a first-order and a second-order
    all-pass (low-pass = (A1 + A2) / 2, high-pass = (A1 - A2) / 2), blended by a type knob. Its
    frequency glides toward a target table index, one index per 4 frames.
*/
class CButterXOver
{
public:
    virtual ~CButterXOver() = default;

    /** The blend: 0 low-pass, 1 high-pass, each at 0.7, an equal-power curve between. */
    void setType(float x);
    /** Filters n samples from src to dst (they may be the same), gliding toward targetIndex 0..1023. */
    void process(const CButterXOverTable& table, const float* src, float* dst, int targetIndex, int n);
    /** Clears the all-pass states; the glide stays where it is. */
    void reset();

    int currentIndex() const { return glide >> 2; }
    float getWeightFirst() const { return weightFirst; }
    float getWeightSecond() const { return weightSecond; }

private:
    void load(const CButterXOverTable& table, int index);

    BilinSection first;
    BiquadSection second;
    float weightFirst = 0.35f;
    float weightSecond = 0.35f;
    /** 4 x the current index. */
    int32_t glide = 4092;
};
