/*
 * Checks the frequency responses of the graphic, parametric and vintage equaliser kernels against
 * responses computed independently. A response test configures one kernel, multiplies the linear
 * magnitudes of its expected shelf and peak sections, then feeds sines through fresh copies of
 * that kernel and compares the two in decibels, within 0.05 dB. The copies keep filter memory from
 * one frequency out of the next measurement. Two further checks need no reference curve: flat
 * bands must pass samples through, and selections past the end of a frequency list must change
 * nothing.
 */
#include "effects/zuzir/ZuzirGraphicEq.h"
#include "effects/zuzir/ZuzirParametricEq.h"
#include "effects/zuzir/ZuzirVintageEq.h"
#include "effects/zuzir/tests/ZuzirToneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZuzirToneTest;

namespace
{
// Caps a band's design frequency at 0.49 of the sample rate, so it stays below Nyquist. At 8000 Hz
// the cap is 3920 Hz, so the 5000, 10000 and 15000 Hz bands all land there; at 44100 Hz it is
// 21609 Hz and no graphic band moves.
double designFrequency (double f, double fs)
{
    return std::min (f, 0.49 * fs);
}

struct GraphicCase
{
    int rate;
    // Decibels in band order: low shelf, five peaks, high shelf.
    float gains[7];
    // Control value from 0 to 1, not the filter Q itself; the peaks' Q is 1.9q + 0.1, so 0.5 gives
    // 1.05 and 1 gives 2.
    float q;
};

class GraphicEqResponse : public ::testing::TestWithParam<GraphicCase>
{
};

TEST_P (GraphicEqResponse, SevenBandsMatchTheCookbookSectionsInSeries)
{
    const GraphicCase& c = GetParam();
    const double fs = c.rate;
    const double bands[7] = {50, 100, 500, 1000, 5000, 10000, 15000};
    CEQ7 eq (c.rate);
    eq.setQ (c.q);
    eq.setLowShelfGain (c.gains[0]);
    for (int k = 1; k < 6; ++k)
        eq.setPeakGain (k, c.gains[k]);
    eq.setHighShelfGain (c.gains[6]);
    const double Q = 1.9 * c.q + 0.1;

    for (double f : logGrid (25.0, 0.45 * fs, 28))
    {
        // Sections in series multiply as linear magnitudes, so conversion to decibels waits until
        // the product is complete. Only the peaks depend on Q.
        double expected = lowShelfGain (f, designFrequency (bands[0], fs), c.gains[0], fs)
                          * highShelfGain (f, designFrequency (bands[6], fs), c.gains[6], fs);
        for (int k = 1; k < 6; ++k)
            expected *= peakGain (f, designFrequency (bands[k], fs), c.gains[k], Q, fs);
        // Processing changes the filter state, so the configured kernel itself never runs and
        // stays a clean template.
        CEQ7 probe = eq;
        const double measured = measureGain ([&] (float x) { return probe.process (0, x); }, f, fs);
        EXPECT_NEAR (toDb (measured), toDb (expected), 0.05) << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, GraphicEqResponse,
                          ::testing::Values (GraphicCase {44100, {6, -12, 0, 9, -18, 4, 12}, 0.5f},
                                             GraphicCase {48000, {-18, 18, 5, -7, 3, 0, -9}, 1.0f},
                                             GraphicCase {96000, {12, 0, -6, 15, 0, -3, 6}, 0.0f},
                                             GraphicCase {8000, {3, 6, -9, 12, 10, -10, 8}, 0.3f}));

TEST (GraphicEqKernel, TwelveBandsMatchTheirSectionsAndSkipFlatBands)
{
    const double fs = 44100;
    const double bands[12] = {63, 125, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000};
    const float gains[12] = {-16, 8, 0, 12, -4, 0, 6, -10, 16, 0, -8, 10};
    CEQ12 eq (44100);
    eq.setQ (0.7f);
    eq.setLowShelfGain (gains[0]);
    for (int k = 1; k < 11; ++k)
        eq.setPeakGain (k, gains[k]);
    eq.setHighShelfGain (gains[11]);
    const double Q = 1.9 * 0.7f + 0.1;
    for (double f : logGrid (30.0, 20000.0, 30))
    {
        double expected = lowShelfGain (f, bands[0], gains[0], fs) * highShelfGain (f, bands[11], gains[11], fs);
        for (int k = 1; k < 11; ++k)
            expected *= peakGain (f, bands[k], gains[k], Q, fs);
        CEQ12 probe = eq;
        const double measured = measureGain ([&] (float x) { return probe.process (1, x); }, f, fs);
        EXPECT_NEAR (toDb (measured), toDb (expected), 0.05) << "at " << f << " Hz";
    }

    // No gain is set here, so the bands are flat and the output must equal the input plus one
    // 1e-24 offset exactly. In float the offset vanishes beside 0.25 but dominates 1e-30, so the
    // last input is the one that reveals it.
    CEQ12 flat (44100);
    flat.setQ (0.5f);
    for (float x : {0.25f, -0.5f, 1e-30f})
        EXPECT_EQ (flat.process (0, x), x + 1e-24f);
}

struct ParametricCase
{
    int rate;
    bool threeBands;
    // Entry 1 of the three arrays is the middle band, which the two-band kernel does not have.
    float gains[3];
    float frequencies[3];
    float octaves[3];
};

class ParametricEqResponse : public ::testing::TestWithParam<ParametricCase>
{
};

TEST_P (ParametricEqResponse, BandsMatchTheBandwidthFormOfTheCookbookPeak)
{
    const ParametricCase& c = GetParam();
    const double fs = c.rate;
    CPEQ_3Band three (c.rate);
    CPEQ_2Band two (c.rate);
    // The cast gives both branches one common type, so the reference binds to the existing kernel
    // and the settings below reach the object that is copied later.
    CParametricEq& eq = c.threeBands ? static_cast<CParametricEq&> (three) : two;
    for (int k = 0; k < 3; ++k)
        eq.setPeak (c.gains[k], c.frequencies[k], c.octaves[k], k);

    for (double f : logGrid (25.0, 0.45 * fs, 28))
    {
        double expected = 1.0;
        for (int k = 0; k < 3; ++k)
        {
            // Band 1 was still set on the two-band kernel, so leaving it out here proves that the
            // setting has no effect: the 20 dB peak at 500 Hz in the 48000 Hz case must not show.
            if (k == 1 && ! c.threeBands) continue;
            // The capped frequency feeds the bandwidth conversion too, because the Q for a given
            // octave width depends on where the band sits relative to the sample rate.
            const double f0 = designFrequency (c.frequencies[k], fs);
            expected *= peakGain (f, f0, c.gains[k], bandwidthToQ (f0, c.octaves[k], fs), fs);
        }
        // Both concrete kernels are copied, since a copy made through the base reference would
        // slice off the derived part.
        CPEQ_3Band probeThree = three;
        CPEQ_2Band probeTwo = two;
        CParametricEq& probe = c.threeBands ? static_cast<CParametricEq&> (probeThree) : probeTwo;
        const double measured = measureGain ([&] (float x) { return probe.process (0, x); }, f, fs);
        EXPECT_NEAR (toDb (measured), toDb (expected), 0.05) << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, ParametricEqResponse,
                          ::testing::Values (ParametricCase {44100, true, {12, -8, 15}, {120, 2000, 9000}, {1.0f, 1.0f, 0.4f}},
                                             ParametricCase {44100, true, {-20, 20, -6}, {30, 6000, 16000}, {1.9f, 1.0f, 1.9f}},
                                             ParametricCase {48000, false, {10, 20, -14}, {7000, 500, 900}, {0.1f, 1.0f, 1.2f}},
                                             ParametricCase {96000, true, {-3, 6, 9}, {300, 1500, 12000}, {0.6f, 1.0f, 0.8f}}));

TEST (VintageEqKernels, LowBoostScalesWithItsFrequencyAndSectionsMatchTheirDesigns)
{
    const double fs = 44100;
    C_PEQ2B eq (44100);
    // Aims at the middle of the first of seven equal slots, so rounding cannot tip the choice into
    // a neighbouring item.
    eq.setLowFreq (0.0f / 7 + 1.0f / 14); // 20 Hz
    eq.setLowBoost (1.0f);
    eq.setLowAtten (0.0f);
    eq.setHighFreq (0.4f + 0.05f); // 8000 Hz
    eq.setBandwidth (0.5f);
    eq.setHighBoost (0.5f);
    eq.setHighAttenFreq (0.445f);
    eq.setHighAtten (0.3f);
    EXPECT_EQ (eq.getLowFreq(), 20.0f);
    EXPECT_EQ (eq.getHighFreq(), 8000.0f);
    EXPECT_NEAR (eq.getHighAttenFreq(), 10785.0f, 0.01f);
    for (double f : logGrid (10.0, 20000.0, 24))
    {
        // Full low boost at 20 Hz is expected as 40 dB with Q 1, and the half-way high boost as 10
        // dB with Q 0.55. Low attenuation is zero and adds no factor. The shelf frequency uses the
        // float 0.445 widened to double, matching the value the kernel received: 13000 * 0.445 +
        // 5000 = 10785 Hz.
        const double expected = peakGain (f, 20, 40, 1.0, fs) * peakGain (f, 8000, 10, 0.55, fs)
                                * highShelfGain (f, 13000.0 * double (0.445f) + 5000.0, -6, fs);
        C_PEQ2B probe = eq;
        const double measured = measureGain ([&] (float x) { return probe.process (0, x); }, f, fs, 65536);
        EXPECT_NEAR (toDb (measured), toDb (expected), 0.05) << "at " << f << " Hz";
    }

    C_PEQ2A three (48000);
    // Gain comes before frequency here, the reverse of the reference helpers' order. No Q is
    // passed; the peak is expected to have Q 1.
    three.setBand (C_PEQ2A::kLowShelf, 15.0f, 30.0f);
    three.setBand (C_PEQ2A::kPeaking, -9.0f, 800.0f);
    three.setBand (C_PEQ2A::kHighShelf, 6.0f, 12000.0f);
    for (double f : logGrid (15.0, 21000.0, 24))
    {
        const double expected = lowShelfGain (f, 30, 15, 48000) * peakGain (f, 800, -9, 1.0, 48000)
                                * highShelfGain (f, 12000, 6, 48000);
        C_PEQ2A probe = three;
        const double measured = measureGain ([&] (float x) { return probe.process (1, x); }, f, 48000, 65536);
        EXPECT_NEAR (toDb (measured), toDb (expected), 0.05) << "at " << f << " Hz";
    }
}

// Valid choices come first, giving 100 Hz and 18000 Hz; the full-scale 1.0 then points past both
// lists and must leave those values standing.
TEST (VintageEqKernels, ItemsBeyondTheListsKeepTheFrequency)
{
    C_PEQ2B eq (44100);
    eq.setLowFreq (5.0f / 7 + 1.0f / 14);
    eq.setHighFreq (0.95f);
    eq.setLowFreq (1.0f);
    eq.setHighFreq (1.0f);
    EXPECT_EQ (eq.getLowFreq(), 100.0f);
    EXPECT_EQ (eq.getHighFreq(), 18000.0f);
}
} // namespace
