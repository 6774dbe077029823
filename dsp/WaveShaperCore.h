#pragma once

#include "dsp/BitCrusher.h"
#include "dsp/KneeClip.h"
#include "dsp/SampleRateReducer.h"

#include <cstdint>

/** Sine over 0..144 pi read from a shared 16385-point table by linear interpolation;
    negative x reads sin(pi - x). Arguments beyond the table are reduced modulo 2 pi. */
float shaperSine(float x);
/** floor(24 shaperSine(x)) / 24. */
float steppedSine(float x);
/** shaperSine(2x) shaperSine(x)^2. */
float sineDoubleTimesSquare(float x);
/** shaperSine(2x) shaperSine(3x) shaperSine(4x). */
float sineTripleProduct(float x);
/** |shaperSine(2x) + shaperSine(x)| / 2. */
float sineHalfSum(float x);
/** 2 shaperSine(2x)^2 - 1. */
float sineDoubleSquared(float x);
/** One step of a one-pole smoother with corner frequency 1/timeConstant Hz. */
float smoothToward(float target, float current, float timeConstant, float period);

/** The per-layer waveshaper: sample-rate reduction, bit crushing, a smoothed drive into a
    knee clip, then one of twelve sine-table shapes blended with the driven signal. */
class WaveShaperCore
{
public:
    WaveShaperCore();

    /** Sets the sample period, restarts the reducer and the crusher and re-arms the first
        call (whose smoothed values start at their targets). */
    void setSampleRate(float sr);

    /** In place over one channel. type 1 or 2 and kind 1..6 select the shape (another type
        or kind only drives and clips); the other values are the layer's settings 0..1. */
    void process(float* samples, int count, int type, int kind, float gain, float depthTarget,
                 float mixTarget, float bitCrush, float sampleRateAmount, float sampleRateAnimation,
                 float bitCrushForce);

    float drive = 0.0f;
    float depth = 0.0f;
    float mix = 0.0f;
    float samplePeriod = 1.0f / 44100.0f;
    SampleRateReducer reducer;
    BitCrusher crusher;
    int32_t firstCall = 1;
    KneeClipRecord clip;
};
