// The switchable-shape console equaliser against analog references: proportional-Q bells and
// corner-moving shelves evaluated in double precision, boost and cut at the labelled band
// frequencies, the cue, the saturation meter and the oversampling latency.

#include "effects/studio/TAPI550A.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using ConsoleEqParam = TAPI550A::Param;

constexpr double kConsoleEqRate = 192000.0;

// Parameters are written before the reset, so the returned model already holds its final
// coefficients. A caller that changes a gliding parameter afterwards has to reset again.
std::unique_ptr<TAPI550A> eq (std::initializer_list<std::pair<int, float>> settings, double rate = kConsoleEqRate)
{
    auto m = std::make_unique<TAPI550A>();
    m->setSampleRate (float (rate), 2, 2);
    for (auto [index, value] : settings)
        m->setNativeParameter (index, value, 0);
    m->reset(); // lands the Low Gain glide
    return m;
}

/** The proportional-Q bell of a gain knob at F Hz, in dB, straight from its prototype. */
double bellDb (double F, double knob, double hz, bool cued = false)
{
    // The knob becomes a deflection from -1 to 1. A cued band ignores the knob and uses 0.8, the
    // deflection of knob 0.9, which the gain law turns into 9 dB.
    const double d = cued ? 0.8 : 2.0 * knob - 1.0;
    const double dB = TAPI550A::gainLaw (float (d));
    // The damping k falls as the deflection grows, so strong settings are narrower: about 2.49 at
    // a deflection of 0.3 and 0.88 at full travel. The absolute value gives boost and cut the same
    // width.
    const double w = kTwoPi * F, k = 1.0 / (0.92 * std::pow (std::fabs (d), 1.3) + 0.21);
    if (std::fabs (dB) < 0.01) return 0.0;
    const double A = std::pow (10.0, std::fabs (dB) / 20.0);
    // At hz = F the outer terms cancel. The cued form then leaves the ratio A, and with only an s
    // term above it falls to zero on both sides; the boost below also reaches A at F but returns
    // to unity.
    if (cued) return analogDb ({0, A * k * w, 0}, {w * w, k * w, 1}, hz);
    if (dB > 0) return analogDb ({w * w, A * k * w, 1}, {w * w, k * w, 1}, hz);
    // The boost's fraction turned upside down, so a cut is the exact mirror of the boost with the
    // same deflection.
    return analogDb ({w * w, k * w, 1}, {w * w, A * k * w, 1}, hz);
}
} // namespace

TEST (ConsoleEq, GainLawAndBandFrequencies)
{
    struct Case
    {
        float knob;
        float dB;
    };
    // The cases lie on two slopes: 10 dB per unit of deflection up to 0.6 and 15 dB per unit
    // beyond. Knob 0.9 has deflection 0.8, so 6 + 0.2 * 15 = 9 dB.
    for (const Case c : {Case {1.0f, 12.0f}, Case {0.8f, 6.0f}, Case {0.2f, -6.0f}, Case {0.0f, -12.0f},
                         Case {0.5f, 0.0f}, Case {0.9f, 9.0f}, Case {0.65f, 3.0f}})
        EXPECT_NEAR (TAPI550A::gainLaw (2.0f * c.knob - 1.0f), c.dB, 1e-4f) << c.knob;
    EXPECT_FLOAT_EQ (TAPI550A::bandFrequency (0, 0.0f), 50.0f);
    // Position 0.625 is halfway between the steps at 0.5 and 0.75, so this checks linear
    // interpolation in Hz: 2190 Hz.
    EXPECT_FLOAT_EQ (TAPI550A::bandFrequency (1, 0.625f), 1450.0f + 0.5f * (2930.0f - 1450.0f));
    EXPECT_FLOAT_EQ (TAPI550A::bandFrequency (2, 1.0f), 15000.0f);

    // A knob at the centre is an identity section.
    auto flat = eq ({});
    // Exact values are compared because a flat response alone would not prove an identity: equal
    // numerator and denominator with poles would also measure 0 dB.
    for (const BiquadSection* s : {&flat->mid1Section(), &flat->mid2Section()})
    {
        EXPECT_EQ (s->b0, 1.0f);
        EXPECT_EQ (s->b1, 0.0f);
        EXPECT_EQ (s->a1, 0.0f);
    }
}

TEST (ConsoleEq, BellsBoostAndCutAtTheirLabelledFrequencies)
{
    // Here row selects the frequency table in bandFrequency, which both mid bands share, and a
    // modeParam of -1 marks a band whose shape this test does not switch.
    struct Band
    {
        int freqParam, gainParam, modeParam, row;
    };
    const Band bands[] = {{ConsoleEqParam::kLowFreq, ConsoleEqParam::kLowGain, ConsoleEqParam::kLowMode, 0},
                          {ConsoleEqParam::kMid1Freq, ConsoleEqParam::kMid1Gain, -1, 1},
                          {ConsoleEqParam::kMid2Freq, ConsoleEqParam::kMid2Gain, -1, 1},
                          {ConsoleEqParam::kHighFreq, ConsoleEqParam::kHighGain, ConsoleEqParam::kHighMode, 2}};
    for (const Band& b : bands)
        for (float pos : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            for (float gain : {1.0f, 0.0f, 0.8f, 0.3f})
            {
                auto m = eq ({{b.freqParam, pos}, {b.gainParam, gain}});
                // The shape is written after eq() has already reset the model, so a second reset
                // is needed before the section is read.
                if (b.modeParam >= 0)
                {
                    m->setNativeParameter (b.modeParam, 0.0f, 0); // bell
                    m->reset();
                }
                // Both mid bands have row 1, so the gain parameter decides which of the two
                // sections is meant.
                const BiquadSection& s = b.row == 0 ? m->lowSection()
                                         : b.gainParam == ConsoleEqParam::kMid1Gain ? m->mid1Section()
                                         : b.gainParam == ConsoleEqParam::kMid2Gain ? m->mid2Section()
                                                                       : m->highSection();
                const double F = TAPI550A::bandFrequency (b.row, pos);
                const double expected = TAPI550A::gainLaw (2.0f * gain - 1.0f);
                EXPECT_NEAR (toDb (s.magnitudeAt (float (F))), expected, 0.15) << "row " << b.row << " at " << F;
                for (double f : {0.25 * F, 0.5 * F, 0.8 * F, 1.25 * F, 2.0 * F})
                {
                    // Only the upper multiples of high bands are dropped: for F = 15000 the point
                    // at 18750 Hz is still compared and the one at 30000 Hz is not.
                    if (f >= 20000.0) continue;
                    EXPECT_NEAR (toDb (s.magnitudeAt (float (f))), bellDb (F, gain, f), 0.25)
                        << "row " << b.row << " F " << F << " gain " << gain << " at " << f;
                }
            }
}

TEST (ConsoleEq, ShelvesMoveTheirCornerWithTheGain)
{
    // Low shelf: ratio r at DC, corner F 10^((12 - |dB|)/20) 1.1; high shelf likewise above.
    for (float gain : {1.0f, 0.85f, 0.2f, 0.0f})
    {
        const double dB = TAPI550A::gainLaw (2.0f * gain - 1.0f);
        const double r = std::pow (10.0, dB / 20.0);
        auto m = eq ({{ConsoleEqParam::kLowFreq, 0.5f}, {ConsoleEqParam::kLowGain, gain}, {ConsoleEqParam::kHighFreq, 0.5f}, {ConsoleEqParam::kHighGain, gain}}, 48000.0);
        // At full boost or cut the exponent is zero and the corner is 220 Hz. At 6 dB it moves up
        // to about 439 Hz, while the high corner moves down from about 8167 to 4093 Hz.
        const double lowCorner = kTwoPi * 200.0 * std::pow (10.0, (12.0 - std::fabs (dB)) / 20.0) * 1.1;
        const double highCorner = kTwoPi * 9800.0 * std::pow (10.0, -(12.0 - std::fabs (dB)) / 20.0) * 0.8333333;
        // This is 1 for a boost and r for a cut. It keeps the treble of the low shelf at unity in
        // both cases and makes a cut the reciprocal of the matching boost.
        const double e = std::min (r, 1.0);
        const double hw = highCorner * e; // a cutting high shelf keeps its pole at the corner times r
        for (double f : {20.0, 100.0, 300.0, 1000.0, 3000.0})
            EXPECT_NEAR (toDb (m->lowSection().magnitudeAt (float (f))),
                         analogDb ({lowCorner * r, e}, {lowCorner, e}, f), 0.2)
                << "low shelf " << gain << " at " << f;
        for (double f : {300.0, 1000.0, 3000.0, 6000.0})
            EXPECT_NEAR (toDb (m->highSection().magnitudeAt (float (f))),
                         analogDb ({hw, r}, {hw, 1.0}, f), 0.3)
                << "high shelf " << gain << " at " << f;
    }
}

TEST (ConsoleEq, CueSolosOneBandAsABandPass)
{
    auto m = eq ({{ConsoleEqParam::kCue, float (TAPI550A::kCueMid1)}, {ConsoleEqParam::kMid1Freq, 0.5f}});
    const double F = 1450.0;
    EXPECT_NEAR (toDb (m->mid1Section().magnitudeAt (float (F))), 9.0, 0.1);
    // The knob value 0.0 passed to bellDb has no influence, since the cued branch uses its own
    // fixed deflection.
    for (double f : {100.0, 400.0, 1000.0, 3000.0, 8000.0})
        EXPECT_NEAR (toDb (m->mid1Section().magnitudeAt (float (f))), bellDb (F, 0.0, f, true), 0.25) << f;

    // Through the process: a tone at the band passes at +9 dB, other bands are out.
    const std::vector<float> out = runModel (*m, sine (kConsoleEqRate, F, 0.05, 96000));
    EXPECT_NEAR (toDb (toneAmplitude (out, kConsoleEqRate, F, 48000) / 0.05), 9.0, 0.1);

    // A cued shelf is a first-order pass filter at its corner: -3 dB there.
    auto low = eq ({{ConsoleEqParam::kCue, float (TAPI550A::kCueLow)}, {ConsoleEqParam::kLowFreq, 0.25f}}, 48000.0);
    const double cornerAtZero = 100.0 * std::pow (10.0, 12.0 / 20.0) * 1.1; // Low Gain 0.5: 0 dB, 12 dB away
    // The corner is at about 438 Hz, and a first-order filter passes half the power there, which
    // is 10 log10 (0.5) = -3.0103 dB.
    EXPECT_NEAR (toDb (low->lowSection().magnitudeAt (float (cornerAtZero))), -3.0103, 0.1);
}

TEST (ConsoleEq, SaturationMeterRisesOnlyWhileSaturating)
{
    auto m = eq ({{ConsoleEqParam::kGain, 6.0f}}, 48000.0);
    runModel (*m, sine (48000.0, 60.0, 1.0, 48000));
    EXPECT_FLOAT_EQ (m->getMeterValue (0), 1.0f);
    m->setNativeParameter (ConsoleEqParam::kSaturation, 0.0f, 0);
    // The same loud sine is played again, so the meter can only fall because saturation is off,
    // not because the input went quiet.
    runModel (*m, sine (48000.0, 60.0, 1.0, 32 * 600));
    EXPECT_FLOAT_EQ (m->getMeterValue (0), 0.0f) << "falls by 1 % a block to nothing";
}

TEST (ConsoleEq, OversamplingReportsAndKeepsThreeSamplesOfLatency)
{
    auto m = eq ({{ConsoleEqParam::kOversampling, 1.0f}}, 48000.0);
    ModelInfo info;
    m->getInfo (info);
    EXPECT_EQ (info.latency, 3);
    std::vector<float> click (256, 0.0f);
    click[10] = 1.0f;
    // Active: the dry path is aligned with the oversampled harmonics.
    std::vector<float> out = runModel (*m, click);
    // Sample 10 plus the reported 3 gives 13. Only the position is checked while the model is
    // active; the exact height is required once it is inactive.
    EXPECT_EQ (peakIndex (out), 13u);
    m->setActive (0);
    out = runModel (*m, click);
    EXPECT_EQ (peakIndex (out), 13u);
    EXPECT_FLOAT_EQ (out[13], 1.0f);
}
