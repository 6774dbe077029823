#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/SineTable.h"

#include <cstdint>

/**
    Low-frequency oscillator: a control signal swinging around a centre by a depth,
    with nine waveforms (0 sine, 1 wandering sine, 2 triangle, 3 square, 4 saw up,
    5 saw down, 6 chaotic neuron model, 8 random steps; 7 reads as 0), fade-in,
    random variation, unipolar and inverted output. Each tick advances a number of
    frames and returns the value at the end of that advance.
*/
class LFO
{
public:
    /** Current level of the random-steps waveform. */
    float stepValue = 1.0f;
    /** The owner sets target and step; tick moves the centre along it. */
    LinearRamp centreRamp;
    /** The owner sets target and step; tick moves the depth along it. */
    LinearRamp depthRamp;
    /** Calls left until the wandering sine picks a new rate. */
    int32_t wanderCountdown = 0;
    /** +1 or -1: direction of the wandering sine and the triangle. */
    float direction = 1.0f;
    /** Cycles per period of the ramp waveforms. */
    float cycleScale = 1.0f;
    /** Phase advance per frame of triangle, square, saw and random steps. */
    float cycleStep = 0.0f;
    /** 0..6 or 8; -1 before the first selection. */
    int32_t waveform = -1;
    /** Current phase advance per frame of the wandering sine (radians). */
    float wanderStep = 0.0f;
    float wander = 1.0f;
    float randomAmount = 0.5f;
    /** State of the LFO's own random generator. */
    uint32_t seed = 0;
    /** 1 = the wandering sine may flip direction. */
    int32_t randomDirection = 1;
    float sampleRate = 44100.0f;
    SineTable sine;
    float chaosV = 0.02f;
    float chaosW = 0.02f;
    float chaosDV = 0.0f;
    float chaosDW = 0.0f;
    float chaosA = 0.9f;
    float chaosB = 0.3f;
    float chaosEps = 0.3f;
    /** Integration step of the chaotic model: chaosDtBase / period. */
    float chaosDt = 0.0f;
    float pulseAmp = 10.0f;
    float pulseFraction = 0.1f;
    /** period x pulseFraction, in frames. */
    float pulseWidth = 0.0f;
    float chaosDtBase = 80.0f;
    /** sampleRate / rate, in frames. */
    float period = 0.0f;
    /** Current drive of the chaotic model. */
    float pulseInput = 0.0f;
    /** Share of noise in the drive. */
    float noiseMix = 0.0f;
    /** Frame counter within the period. */
    int32_t pulseCounter = 0;
    /** 1 = tick returns 1 - value. */
    int32_t invert = 0;
    /** 1 = the value is shifted so that its minimum is 0. */
    int32_t unipolar = 0;
    /** Fade-in gain 0..1 (1 = no fade). */
    float fade = 1.0f;
    float fadeStep = 0.0f;
    float value = 0.0f;
    float centre = 0.5f;
    /** Radians (sine waveforms) or 0..1 (the others). */
    float phase = 0.0f;
    /** 2 pi / period, radians per frame. */
    float phaseStep = 0.0f;
    float depth = 0.5f;
    /** Hz, at least 0.001. */
    float rate = 2.0f;
    float centreTwice = 1.0f;

    LFO();
    LFO(const LFO&) = default;
    LFO& operator=(const LFO&) = default;
    virtual ~LFO() = default;

    /** The process-wide sample rate new LFOs take. */
    static void setDefaultSampleRate(float rate);
    static float getDefaultSampleRate();

    void setup(float newCentre, float newDepth, float hz);
    /** setup with rate = knob x 10. */
    void setupScaledRate(float newCentre, float newDepth, float knob);
    void setRateTimes10(float x) { setRate(x * 10.0f); }
    /** Sets the rate (at least 0.001 Hz) and everything derived from the period. */
    void setRate(float hz);
    void setSampleRate(float sr);
    void setWaveform(int w);
    void setCenter(float c);
    void setDepth(float d);
    void setCenterAndDepth(float c, float d);
    float getRate() const { return rate; }
    /** Ignored for random steps, which always vary fully. */
    void setRandomAmount(float x);
    void setRandomDirection(int on) { randomDirection = on; }
    void setInvert(int mode) { invert = mode == 1 ? 1 : 0; }
    void setRateWander(float x);
    /** Knob 0 = no fade; otherwise the swing fades in over up to about 5 seconds. */
    void setFadeIn(float knob);
    /** Restarts for a note (fixed random seed, phase offset as a fraction of a cycle); returns the value. */
    float restart(int frames, float phaseOffset, float fadeKnob);
    void copyFrom(const LFO& other) { *this = other; }

    /** Advances frames and returns the value. */
    virtual float tick(int frames);

    /** The LFO's own generator: a value in [-1, 1). */
    float nextBipolar();
    /** The LFO's own generator: a value in [0, 1). */
    float nextUnipolar() { return (nextBipolar() + 1.0f) * 0.5f; }
};
