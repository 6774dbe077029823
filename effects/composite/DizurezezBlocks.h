#pragma once

// The small DSP records that the self-contained units share: a per-frame parameter smoother, a
// delay line with a fractional read, the feedback damping pair, the sine tables and their
// oscillator, and the allpass pair that splits a signal into two quadrature halves.

#include "dsp/LinearRamp.h"

#include <cmath>
#include <vector>

/** Most frames one unit call renders; callers cut longer blocks. */
constexpr int kUnitChunkFrames = 128;

/**
    Smooths one parameter with a 4 Hz one-pole and writes its value for every frame of a block.
    After reset the next block jumps to the target.
*/
struct FrameSmoother
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float sampleRate = 44100.0f;
    /** -1 while running; 0 after reset. */
    int state = -1;
    float block[kUnitChunkFrames] = {};

    /** Sets the rate and the 4 Hz coefficient. */
    void setSampleRate(float rate);
    /** Writes frames values toward target into block and returns it. */
    const float* fill(float target, int frames);
    void reset() { state = 0; }
};

/**
    A gain that glides by 0.001 per frame toward its target. It holds unity until its first target,
    which it takes at once, so an unset ramp never scales the signal by a negative value.
*/
struct LevelRamp
{
    LinearRamp ramp{1.0f, 0.001f, 1.0f};
    bool hasTarget = false;

    void setTarget(float gain)
    {
        if (!hasTarget) ramp.current = gain;
        hasTarget = true;
        ramp.setTarget(gain);
    }
    float advance() { return ramp.advance(); }
    void jump() { ramp.current = ramp.target; }
};

/** The 4-point Catmull-Rom spline between y0 and y1 at fraction f. */
inline float catmullRom(float ym1, float y0, float y1, float y2, float f)
{
    return ((((y2 - ym1) * 0.5f + (y0 - y1) * 1.5f) * f + (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)) * f +
            (y1 - ym1) * 0.5f) * f + y0;
}

/**
    The read between samples of a ring of length w at position p (0 <= p < w): linear between
    p - 1 and p, or the 4-point Catmull-Rom spline between p and p + 1.
*/
float fractionalRead(const float* buffer, int w, double p, bool cubic);

/** A delay line of up to maxSeconds read at a fractional delay. */
class FractionalDelayLine
{
public:
    /** Sizes the line for rate (maxSeconds x rate samples), cleared. Allocates. */
    void allocate(float rate);
    /** Writes input, returns the sample delaySeconds ago (0 when not allocated). */
    float tick(float input, float delaySeconds, bool cubic);
    void clear();

    float maxSeconds = 1.0f;
    int maxDelay = 0;
    float sampleRate = 44100.0f;
    float lastOutput = 0.0f;

private:
    std::vector<float> buffer;
    int size = 0;
    int writeIndex = 0;
};

/**
    A high-pass and low-pass one-pole pair per channel, steered by one amount -1..1: above 0 the
    high-pass corner rises from 20 Hz to 2 kHz, below 0 the low-pass corner falls from 20 kHz to 20 Hz.
*/
class DampingFilter
{
public:
    static constexpr int kMaxChannels = 16;

    void setSampleRate(float rate) { omega = float(2.0 * M_PI / double(rate)); lastAmount = 0.0f; }
    /** Recomputes the corners when amount changed. */
    void update(float amount);
    float apply(int channel, float x)
    {
        highPassState[channel] += (x - highPassState[channel]) * highPassCoefficient;
        const float h = x - highPassState[channel];
        lowPassState[channel] += (h - lowPassState[channel]) * lowPassCoefficient;
        return lowPassState[channel];
    }
    void clear();

private:
    float omega = float(2.0 * M_PI / 44100.0);
    float highPassCoefficient = 0.0f;
    float lowPassCoefficient = 0.0f;
    float highPassState[kMaxChannels] = {};
    float lowPassState[kMaxChannels] = {};
    float lastAmount = 0.0f;
};

/** Tables of one cycle of sine and cosine in 2048 steps, read with linear interpolation. */
namespace SineTable
{
constexpr int kSize = 2048;
/** sin(2 pi cycles); cycles may be any finite value (wrapped into one cycle before the read). */
float sine(double cycles);
/** cos(2 pi cycles), as sine. */
float cosine(double cycles);
} // namespace SineTable

/** The single-sideband sum of a quadrature pair at an oscillator phase in radians: sin(phase) yB + cos(phase) yA. */
inline float quadratureSum(double radians, float yA, float yB)
{
    const double cycles = radians / (2.0 * M_PI);
    return SineTable::sine(cycles) * yB + SineTable::cosine(cycles) * yA;
}

/** Moves a phase in radians by step, wrapped back into 0..2 pi in either direction. */
template <typename T>
void advanceRadians(T& phase, T step)
{
    const T twoPi = T(2.0 * M_PI);
    phase += step;
    if (phase >= twoPi) phase -= twoPi;
    else if (phase < T(0)) phase += twoPi;
}

/** A phase accumulator read through the sine table, at a frequency given per frame. */
struct SineTableOscillator
{
    float phase = 0.0f;
    float increment = 1.0f / 44100.0f;
    /** A frame index at which the phase restarts at 0; -1 for none. */
    int resetAt = -1;

    /** out[n] = sin(2 pi (phase + offset[n])); phaseOffsets may be null. */
    void fill(const float* frequencies, const float* phaseOffsets, float* out, int frames);
};

/**
    Two chains of six first-order allpass sections whose outputs stay about 90 degrees apart over
    the audio band, in float or double precision.
*/
template <typename T>
struct QuadratureAllpass
{
    T a[6] = {}, b[6] = {};
    T stateA[6] = {}, stateB[6] = {};

    /** Coefficients for the sample rate from the pole constants (per second) of both chains. */
    void design(double rate);
    /** Runs x through both chains. */
    void process(T x, T& yA, T& yB)
    {
        yA = run(a, stateA, x);
        yB = run(b, stateB, x);
    }
    void clear();
    /** Zeroes states that are tiny, huge or not a number. */
    void flush();

private:
    static T run(const T* c, T* s, T x)
    {
        for (int k = 0; k < 6; ++k)
        {
            const T v = x - c[k] * s[k];
            x = c[k] * v + s[k];
            s[k] = v;
        }
        return x;
    }
};

extern template struct QuadratureAllpass<float>;
extern template struct QuadratureAllpass<double>;
