// The passive program equaliser: the low network's own figures (-1.1 dB flat, +19 dB and
// -13.4 dB at 10 Hz) and every passive and mid section against its analog network in double
// precision, the cut filters, the latency of each saturation path with oversampling, and the
// display curve's limits.

#include "effects/studio/EQPultecDSP.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using ProgramEqParam = EQPultecDSP::Param;
using ProgramPoly = std::vector<double>;

std::unique_ptr<EQPultecDSP> programEq (std::initializer_list<std::pair<int, float>> settings, double rate = 96000.0)
{
    auto m = std::make_unique<EQPultecDSP>();
    m->setSampleRate (float (rate), 2, 2);
    for (auto [index, value] : settings)
        m->setNativeParameter (index, value, 0);
    m->reset(); // lands the glides
    return m;
}

/** The low network of boost b and attenuation a (0..1) at Low CPS 2, in dB. */
double lowNetworkDb (double b, double a, double hz)
{
    const double Rb = 72.0 + 504.00006 * (std::pow (15.0, b) - 1.0);
    const double Ra = 1000.0 + 7000.001 * (std::pow (15.0, a) - 1.0);
    const double C1 = 2.2e-8, C2 = 4.7e-7;
    const ProgramPoly num {0.35 * Rb * Ra + 1050.0 * Rb + 350000.0,
                    350000.0 * C1 * Ra + 350000.0 * C2 * Rb + 1050.0 * C1 * Rb * Ra, 350000.0 * C1 * C2 * Rb * Ra};
    const ProgramPoly den {0.001 * Ra * Rb + 65.0 * Rb + (0.022 * Rb + 132.0) * Ra + 372999.97,
                    (132.0 * C2 + 65.0 * C1) * Rb * Ra + 373000.0 * C2 * Rb + 373000.0 * C1 * Ra,
                    373000.0 * C1 * C2 * Rb * Ra};
    return analogDb (num, den, hz);
}

/** The fixed 42 Hz bump (+0.8 dB, Q 0.56) and the 9 Hz high-pass, in dB. */
double fixedDb (double hz)
{
    const double w = kTwoPi * 42.0, g = std::pow (10.0, 0.8 / 20.0), h = kTwoPi * 9.0;
    return analogDb ({w * w, g * w / 0.56, 1.0}, {w * w, w / 0.56, 1.0}, hz) + analogDb ({0.0, 1.0}, {h, 1.0}, hz);
}

/** The gain (dB) of a small tone through the model, after it settles. */
double toneGainDb (EQPultecDSP& m, double rate, double hz)
{
    const std::vector<float> out = runModel (m, sine (rate, hz, 0.01, size_t (rate)));
    return toDb (toneAmplitude (out, rate, hz, size_t (rate / 2)) / 0.01);
}
} // namespace

TEST (ProgramEq, LowNetworkKeepsItsOwnFigures)
{
    // The figures of the network itself.
    EXPECT_NEAR (lowNetworkDb (0, 0, 10.0), -1.1, 0.05);
    EXPECT_NEAR (lowNetworkDb (0, 0, 10000.0), -1.4, 0.1);
    EXPECT_NEAR (lowNetworkDb (1, 0, 10.0), 19.0, 0.3);
    EXPECT_NEAR (lowNetworkDb (0, 1, 10.0), -13.4, 0.3);

    struct Knobs
    {
        float boost, atten;
    };
    for (const Knobs k : {Knobs {0, 0}, Knobs {10, 0}, Knobs {0, 10}, Knobs {5, 5}, Knobs {10, 10}})
    {
        auto m = programEq ({{ProgramEqParam::kLowBoost, k.boost}, {ProgramEqParam::kLowAtten, k.atten}});
        for (double f : {10.0, 30.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0})
            EXPECT_NEAR (toDb (m->lowNetwork().magnitudeAt (float (f))),
                         lowNetworkDb (k.boost / 10.0, k.atten / 10.0, f), 0.1)
                << k.boost << "/" << k.atten << " at " << f;
    }

    // Through the process, with only the passive section and the fixed colouring.
    auto flat = programEq ({{ProgramEqParam::kCutsOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}}, 48000.0);
    for (double f : {100.0, 1000.0})
        EXPECT_NEAR (toneGainDb (*flat, 48000.0, f), lowNetworkDb (0, 0, f) + fixedDb (f), 0.05) << f;
}

TEST (ProgramEq, HighPeakAndShelfFollowTheirNetworks)
{
    const float kcs[7] = {3040, 4060, 5050, 7900, 10100, 12000, 16000};
    for (int sel = 0; sel < 7; sel += 3)
        for (float boost : {0.0f, 5.0f, 10.0f})
            for (float bw : {0.0f, 10.0f})
            {
                auto m = programEq ({{ProgramEqParam::kHighKcs, float (sel)}, {ProgramEqParam::kHighBoost, boost}, {ProgramEqParam::kBandwidth, bw}},
                                    192000.0);
                const double hb = boost / 10.0, b = bw / 10.0;
                const double k = (1.35 - 0.8 * b) * (hb + 0.5), w = kTwoPi * kcs[sel];
                const double g = std::pow (10.0, (0.83 - 0.3 * b) * hb);
                for (double f : {0.3 * kcs[sel], 0.7 * kcs[sel], double (kcs[sel]), 1.4 * kcs[sel]})
                    EXPECT_NEAR (toDb (m->highPeakSection().magnitudeAt (float (f))),
                                 analogDb ({w * w, g * w / k, 1.0}, {w * w, w / k, 1.0}, f), 0.2)
                        << sel << " " << boost << " " << bw << " at " << f;
            }
    const float corners[3] = {800, 1600, 3200};
    for (int sel = 0; sel < 3; ++sel)
        for (float atten : {0.0f, 4.0f, 10.0f})
        {
            auto m = programEq ({{ProgramEqParam::kAttenSel, float (sel)}, {ProgramEqParam::kHighAtten, atten}}, 192000.0);
            const double A = std::pow (10.0, -0.755 * std::pow (atten / 10.0, 2.0));
            const double t = 1.0 / (kTwoPi * corners[sel]);
            for (double f : {100.0, 1000.0, 5000.0, 15000.0})
                EXPECT_NEAR (toDb (m->highShelfSection().magnitudeAt (float (f))), analogDb ({1.0, A * t}, {1.0, t}, f),
                             0.1)
                    << sel << " " << atten << " at " << f;
        }
}

TEST (ProgramEq, MidBandsFollowTheirNetworksAndVanishBelowTheirThreshold)
{
    auto off = programEq ({{ProgramEqParam::kPeakBoost, 0.19f}, {ProgramEqParam::kDpBoost, 0.0f}, {ProgramEqParam::kPeak3Boost, 0.1f}});
    for (int band = 0; band < 3; ++band)
    {
        const BiquadSection& s = off->midBand (band);
        EXPECT_EQ (s.b0, 1.0f);
        EXPECT_EQ (s.b1, 0.0f);
        EXPECT_EQ (s.b2, 0.0f);
        EXPECT_EQ (s.a1, 0.0f);
        EXPECT_EQ (s.a2, 0.0f);
    }
    const double gain1 = std::pow (10.0, 12.3 / 20.0), gain3 = std::pow (10.0, 11.7 / 20.0);
    for (float boost : {3.0f, 10.0f})
    {
        auto m = programEq ({{ProgramEqParam::kPeakFreq, 2.0f}, {ProgramEqParam::kPeakBoost, boost}, {ProgramEqParam::kPeak3Freq, 1.0f}, {ProgramEqParam::kPeak3Boost, boost},
                             {ProgramEqParam::kDpFreq, 4.0f}, {ProgramEqParam::kDpBoost, boost}},
                            192000.0);
        const double n = boost / 10.0;
        const double c = 0.28, C = 3.3e-7, R = 2426.0 - 2401.0 * n;
        const ProgramPoly num1 {800.0 * gain1, 800.0 * C * (2500.0 - R) * gain1, 800.0 * c * C * gain1};
        const ProgramPoly den1 {3300.0, (R + 800.0) * (2500.0 - R) * C, 3300.0 * c * C};
        const double m3 = 0.375, C3 = 1.3666666e-8, R3 = 9604.0 * n + 296.0;
        const ProgramPoly num3 {3500.0 * gain3, 3500.0 * C3 * R3 * gain3, 3500.0 * C3 * m3 * gain3};
        const ProgramPoly den3 {13500.0, (13500.0 - R3) * C3 * R3, 13500.0 * C3 * m3};
        const double e = 0.1, Cd = 2.2e-7, Rd = 2376.5 * n + 74.0, Rp = 2500.0 - Rd, gd = std::pow (10.0, 5.0 / 20.0);
        const ProgramPoly numD {12500000.0 * gd, (5000.0 * Cd * Rd * Rp + 3.375e9 * Cd) * gd, 12500000.0 * Cd * e * gd};
        const ProgramPoly denD {22250000.0, (6300.0 * Cd * Rp + 8201000.0 * Cd) * Rd + 1.755e9 * Cd + 1701000.0 * Cd * Rp,
                         22250000.0 * Cd * e};
        for (double f : {50.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0})
        {
            EXPECT_NEAR (toDb (m->midBand (0).magnitudeAt (float (f))), analogDb (num1, den1, f), 0.2) << "band 1 at " << f;
            EXPECT_NEAR (toDb (m->midBand (1).magnitudeAt (float (f))), analogDb (numD, denD, f), 0.2) << "DP at " << f;
            EXPECT_NEAR (toDb (m->midBand (2).magnitudeAt (float (f))), analogDb (num3, den3, f), 0.2) << "band 3 at " << f;
        }
    }
}

TEST (ProgramEq, CutFiltersSitAtTheirTableFrequencies)
{
    constexpr double rate = 48000.0;
    // Low Cut 1: 50 Hz, where the second-order part is flat and the first-order part -3 dB.
    auto lowCut = programEq ({{ProgramEqParam::kEqpOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}, {ProgramEqParam::kLowCut, 1.0f}, {ProgramEqParam::kHighCut, 10.0f}}, rate);
    EXPECT_NEAR (toneGainDb (*lowCut, rate, 50.0), -3.0103 + fixedDb (50.0), 0.1);
    auto highCut = programEq ({{ProgramEqParam::kEqpOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}, {ProgramEqParam::kLowCut, 0.5f}, {ProgramEqParam::kHighCut, 0.0f}}, rate);
    EXPECT_NEAR (toneGainDb (*highCut, rate, 1500.0), -3.0103 + fixedDb (1500.0), 0.1);
    // Low Cut below 1 and High Cut 10 take the filters out even with HPF/LPF On.
    auto open = programEq ({{ProgramEqParam::kEqpOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}, {ProgramEqParam::kLowCut, 0.5f}, {ProgramEqParam::kHighCut, 10.0f}}, rate);
    EXPECT_NEAR (toneGainDb (*open, rate, 1000.0), fixedDb (1000.0), 0.05);
}

TEST (ProgramEq, EverySaturationPathKeepsTheReportedLatency)
{
    // With oversampling, the clip pass and the harmonic pass share one up-sampling: the dry
    // path is delayed once, by the latency that the model reports, in every combination.
    for (float type : {0.0f, 1.0f})
        for (float clipper : {1.0f, 0.0f})
        {
            auto m = programEq ({{ProgramEqParam::kEqpOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}, {ProgramEqParam::kCutsOn, 0.0f}, {ProgramEqParam::kOversampling, 1.0f},
                                 {ProgramEqParam::kSaturationType, type}, {ProgramEqParam::kClipper, clipper}},
                                48000.0);
            ModelInfo info;
            m->getInfo (info);
            ASSERT_EQ (info.latency, 3);
            std::vector<float> click (32 * 8, 0.0f);
            click[64] = 0.05f;
            EXPECT_EQ (peakIndex (runModel (*m, click)), 64u + 3u) << "type " << type << " clipper " << clipper;
            m->setActive (0);
            const std::vector<float> bypassed = runModel (*m, click);
            EXPECT_EQ (peakIndex (bypassed), 67u);
            EXPECT_FLOAT_EQ (bypassed[67], 0.05f);
        }
}

TEST (ProgramEq, CurveStaysWithinItsCacheAndItsLogarithms)
{
    auto m = programEq ({{ProgramEqParam::kCutsOn, 0.0f}, {ProgramEqParam::kMidOn, 0.0f}});
    std::vector<float> big (1100, 12345.0f);
    EXPECT_EQ (m->getDisplayData (EQPultecDSP::kResponseDb, big.data(), 1100), 1024);
    EXPECT_EQ (big[1024], 12345.0f) << "nothing written past the cache";
    // The response: the low network at 0/0 and the 42 Hz bump, which the display takes at the
    // square root of its magnitude (the 32 kHz low-pass is negligible at 22 Hz).
    const double bump = fixedDb (22.0) - analogDb ({0.0, 1.0}, {kTwoPi * 9.0, 1.0}, 22.0);
    EXPECT_NEAR (big[0], lowNetworkDb (0, 0, 22.0) + 0.5 * bump, 0.05);

    // Another count refills the cache for that count; the same request gives the same values.
    std::vector<float> coarse (100), fine (200), again (200);
    ASSERT_EQ (m->getDisplayData (EQPultecDSP::kResponseDb, coarse.data(), 100), 100);
    ASSERT_EQ (m->getDisplayData (EQPultecDSP::kResponseDb, fine.data(), 200), 200);
    ASSERT_EQ (m->getDisplayData (EQPultecDSP::kResponseDb, again.data(), 200), 200);
    EXPECT_EQ (fine, again);
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ (fine[size_t (2 * i)], coarse[size_t (i)]) << i;

    // Frequency to position on the 22 Hz .. 20 kHz axis, and back; no position for a
    // frequency at or below 0.
    float v = 1000.0f;
    const int position = m->getDisplayData (EQPultecDSP::kFrequencyToPosition, &v, 100);
    EXPECT_EQ (position, int (100.0 * std::log (1000.0 / 22.0) / std::log (909.09088)));
    v = float (position);
    EXPECT_NEAR (m->getDisplayData (EQPultecDSP::kPositionToFrequency, &v, 100), 1000, 70);
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        v = bad;
        EXPECT_EQ (m->getDisplayData (EQPultecDSP::kFrequencyToPosition, &v, 100), 0) << bad;
    }
    EXPECT_EQ (m->getDisplayData (4, big.data(), 10), 0);
}

TEST (ProgramEq, GlidesTakeOneAndFiveHundredthsPerBlock)
{
    auto m = programEq ({});
    m->setNativeParameter (ProgramEqParam::kLowBoost, 10.0f, 0);
    m->setNativeParameter (ProgramEqParam::kHighBoost, 10.0f, 0);
    auto target = programEq ({{ProgramEqParam::kLowBoost, 10.0f}, {ProgramEqParam::kHighBoost, 10.0f}});
    runSilence (*m, 99);
    EXPECT_NE (m->highPeakSection().b1, target->highPeakSection().b1) << "high boost: 0.01 a block";
    runSilence (*m, 2);
    EXPECT_EQ (m->highPeakSection().b1, target->highPeakSection().b1);
    runSilence (*m, 396);
    EXPECT_NE (m->lowNetwork().b0, target->lowNetwork().b0) << "low boost: 0.002 a block";
    runSilence (*m, 4);
    EXPECT_EQ (m->lowNetwork().b0, target->lowNetwork().b0);
}
