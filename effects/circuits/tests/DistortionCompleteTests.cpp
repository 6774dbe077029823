// The amp-simulator pedal on the tube-distortion core: its filters are designed at the host's rate to sound
// as they do at 44.1 kHz.

#include "effects/circuits/DistortionComplete.h"
#include "effects/circuits/tests/ModelSignals.h"
#include "effects/studio/ModelFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

using namespace model_signals;

namespace
{
using cd = std::complex<double>;

cd poly (cd s, std::initializer_list<double> c)
{
    cd sum, power = 1.0;
    for (double k : c)
    {
        sum += k * power;
        power *= s;
    }
    return sum;
}

/** The filters between the triode stages, which run at twice the rate. */
cd stageFilters (cd s)
{
    const double tauMod = 0.0041998;
    return tauMod * s / (tauMod * s + 1.0) / (7.26e-5 * s + 1.0);
}

/** The sections at the sample rate, at the pedal's defaults (Drive 5, Low and High 5, Mic,
    Mod and Amp 0). */
cd rateFilters (cd s)
{
    const double tauIn = 0.000484;
    const double ra = 50000.0, rb = 50000.0, rc = 50000.0, rd = 50000.0, ab = ra * rb, abd = ab * rd;
    const cd lowHighN = poly (
        s, {ra + 10000.0, (3.2e-8 * rb + 0.001486) * ra + 13.66 + 0.00042 * rb,
            ((3.2e-16 * rb + 4.53e-12) * ra + 4.2e-12 * rb + (1e-16 * ra + 1e-12) * rd + 3.33e-8) * rc
                + ((2.2e-16 * rb + 2.53e-12) * ra + 3.3e-9 + 2.2e-12 * rb) * rd + 8.052e-8 * (ra + rb) + 1.5092e-11 * ab,
            (7.326e-16 * rb + 2.2e-20 * ra * rd + 7.326e-16 * ra + 2.2e-24 * abd + 1.4366e-19 * ab + 2.2e-20 * rb * rd) * rc
                + (7.26e-17 * rb + 7.26e-17 * ra + 5.566e-20 * ab) * rd + 1.77144e-15 * ab,
            (1.61172e-23 * ab + 4.84e-28 * abd) * rc + 1.5972e-24 * abd});
    const cd lowHighD = poly (
        s, {rb + 10000.0, (3.2e-8 * rb + 0.00042) * ra + 13.66 + 0.001486 * rb,
            ((2.2e-16 * rb + 2.2e-12) * ra + 2.53e-12 * rb + (1e-16 * rb + 1e-12) * rd + 3.3e-9) * rc
                + ((3.2e-16 * rb + 4.2e-12) * ra + 3.33e-8 + 4.53e-12 * rb) * rd + 1.5092e-11 * ab + 0.008052001,
            (7.26e-17 * rb + 2.2e-20 * ra * rd + 7.26e-17 * ra + 5.566e-20 * ab + 2.2e-24 * abd + 2.2e-20 * rb * rd) * rc
                + (7.326e-16 * rb + 7.326e-16 * ra + 1.4366e-19 * ab) * rd + 1.77144e-15 * ab,
            (1.5972e-24 * ab + 4.84e-28 * abd) * rc + 1.61172e-23 * abd});
    return tauIn * s / (tauIn * s + 1.0)
           * poly (s, {0.0, 6.8178e-5, 3.90933e-7}) / poly (s, {1.0, 0.00126126, 2.34987e-7})
           * poly (s, {22000.0, 10.34}) / poly (s, {32000.0, 59.37968, 0.0010773593, 5.3503296e-8})
           / poly (s, {1.0, 6.6e-5, 2.3958e-9}) / (7.26e-5 * s + 1.0)
           * s * poly (s, {7.26e6, 1927.82, 0.222575, 1.02393e-5})
           / poly (s, {4.124e9, 8.15804e6, 3583.33, 0.263409, 3.10283e-6}) * lowHighN / lowHighD;
}
} // namespace

TEST (AmpSimulatorPedal, DesignsAtTheHostRate)
{
    std::unique_ptr<TEffect> created (createTEffectModel (kModelAmpSimulator));
    auto* pedal = dynamic_cast<BSansAmpGT2*> (created.get());
    ASSERT_NE (pedal, nullptr);
    EXPECT_EQ (pedal->getSampleRate(), 44100.0f);
    ModelInfo info;
    pedal->getInfo (info);
    EXPECT_EQ (info.numParams, 10);
    EXPECT_EQ (info.latency, 20);

    for (double rate : {48000.0, 96000.0})
    {
        pedal->setSampleRate (float (rate), 2, 2);
        EXPECT_EQ (pedal->getSampleRate(), float (rate));
        EXPECT_EQ (pedal->getStageRate(), float (2.0 * rate));

        // The triode stages add constant small-signal gains: the response's shape, relative
        // to 1 kHz, is the filters' alone.
        constexpr double amplitude = 1e-5, reference = 1000.0;
        auto measure = [&] (double f) {
            pedal->reset();
            return std::abs (toneAt (runSine (*pedal, rate, f, amplitude, 600, 300), rate, f, 0));
        };
        // Each section's bilinear transform maps f to the analog frequency 2 r tan(pi f / r) of its rate r.
        // The filters at the sample rate sound at every rate as they do at 44.1 kHz, where they were voiced.
        auto analog = [&] (double f) {
            auto at = [f] (double r) { return cd (0.0, 2.0 * r * std::tan (std::numbers::pi * f / r)); };
            return std::abs (rateFilters (at (44100.0)) * stageFilters (at (2.0 * rate)));
        };
        const double atReference = measure (reference);
        // In the treble a low-pass stands in for what 44.1 kHz's mapping takes; it matches within half a dB.
        const struct
        {
            double f, toleranceDb;
        } points[] = {{300.0, 0.25}, {3000.0, 0.6}, {6000.0, 0.6}, {9000.0, 0.6}};
        for (const auto& p : points)
            EXPECT_NEAR (toDb (measure (p.f) / atReference), toDb (analog (p.f) / analog (reference)), p.toleranceDb)
                << p.f << " Hz at " << rate;
    }
}

TEST (AmpSimulatorPedal, DriveRaisesHarmonicsAndIndexesAreChecked)
{
    constexpr double rate = 48000.0, f = 500.0;
    double thd[2];
    for (int i = 0; i < 2; ++i)
    {
        BSansAmpGT2 pedal;
        pedal.setSampleRate (float (rate), 2, 2);
        pedal.setParameter (DistortionComplete::kDrive, i == 0 ? 0.0f : 1.0f, 0);
        thd[i] = harmonicDistortion (runSine (pedal, rate, f, 0.01, 300, 300), rate, f);
    }
    EXPECT_GT (thd[1], 1.3 * thd[0]) << thd[0] << " -> " << thd[1];

    BSansAmpGT2 pedal;
    EXPECT_EQ (pedal.setParameter (10, 1.0f, 0), 0.0f);
    EXPECT_EQ (pedal.setNativeParameter (-1, 1.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ (pedal.setNativeParameter (DistortionComplete::kMode4, 7.0f, 0), 1.0f) << "clamped to 2";
}
