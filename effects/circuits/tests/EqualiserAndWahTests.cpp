// The parametric equaliser and the wah against their analog prototypes mapped by the bilinear
// transform, evaluated in double precision and measured through the models' process calls.

#include "ModelMeasurements.h"
#include "effects/circuits/ParamEQ.h"
#include "effects/circuits/WahModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

/** The analog frequency (rad/s) whose bilinear image at this rate lies at f Hz. */
double prewarped (double f, double rate)
{
    // At 12 kHz and a 48 kHz rate the tangent is 1 and the result 96000 rad/s, against 75398 for
    // plain 2 pi f. It grows without bound towards half the rate, so f must stay below that.
    return 2.0 * rate * std::tan (std::numbers::pi * f / rate);
}

/** A band of the equaliser as an analog prototype at the prewarped frequency W. */
struct BandReference
{
    enum Kind
    {
        peak,
        lowShelf,
        highShelf,
        highPass,
        lowPass
    } kind;
    // dB is the boost or cut and is ignored by the high-pass and low-pass; f is in Hz before
    // prewarping.
    double dB, f, q;

    Complex at (double frequency, double rate) const
    {
        const Complex s (0.0, prewarped (frequency, rate));
        // Mapping the band's own frequency the same way as s puts the centre or corner exactly at
        // f at every rate.
        const double W = prewarped (f, rate), W2 = W * W;
        // A is the square root of the shelf's gain, so 6 dB gives A = 1.41 and A * A = 2. G uses
        // the absolute value and is never below 1; the sign of dB instead selects which side of
        // the peak's fraction carries it, making a cut the reciprocal of the equal boost.
        const double A = std::pow (10.0, dB / 40.0), G = std::pow (10.0, std::fabs (dB) / 20.0);
        switch (kind)
        {
            case peak:
                return dB > 0.0 ? (s * s + G * W / q * s + W2) / (s * s + W / q * s + W2)
                                : (s * s + W / q * s + W2) / (s * s + G * W / q * s + W2);
            case lowShelf: // a boost: A^2 at DC, 1 at high frequencies
                return (s * s + A * W / q * s + A * A * W2) / (s * s + W / q * s + W2);
            case highShelf: // a cut: 1 at DC, A^2 at high frequencies
                return A * A * (s * s + W / q * s + W2) / (s * s + A * W / q * s + A * A * W2);
            case highPass: return s * s / (s * s + W / q * s + W2);
            case lowPass: return W2 / (s * s + W / q * s + W2);
        }
        return 1.0;
    }
};

struct EqCase
{
    BandReference band1, band2;
    // Mode 0 selects the shelf, 1 the peak and 2 the high-pass or low-pass. Nothing links a mode
    // to its band's kind, so the two must be kept matching in the table.
    int mode1, mode2;
    double outDb;
};

// Each band takes four consecutive parameters starting at first: gain, frequency, Q and mode. Band
// 1 starts at 0, band 2 at 4, and the output level follows at 8.
void applyBand (ParamEQ& eq, int first, const BandReference& band, int mode)
{
    eq.setNativeParameter (first, float (band.dB), 0);
    eq.setNativeParameter (first + 1, float (band.f), 0);
    eq.setNativeParameter (first + 2, float (band.q), 0);
    eq.setNativeParameter (first + 3, float (mode), 0);
}

double dB (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (ParamEQ, MatchesPrewarpedAnalogBandsAtEveryRate)
{
    using B = BandReference;
    const EqCase cases[] = {
        {{B::peak, 9.0, 1000.0, 2.0}, {B::peak, -6.0, 12000.0, 0.7}, 1, 1, 0.0},
        {{B::lowShelf, 6.0, 200.0, 0.7}, {B::highShelf, -8.0, 6000.0, 1.0}, 0, 0, -6.0},
        {{B::highPass, 0.0, 80.0, 0.707}, {B::lowPass, 0.0, 15000.0, 1.2}, 2, 2, 3.0},
        {{B::peak, -12.0, 60.0, 4.0}, {B::peak, 12.0, 20000.0, 2.0}, 1, 1, 0.0},
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const EqCase& c : cases)
        {
            ParamEQ eq;
            eq.setSampleRate (float (rate), 2, 2);
            applyBand (eq, 0, c.band1, c.mode1);
            applyBand (eq, 4, c.band2, c.mode2);
            eq.setNativeParameter (8, float (c.outDb), 0);
            for (double target : {40.0, 90.0, 250.0, 700.0, 1500.0, 4000.0, 9000.0, 14000.0, 19000.0})
            {
                // Moves the target to the nearest bin so that the tone fits the measuring window.
                // The expected value must use this f, not the target.
                const double f = measure::binFrequency (int (std::round (target * measure::kWindow / rate)), rate);
                // The bands are in series: their responses multiply, and the output level adds in
                // decibels.
                const double expected = dB (std::abs (c.band1.at (f, rate) * c.band2.at (f, rate))) + c.outDb;
                // Clears the previous tone from the filters; the settings must survive it, as they
                // are not applied again.
                eq.reset();
                EXPECT_NEAR (dB (measure::gainAt (eq, f, rate)), expected, 0.02)
                    << "rate " << rate << " at " << f << " Hz, bands at " << c.band1.f << " and " << c.band2.f;
            }
        }
}

TEST (ParamEQ, FlatBandsPassTheInputExactlyAndAMonoInputLeavesChannelOneAlone)
{
    ParamEQ eq;
    eq.setSampleRate (48000.0f, 1, 2);
    SampleBlock in[2], out[2];
    in[0].fill (2);
    // A marker value: it must still be there after processing, since only one input channel is
    // declared.
    out[1].fill (1);
    for (int b = 0; b < 4; ++b)
        eq.process (out, in, 0);
    for (int i = 0; i < kBlockSize; ++i)
    {
        EXPECT_EQ (out[0][i], in[0][i]);
        EXPECT_EQ (out[1][i], 1.0f);
    }
}

TEST (ParamEQ, BandsPastHalfTheRateAreDesignedAtTheLimit)
{
    // 20 kHz at a 32 kHz rate lies past half the rate: the band is designed at 0.49 of the rate
    // (15.68 kHz), stable and with its full peak there.
    const double rate = 32000.0, limit = 0.49 * rate;
    ParamEQ eq;
    eq.setSampleRate (float (rate), 2, 2);
    applyBand (eq, 4, {BandReference::peak, 12.0, 20000.0, 2.0}, 1);
    // The reference uses the limit as its frequency while the model is given 20 kHz, so a match
    // shows where the band was really placed.
    const BandReference designed {BandReference::peak, 12.0, limit, 2.0};
    for (int bin : {256, 2048, 3900, 4013})
    {
        const double f = measure::binFrequency (bin, rate);
        const double gain = measure::gainAt (eq, f, rate);
        // Ends the test on an infinite or undefined gain before it is turned into decibels.
        ASSERT_TRUE (std::isfinite (gain));
        EXPECT_NEAR (dB (gain), dB (std::abs (designed.at (f, rate))), 0.05) << f;
    }
}

namespace
{
/** Where the wah's filter sits for a pedal position, from its stated laws. */
struct WahSetting
{
    double position, f, q, peakDb, outputGain;
};

double wahGain (const WahSetting& w, double frequency, double rate)
{
    // The peak is designed at its own frequency by the plain bilinear transform.
    const Complex s (0.0, prewarped (frequency, rate));
    // Unlike the equaliser's reference, W is not prewarped, so the peak lands slightly below w.f:
    // 2140 Hz at a 44.1 kHz rate comes out near 2124 Hz.
    const double W = 2.0 * std::numbers::pi * w.f, G = std::pow (10.0, w.peakDb / 20.0);
    // At the peak the fraction is G, so the heel reaches 0.119 * 10^(39 / 20), about 10.6.
    return w.outputGain * std::abs ((s * s + G * W / w.q * s + W * W) / (s * s + W / w.q * s + W * W));
}
} // namespace

TEST (CryBaby, FilterPositionGivesThePeakOfItsLaws)
{
    // The exponential laws meet the heel and toe rows at 0 and 1: for the frequency, 55 *
    // 31.181818 + 425 = 2140. Halfway they give about 627 Hz, a Q of 7.39, a peak of 37.7 dB and
    // an output gain of 0.163.
    const double mid = 0.5, a = std::pow (80.0, mid) - 1.0;
    const WahSetting settings[] = {
        {0.0, 425.0, 9.0, 39.0, 0.119}, // heel
        {1.0, 2140.0, 2.3, 26.0, 0.56}, // toe
        {mid, (std::pow (56.0, mid) - 1.0) * 31.181818 + 425.0, 9.0 - (std::pow (10.0, mid) - 1.0) * 0.74444443,
         39.0 - a * 0.16455697, a * 0.005582278 + 0.119},
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const WahSetting& w : settings)
        {
            CryBaby wah;
            wah.setSampleRate (float (rate), 2, 2);
            // The native pedal range is 0 to 10 for positions 0 to 1.
            wah.setNativeParameter (0, float (w.position * 10.0), 0);
            // Three targets crowd around the peak, where an error in frequency or Q shows most.
            for (double target : {120.0, 300.0, w.f * 0.9, w.f, w.f * 1.1, 1500.0, 4000.0, 12000.0})
            {
                const double f = measure::binFrequency (int (std::round (target * measure::kWindow / rate)), rate);
                EXPECT_NEAR (dB (measure::gainAt (wah, f, rate, 0.01)), dB (wahGain (w, f, rate)), 0.05)
                    << "rate " << rate << " position " << w.position << " at " << f;
            }
        }
}

TEST (CryBaby, ReversedPolarityPullsTheToeBackToTheHeel)
{
    const float rate = 48000.0f;
    CryBaby heel;
    heel.setSampleRate (rate, 2, 2);
    // The heel and toe models process nothing; they only supply the coefficients of the two end
    // positions.
    heel.setPosition (0.0f);
    CryBaby toe;
    toe.setSampleRate (rate, 2, 2);
    toe.setPosition (1.0f);

    for (float polarity : {0.0f, 1.0f})
    {
        CryBaby wah;
        wah.setSampleRate (rate, 2, 2);
        // The pedal starts at the toe, so with polarity 0 the envelope has nowhere further to push
        // it, and with polarity 1 it has the full travel back to the heel.
        wah.setNativeParameter (0, 10.0f, 0);
        wah.setNativeParameter (3, 100.0f, 0);
        wah.setNativeParameter (5, polarity, 0);
        SampleBlock in[2], out[2];
        // The constant input is held for 600 blocks so that the envelope and the filter's position
        // settle before the coefficients are compared.
        for (int b = 0; b < 600; ++b)
        {
            in[0].fill (2);
            in[1].fill (0); // only channel 0 drives the envelope
            wah.process (out, in, 0);
        }
        const BiquadSection& expected = polarity > 0.5f ? heel.sections[0] : toe.sections[0];
        // Comparing coefficients with those of a wah set directly to that position checks where
        // the filter ended up without measuring its response.
        EXPECT_FLOAT_EQ (wah.sections[0].b0, expected.b0) << polarity;
        EXPECT_FLOAT_EQ (wah.sections[0].a1, expected.a1) << polarity;
    }
}
