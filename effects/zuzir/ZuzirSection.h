#pragma once

#include "effects/zuzir/ZuzirKernel.h"

/** Normalised coefficients of a second-order section: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
struct ZuzirCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/**
    One channel's direct-form-I history in double precision. The equalizer sections low in
    frequency and high in gain put their poles within 1e-4 of the unit circle, closer than
    single precision can place them, so the Zuzir kernels keep coefficients and history in
    double precision.
*/
struct ZuzirSectionState
{
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    /** One step; the output is rounded to single precision and fed back as rounded. */
    float tick (const ZuzirCoefficients& c, float x)
    {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        const float out = float (y);
        y1 = out;
        return out;
    }

    /** One step at full precision, adding 1e-24 to every stored value against denormals. */
    double tickGuarded (const ZuzirCoefficients& c, double x)
    {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1 + 1e-24;
        x1 = x + 1e-24;
        y2 = y1 + 1e-24;
        y1 = y + 1e-24;
        return y;
    }

    void clear() { x1 = x2 = y1 = y2 = 0.0; }
};

/** One equalizer section: its gain, frequency, design and two histories. */
struct ZuzirEqSection
{
    float gainDb = 0.0f;
    double frequency = 0.0;
    ZuzirCoefficients coefficients;
    ZuzirSectionState state[2];

    /** Runs the section unless its gain is exactly 0 dB. */
    float process (int channel, float x) { return gainDb != 0.0f ? state[channel].tick (coefficients, x) : x; }
    void clear() { state[0].clear(), state[1].clear(); }
};

/**
    The equalizer-cookbook designs, computed in double precision for a sample rate fs in Hz.
    Design frequencies are kept within 0..0.49 fs, so that no section reaches or passes half
    the rate at any host rate; bandwidth designs keep alpha at most kMaxBandwidthAlpha, which
    only binds where a wide band crowds half the rate.
*/
namespace ZuzirDesign
{
/** Largest alpha of a bandwidth design (no setting at 44.1 kHz comes near it). */
constexpr double kMaxBandwidthAlpha = 10.0;

/** Peaking section of gain dB at f with quality Q (alpha = sin w / 2Q). */
ZuzirCoefficients peak (double fs, double f, double dB, float Q);
/** Peaking section whose bandwidth is given in octaves. */
ZuzirCoefficients peakOctaves (double fs, double f, double dB, double octaves);
/** Low shelf of slope 1: gain dB below f, unity above. */
ZuzirCoefficients lowShelf (double fs, double f, double dB);
/** High shelf of slope 1: unity below f, gain dB above. */
ZuzirCoefficients highShelf (double fs, double f, double dB);
/** Band pass of 0 dB peak gain whose bandwidth is given in octaves. */
ZuzirCoefficients bandPassOctaves (double fs, double f, double octaves);
/** Second-order low pass of resonance Q. */
ZuzirCoefficients lowPass (double fs, double f, double Q);
/** Second-order high pass of resonance Q. */
ZuzirCoefficients highPass (double fs, double f, double Q);
/** The design frequency f kept within 0..0.49 fs (a NaN reads as 0). */
double limitFrequency (double fs, double f);
} // namespace ZuzirDesign
