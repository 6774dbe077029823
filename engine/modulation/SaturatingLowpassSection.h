#pragma once

#include <cstdint>

/** One resonant low-pass biquad with an input gain, or in its clipped form with a soft clip
    on the fed-back output. */
class SaturatingLowpassSection
{
public:
    /** sampleRate must be set first. */
    void setCoefficients(float cutoffHz, float resonance, bool alternativeQ);
    /** In place; clipped drops the input gain and softens the fed-back value. */
    void process(float* samples, int n, bool clipped);
    /** Stores sr and clears the state. */
    void setSampleRate(float sr);

    float inputGain = 1.0f;
    float sampleRate = 44100.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** A mode word and two saturating sections in series: mode 0 section B alone, 1 both plain,
    2 both clipped, any other mode nothing. */
class TwoSectionLowpass
{
public:
    void setSampleRate(float sr);
    void setMode(int m) { mode = m; }
    void setCoefficients(float cutoffHz, float resonance, bool alternativeQ);
    void process(float* samples, int n);

    int32_t mode = 0;
    SaturatingLowpassSection sectionA;
    SaturatingLowpassSection sectionB;
};
