#pragma once

#include <cmath>

/*
    Conventions shared by the Zuzir kernels: the small per-sample signal classes that each
    Zuzir unit holds as members and calls once per sample and channel.

    - Parameters arrive normalised; setParameter clamps them to 0..1 first (zuzirClamp01), then
      maps them by a fixed curve (a + b·x², b·x², x^c·(hi − lo) + lo, decibels to gain).
    - One-pole followers s ← d + (s − d)·coef use coef = zuzirTimeCoefficient(fs, ms): after
      ms milliseconds 99 % of a step is covered.
    - Every process adds kZuzirDenormalOffset to its input (and recursive kernels to their
      stored states); the offset stays in the output.
    - A rate of 0 or below means 44100 (zuzirRate). Per-sample coefficients that the kernels
      define at 44100 Hz are moved to another rate with zuzirPoleAtRate.
    - LFOs read a table of kZuzirLfoTableSize floats at trunc(phase·size); the phase is set to 0,
      not wrapped, once it reaches 1.
*/

/** Added to inputs and recursive states against denormal numbers. */
constexpr float kZuzirDenormalOffset = 1e-24f;
/** The rate the kernels' fixed coefficients are defined at. */
constexpr int kZuzirReferenceRate = 44100;
/** Entries of an LFO table. */
constexpr int kZuzirLfoTableSize = 8192;

/** x within 0..1; NaN gives 0. */
inline float zuzirClamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/**
    The smoothing coefficient c of a one-pole low-pass (y += c (x - y)) defined at the reference rate,
    carried to rate fs so that the pole, and with it the corner in Hz, stays where it is:
    1 - (1 - c)^(44100 / fs). At the reference rate it is c itself.
*/
inline float zuzirRateScaledCoefficient(float c, int fs)
{
    if (fs <= 0 || fs == kZuzirReferenceRate) return c;
    return float(1.0 - std::pow(1.0 - double(c), double(kZuzirReferenceRate) / double(fs)));
}

/** The kernel rate: rate, or 44100 when rate is 0 or below. */
inline int zuzirRate(int rate)
{
    return rate > 0 ? rate : kZuzirReferenceRate;
}

/** The one-pole coefficient exp(−1000·ln 100/(fs·ms)) for a time in milliseconds; 0 for ms <= 0. */
double zuzirTimeCoefficient(int rate, double ms);

/** The ranged power curve x^curve·(hi − lo) + lo with x in 0..1, lo at least 0, curve at least 1. */
float zuzirRangedValue(float x, float lo, float hi, float curve);

/** 10^(dB/20) in single precision; 0 at −90 dB and below. */
float zuzirDbToGain(float db);

/**
    A pole p of a one-pole recursion y ← p·y + (1 − p)·x that holds at 44100 Hz, moved to rate so
    that the time constant stays the same: p^(44100/rate). The same p at 44100 Hz.
*/
double zuzirPoleAtRate(double pole, int rate);

/** The LFO value at phase from a table of kZuzirLfoTableSize entries, mixed with the centre 0.5 by depth. */
inline float zuzirLfoValue(const float* table, double phase, float depth)
{
    int i = int(phase * kZuzirLfoTableSize);
    i = i < 0 ? 0 : (i >= kZuzirLfoTableSize ? kZuzirLfoTableSize - 1 : i);
    return depth * table[i] + (1.0f - depth) * 0.5f;
}

/** Advances an LFO phase by increment; it becomes 0 once it reaches 1 (or is not a number). */
inline void zuzirLfoAdvance(double& phase, double increment)
{
    phase += increment;
    if (!(phase < 1.0)) phase = 0.0;
}

//==============================================================================
/**
    The limiter core of the dynamics kernels: a cubic soft saturation, then a gain that falls at
    once to what brings the sample within ±1 and rises again with a release time (75 ms by
    default). One core serves both channels of a kernel, so they share the gain reduction.
*/
class ZuzirLimiterCore
{
public:
    /** Gain 1, release 75 ms at 44100 Hz. */
    ZuzirLimiterCore();

    /** Gain back to 1. */
    void reset() { gain = 1.0f; }
    /** Release time ms at rate (0 means 44100). */
    void init(double ms, int rate);

    /** One sample, in place. */
    void process(float& y)
    {
        // The cubic peaks at √2 (value 2√2/3); louder samples are held there rather than
        // folding back towards zero and changing sign.
        constexpr float kKnee = 1.41421356f;
        const float s = y > kKnee ? kKnee : (y < -kKnee ? -kKnee : y);
        y = s - s * s * (s * 0.16666667f);
        const float t = std::fabs(y) * 4096.0f < 32760.0f ? std::fabs(y) * 4096.0f : 32760.0f;
        const int i = int(t);
        const float* table = gainTable();
        const float target = table[i] + (table[i + 1] - table[i]) * (t - float(i));
        if (target >= gain)
            gain = float(double(gain) + (double(target) - double(gain)) * release);
        else
            gain = target;
        y = gain * y;
    }

    float getGain() const { return gain; }

    /** Entries of the gain table: entry i is the gain that brings a magnitude i/4096 down to 1. */
    static constexpr int kTableSize = 32768;

private:
    static const float* gainTable();

    int fs = kZuzirReferenceRate;
    double release = 0.0;
    float gain = 1.0f;
};

//==============================================================================
/**
    What the dynamics kernels share: the kernel rate, attack and release times with their
    one-pole coefficients, the make-up factor 1 + M and the limiter core behind its switch.
    Ranged setParameter kinds: 3 attack and 4 release (x^c·(hi − lo) + lo ms), 5 make-up
    (M = 24·x²), 6 limiter switch (on above 0.5).
*/
class ZuzirDynamicsStage
{
public:
    explicit ZuzirDynamicsStage(int rate);

    /** Moves the time constants and the limiter core to rate (0 means 44100). */
    void setSampleRate(int rate);

protected:
    /** Sets kinds 3 to 6 (x clamped to 0..1) and gives the value derived; 0 for other kinds. */
    float setStageParameter(int kind, float lo, float hi, float x, float curve);
    /** Kinds 3 and 4 give the times ·0.01, 5 gives M; others 0. */
    float getStageParameter(int kind) const;
    /** The coefficient for a rising (attack) or a falling (release) envelope. */
    double coefficient(bool rising) const { return rising ? attackCoef : releaseCoef; }
    /** y·(1 + M), then the limiter core when it is switched on. */
    float finish(float y)
    {
        y *= makeUp + 1.0f;
        if (limiterSwitch > 0.5f) limiter.process(y);
        return y;
    }

    int fs;

private:
    ZuzirLimiterCore limiter;
    double attackMs = 0.0, releaseMs = 0.0;
    double attackCoef = 0.0, releaseCoef = 0.0;
    float makeUp = 0.0f;
    float limiterSwitch = 0.0f;
};

//==============================================================================
/**
    The peak/RMS dynamics kernel of the tape slammer, the tube limiter and the vintage compressor:
    an envelope per channel (attack and release one-poles on |x| or x²), a threshold, a gain law
    above it, a make-up factor 1 + M and an optional limiter core.

    Ranged setParameter kinds: 1 threshold (D = 60·x², linear T = 1/D; x = 0 never compresses),
    2 ratio (R = 9·x² + 1, exponent −0.1·R), 3 attack and 4 release (x^c·(hi − lo) + lo ms),
    5 make-up (M = 24·x²), 6 limiter switch (on above 0.5).
*/
class ZuzirDynamicsKernel : public ZuzirDynamicsStage
{
public:
    enum class Law
    {
        /** Gain T/v above the threshold: the level is held at T. */
        brickwall,
        /** Gain (v/T)^(−0.1·R): an effective ratio 1/(1 − 0.1·R). */
        powerLaw
    };

    ZuzirDynamicsKernel(int rate, Law law);

    /** Sets one kind (see the class note); returns the kernel value it derived (T for the threshold). */
    float setParameter(int kind, float lo, float hi, float x, float curve);
    /** The values for the texts: 1 gives −D, 2 R, 3 and 4 the times ×0.01, 5 M; others 0. */
    float getParameter(int kind) const;

    /** One sample of channel c (0 or 1); mode above 0.5 detects RMS. Returns the channel's gain. */
    float process(int c, float mode, float x, float* y);

    float getLastGain(int c) const { return float(lastGain[c & 1]); }

private:
    Law law;
    double env[2] = {0.0, 0.0};
    double lastGain[2] = {1.0, 1.0};
    float threshold = 0.0f, depth = 0.0f, inverseThreshold = 0.0f;
    float ratio = 0.0f, exponent = 0.0f;
};

/** The tape slammer's and the tube limiter's kernel (brickwall law). */
class CDynamics_Tape : public ZuzirDynamicsKernel
{
public:
    explicit CDynamics_Tape(int rate) : ZuzirDynamicsKernel(rate, Law::brickwall) {}
};

/** The tube limiter's kernel (brickwall law). */
class CLimiter_FA770 : public ZuzirDynamicsKernel
{
public:
    explicit CLimiter_FA770(int rate) : ZuzirDynamicsKernel(rate, Law::brickwall) {}
};

/** The vintage compressor's kernel (power law). */
class CCompressorCP2S : public ZuzirDynamicsKernel
{
public:
    explicit CCompressorCP2S(int rate) : ZuzirDynamicsKernel(rate, Law::powerLaw) {}
};

