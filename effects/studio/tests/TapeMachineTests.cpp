// The tape machine: mains hum at its harmonic levels and opposite in the two channels, hiss with
// the colour of its spectrum (white noise through the hiss peak, independent per channel), the
// record/playback gain law against the tape's analog filters, wow and flutter delays, and the
// bypass keeping the oversampler's delay.

#include "effects/studio/CakeTapeSim.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace
{
using TapeMachineParam = CakeTapeSim::Param;
constexpr double kTapeMachineRate = 48000.0;
/** The hum's fundamental: 376.98 rad/s. */
constexpr double kMainsHz = 376.98 / kTwoPi;

std::unique_ptr<CakeTapeSim> tape (std::initializer_list<std::pair<int, float>> settings)
{
    auto m = std::make_unique<CakeTapeSim>();
    m->setSampleRate (float (kTapeMachineRate), 2, 2);
    for (auto [index, value] : settings)
        m->setNativeParameter (index, value, 0);
    m->reset();
    return m;
}

/** Silent input for blocks; collects both outputs and the channel-1 hum. */
void runSilent (CakeTapeSim& m, int blocks, std::vector<float>& left, std::vector<float>& right,
                std::vector<float>* hum = nullptr)
{
    left.clear(), right.clear();
    SampleBlock in[2], out[2];
    in[0].fill (0);
    in[1].fill (0);
    for (int b = 0; b < blocks; ++b)
    {
        m.process (out, in, 0);
        left.insert (left.end(), out[0].data(), out[0].data() + kBlockSize);
        right.insert (right.end(), out[1].data(), out[1].data() + kBlockSize);
        if (hum) hum->insert (hum->end(), m.humBlock (0).data(), m.humBlock (0).data() + kBlockSize);
    }
}

/** Mean power of the first difference (x[n] - x[n-1]) of the left channel's noise, after the first block. */
double power (const std::vector<float>& x)
{
    double sum = 0.0;
    for (size_t i = kBlockSize; i < x.size(); ++i)
        sum += double (x[i]) * x[i];
    return sum / double (x.size() - kBlockSize);
}

double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 1; i < a.size(); ++i)
    {
        // First differences: the hum below 250 Hz is suppressed by more than 30 dB.
        const double da = a[i] - a[i - 1], db = b[i] - b[i - 1];
        ab += da * db, aa += da * da, bb += db * db;
    }
    return ab / std::sqrt (aa * bb);
}

/** Average power density of x in the band [lo, hi] Hz: Hann-windowed periodograms of
    4800-sample segments (10 Hz apart), averaged over the segments and the band. */
double bandPower (const std::vector<float>& x, double lo, double hi)
{
    constexpr size_t segment = 4800;
    double sum = 0.0;
    int n = 0;
    for (size_t at = 0; at + segment <= x.size(); at += segment)
    {
        const std::vector<float> part (x.begin() + long (at), x.begin() + long (at + segment));
        for (double f = lo; f <= hi; f += 10.0, ++n)
            sum += std::pow (toneAmplitude (part, kTapeMachineRate, f), 2.0);
    }
    return sum / n;
}
} // namespace

TEST (TapeMachine, HumHasItsFourHarmonicsAtTheirLevelsInOppositePolarity)
{
    auto m = tape ({{TapeMachineParam::kNoiseLevel, 10.0f}});
    std::vector<float> left, right, hum;
    runSilent (*m, 1500, left, right, &hum);
    for (int k = 0; k < CakeTapeSim::kHumHarmonics; ++k)
        EXPECT_NEAR (toneAmplitude (hum, kTapeMachineRate, kMainsHz * (k + 1)), CakeTapeSim::kHumAmplitudes[k],
                     0.002 * CakeTapeSim::kHumAmplitudes[k])
            << "harmonic " << k + 1;
    EXPECT_NEAR (hum[0], 0.3f + 0.0525f + 0.021f + 0.015f, 1e-6f) << "all start at their peak";

    // In the output the hum is opposite in the two channels: it cancels in their sum.
    std::vector<float> sum (left.size()), difference (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        sum[i] = left[i] + right[i], difference[i] = left[i] - right[i];
    EXPECT_GT (toneAmplitude (difference, kTapeMachineRate, kMainsHz), 20.0 * toneAmplitude (sum, kTapeMachineRate, kMainsHz));

    // Past a million samples the oscillators are renormalised and keep their amplitude.
    std::vector<float> lateHum;
    runSilent (*m, 34000, left, right);
    runSilent (*m, 1500, left, right, &lateHum);
    EXPECT_NEAR (toneAmplitude (lateHum, kTapeMachineRate, kMainsHz), 0.3, 0.003);
}

TEST (TapeMachine, HissIsColouredNoisePerChannelScaledByTheNoiseLevel)
{
    noiseSeed() = 1; // the shared white-noise generator, from its first value
    auto loud = tape ({{TapeMachineParam::kNoiseLevel, 10.0f}});
    std::vector<float> left, right;
    runSilent (*loud, 3000, left, right);
    EXPECT_LT (std::fabs (correlation (left, right)), 0.05) << "independent noise in each channel";

    // White noise through the +8 dB peak at 96 Hz (after the tape's low cut): the low band
    // stands well above the mids. The channels' sum is free of the hum, which is opposite in them.
    std::vector<float> sum (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        sum[i] = left[i] + right[i];
    const double low = bandPower (sum, 80.0, 120.0), mid = bandPower (sum, 2000.0, 3000.0);
    EXPECT_GT (toDb (std::sqrt (low / mid)), 5.0);
    EXPECT_LT (toDb (std::sqrt (low / mid)), 9.0);
    // Uniform noise of -1..1 has a power of 1/3; at 0.0005 and near-flat mids the total is of
    // that order (the hiss peak adds its share).
    const double expectedFlat = 0.0005 * 0.0005 / 3.0;
    EXPECT_GT (power (left), 0.8 * expectedFlat);
    EXPECT_LT (power (left), 20.0 * expectedFlat);

    auto half = tape ({{TapeMachineParam::kNoiseLevel, 5.0f}});
    std::vector<float> l2, r2;
    runSilent (*half, 3000, l2, r2);
    EXPECT_NEAR (std::sqrt (power (l2) / power (left)), 0.5, 0.03) << "0.0005 x the normalised level";

    auto off = tape ({{TapeMachineParam::kNoiseLevel, 0.01f}});
    runSilent (*off, 100, l2, r2);
    EXPECT_EQ (power (l2), 0.0) << "at 0.01 and below, no hiss and no hum";
    EXPECT_FALSE (off->hissAndHumOn());
}

TEST (TapeMachine, GainFollowsTheRecordLawAndTheTapeFilters)
{
    struct Case
    {
        float recordDb;
        double playback;
    };
    for (const Case c : {Case {0.0f, 1.0}, Case {6.0f, 1.0}, Case {-6.0f, 1.0}})
    {
        auto m = tape ({{TapeMachineParam::kRecLevel, c.recordDb}});
        const double a = 1.162 * std::pow (10.0, c.recordDb / 20.0);
        const double p = a > 1.0 ? 1.0 + 0.07 * (a - 1.0) : 1.0;
        // Speed 0, bias 0: low cut at 36 Hz, mid dip -1.4 dB at 340 Hz, Q 0.45.
        const double w = kTwoPi * 340.0, g = std::pow (10.0, 1.4 / 20.0); // a cut: the boost inverted
        const double hz = 1000.0;
        // The tape low-pass sits close to half the rate, where its corrected design departs
        // from the analog pole: it is taken as designed.
        const double filters = toDb (m->tapeLowPassSection().magnitudeAt (float (hz)))
                               + analogDb ({0.0, 1.0}, {kTwoPi * 36.0, 1.0}, hz)
                               + analogDb ({w * w, w / 0.45, 1.0}, {w * w, g * w / 0.45, 1.0}, hz);
        // The emphasis pair is designed to cancel; what its corrected designs leave is part of the tape.
        const double emphasis = toDb (double (m->preEmphasisSection().magnitudeAt (float (hz)))
                                      * m->deEmphasisSection().magnitudeAt (float (hz)));
        EXPECT_LT (std::fabs (emphasis), 0.2);
        const std::vector<float> out = runModel (*m, sine (kTapeMachineRate, hz, 0.003, 48000));
        EXPECT_NEAR (toDb (toneAmplitude (out, kTapeMachineRate, hz, 9600) / 0.003), toDb (a * p) + filters + emphasis, 0.02)
            << c.recordDb;
    }
}

TEST (TapeMachine, WowAndFlutterDelayOnlyWhenSet)
{
    std::vector<float> click (32 * 20, 0.0f);
    click[100] = 1.0f;
    auto still = tape ({});
    EXPECT_EQ (peakIndex (runModel (*still, click)), 100u);
    for (int param : {TapeMachineParam::kWow, TapeMachineParam::kFlutter})
    {
        auto moving = tape ({{param, 50.0f}});
        const size_t at = peakIndex (runModel (*moving, click));
        EXPECT_GT (at, 100u) << param;
        EXPECT_LT (at, 100u + size_t (0.02 * kTapeMachineRate)) << param;
    }
}

TEST (TapeMachine, BypassWithOversamplingKeepsItsDelay)
{
    auto m = tape ({{TapeMachineParam::kOversampling, 1.0f}});
    m->setActive (0);
    std::vector<float> click (256, 0.0f);
    click[40] = 1.0f;
    const std::vector<float> out = runModel (*m, click);
    EXPECT_EQ (peakIndex (out), 44u);
    EXPECT_FLOAT_EQ (out[44], 1.0f);
    EXPECT_EQ (m->getMeterValue (0), -10001.5f);
}
