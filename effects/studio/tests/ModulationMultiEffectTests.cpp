// The modulation multi-effect against its formulas: the mix and run-gain laws, the stereo
// matrix, the Dual fade time, the engines' LFO rates under the envelope, the Ensemble's and the
// Symphonic's pitch wobble measured from the output, the Dimension delay measured with an impulse,
// and delay targets kept inside the rings at the highest rates.

#include "effects/studio/GemModulaDSP.h"
#include "effects/studio/tests/StudioTestSupport.h"
#include "foundation/testing/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr float kFs = 44100.0f;

/** Runs blocks of a stereo signal through the model; returns the two output channels. */
struct Runner
{
    GemModulaDSP model;
    explicit Runner(float fs = kFs) { model.setSampleRate(fs, 2, 2); }

    void set(int index, float value) { model.setParameter(index, value, 0); }

    std::vector<float> run(const std::vector<float>& in, std::vector<float>* right = nullptr)
    {
        std::vector<float> left(in.size()), r(in.size());
        SampleBlock inputs[2], outputs[2];
        for (size_t start = 0; start + kBlockSize <= in.size(); start += kBlockSize)
        {
            inputs[0].assign(&in[start]);
            inputs[1].assign(&in[start]);
            model.process(outputs, inputs, 0);
            for (int i = 0; i < kBlockSize; ++i)
            {
                left[start + size_t(i)] = outputs[0][i];
                r[start + size_t(i)] = outputs[1][i];
            }
        }
        if (right != nullptr) *right = r;
        return left;
    }
};

/** The local maxima (amplitude, Hz) of the spectrum of the pitch wobble of x (the deviations of
    its zero-crossing periods) from 0.2 to 8 Hz in 0.01 Hz steps, strongest first. */
std::vector<std::pair<double, double>> wobblePeaks(const std::vector<float>& x)
{
    const std::vector<double> periods = risingZeroCrossingPeriods(x);
    double mean = 0.0;
    for (double p : periods)
        mean += p;
    mean /= double(periods.size());
    const double periodRate = kFs / mean;
    std::vector<double> hz, amplitude;
    for (double f = 0.2; f < 8.0; f += 0.01)
    {
        double re = 0.0, im = 0.0;
        for (size_t k = 0; k < periods.size(); ++k)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(k) / double(periods.size()));
            const double phase = 2.0 * M_PI * f * double(k) / periodRate;
            re += w * (periods[k] - mean) * std::cos(phase);
            im += w * (periods[k] - mean) * std::sin(phase);
        }
        hz.push_back(f);
        amplitude.push_back(std::hypot(re, im));
    }
    std::vector<std::pair<double, double>> peaks;
    for (size_t k = 1; k + 1 < hz.size(); ++k)
        if (amplitude[k] > amplitude[k - 1] && amplitude[k] >= amplitude[k + 1]) peaks.emplace_back(amplitude[k], hz[k]);
    std::sort(peaks.rbegin(), peaks.rend());
    return peaks;
}
} // namespace

TEST(GemModulaDSP, MixAndRunGainLaws)
{
    // Mix 0: the dry signal alone at the output level; stopped: the dry signal at unity.
    const std::vector<float> in = sine(kFs, 440.0, 0.5, 32 * 600);
    {
        Runner r;
        r.set(13, 0.0f);      // Mix 0 %
        r.set(14, 0.75f);     // Out Level +7.5 dB
        const std::vector<float> out = r.run(in);
        const float level = std::pow(10.0f, 7.5f / 20.0f);
        for (size_t i = in.size() - 64; i < in.size(); ++i)
            ASSERT_NEAR(out[i], level * in[i], 1e-4f) << i;
    }
    {
        Runner r;
        r.set(14, 0.25f);     // -7.5 dB: the dry path goes back to unity when stopped
        r.model.setActive(0);
        const std::vector<float> out = r.run(in);
        for (size_t i = in.size() - 64; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i], 1e-4f) << i;
    }
}

TEST(GemModulaDSP, StereoZeroIsMonoAndMinusHundredSwaps)
{
    // Mix 100 % leaves only the wet pair; Dual off leaves channel 1 to the first instance.
    const std::vector<float> in = sine(kFs, 300.0, 0.5, 32 * 400);
    Runner mono;
    mono.set(13, 1.0f);
    mono.set(12, 0.5f); // Stereo 0
    std::vector<float> right;
    const std::vector<float> left = mono.run(in, &right);
    for (size_t i = in.size() - 256; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], right[i]);

    // -100: left' = -0.0325 L + 1.0325 R against +100, the plain pair.
    Runner plain, swapped;
    for (Runner* r : {&plain, &swapped})
        r->set(13, 1.0f);
    plain.set(12, 1.0f);
    swapped.set(12, 0.0f);
    std::vector<float> pr, sr;
    const std::vector<float> pl = plain.run(in, &pr);
    const std::vector<float> sl = swapped.run(in, &sr);
    const float g = -1.065f, a = (g + 1.0f) / 2.0f, b = (1.0f - g) / 2.0f;
    // The plain pair at +100 is the engine pair mixed with g = 1.065; undo it to predict -100.
    const float gp = 1.065f, ap = (gp + 1.0f) / 2.0f, bp = (1.0f - gp) / 2.0f, det = ap * ap - bp * bp;
    for (size_t i = in.size() - 256; i < in.size(); ++i)
    {
        const float l = (ap * pl[i] - bp * pr[i]) / det, r = (ap * pr[i] - bp * pl[i]) / det;
        ASSERT_NEAR(sl[i], a * l + b * r, 1e-4f);
        ASSERT_NEAR(sr[i], b * l + a * r, 1e-4f);
    }
}

TEST(GemModulaDSP, DualFadesInOverAFifthOfASecond)
{
    Runner r;
    r.run(std::vector<float>(32, 0.0f)); // started: the switch now fades
    r.set(11, 1.0f);
    const int blocks = int(std::ceil(kFs / 160.0f)); // 0.2 s of blocks
    r.run(std::vector<float>(size_t(32 * (blocks - 1)), 0.0f));
    EXPECT_LT(r.model.getDualCrossfade(), 1.0f);
    r.run(std::vector<float>(32, 0.0f));
    EXPECT_EQ(r.model.getDualCrossfade(), 1.0f);

    Runner before; // set before the first block: no fade
    before.set(10, 1.0f);
    EXPECT_EQ(before.model.getDualCrossfade(), 1.0f);
}

TEST(GemModulaDSP, EnginesFollowSpeedAndTheEnvelope)
{
    // A loud input drives the envelope past 1, so Speed Env +-100 scales the rate by the base
    // raised to +-1: 4 for the Dimension and Symphonic, 3 for the Ensemble.
    const std::vector<float> loud = sine(kFs, 200.0, 0.9, 32 * 800);
    struct Case
    {
        int engine;
        int speedEntry, envEntry;
        float speedValue;
        float env;
        float factor;
    };
    const Case cases[] = {{0, 37, 40, 0.5f, 1.0f, 4.0f}, {0, 37, 40, 0.5f, 0.0f, 0.25f},
                          {1, 15, 18, 0.5f, 1.0f, 3.0f}, {2, 59, 62, 0.5f, 0.0f, 0.25f}};
    for (const Case& c : cases)
    {
        Runner r;
        r.set(0, c.engine * 0.5f);
        r.set(c.speedEntry, c.speedValue);
        r.set(c.envEntry, c.env);
        r.run(loud);
        ASSERT_GT(r.model.getEnvelope(), 1.0f);
        const float speed = GemModulaDSP::parameterTable()[c.speedEntry].range.toNative(c.speedValue);
        if (c.engine == 0)
            EXPECT_NEAR(r.model.dimension(0).lfo.rate, speed * c.factor, 1e-3f * speed);
        else if (c.engine == 1)
        {
            const float rates[3] = {3.876923f, 4.8f, 1.3f};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(r.model.ensemble(0).lfo[i].rate, rates[i] * speed * c.factor, 1e-3f * rates[i] * speed);
        }
        else
        {
            EXPECT_NEAR(r.model.symphonic(0).lfo[1].rate, speed * c.factor, 1e-3f * speed);
            EXPECT_NEAR(r.model.symphonic(0).lfo[0].rate, 0.13477089f * speed * c.factor, 1e-3f * speed);
        }
    }
}

TEST(GemModulaDSP, EnsembleAndSymphonicPitchWobblesAtTheirLfoRates)
{
    // A 100 Hz sine through the wet path alone (Mix 100 %, no random drift), the envelopes at 0.
    // Ensemble: three voices swept by LFOs at 3.876923 c, 4.8 c and 1.3 c, the strongest the
    // deepest sweep (4.8 c). Symphonic: the left output sums two lines whose delays follow
    // sin(2 pi cos(2 pi q)) of LFO 2's phase q (d Hz) at q and q + 0.32: harmonic n of their pitch
    // wobble weighs n J_n(2 pi) |cos(0.32 pi n)|, largest for n = 7 (1.61), then 5 (1.15).
    struct Case
    {
        int engine, speedEntry;
        std::vector<double> factors; // expected peaks as multiples of the speed, strongest first
    };
    const Case cases[] = {{1, 15, {4.8, 3.876923, 1.3}}, {2, 59, {7.0, 5.0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.engine);
        Runner r;
        r.set(0, c.engine * 0.5f);
        r.set(9, 0.0f);  // "Random"
        r.set(13, 1.0f); // "Mix"
        r.set(c.speedEntry, 0.5f);
        r.run(sine(kFs, 100.0, 0.5, size_t(kFs)));
        const std::vector<float> out = r.run(sine(kFs, 100.0, 0.5, size_t(8 * kFs)));
        const double speed = GemModulaDSP::parameterTable()[c.speedEntry].range.toNative(0.5f);
        const auto peaks = wobblePeaks(out);
        ASSERT_GE(peaks.size(), c.factors.size());
        for (size_t k = 0; k < c.factors.size(); ++k)
        {
            const double expected = c.factors[k] * speed;
            // The two strongest come in order; a weaker third may sit among the next few.
            bool found = false;
            for (size_t p = (k < 2 ? k : 2); p < std::min(peaks.size(), k < 2 ? k + 1 : size_t(6)); ++p)
                found = found || std::fabs(peaks[p].second - expected) <= 0.03 * expected;
            EXPECT_TRUE(found) << "no wobble at " << expected << " Hz; peak " << k << " at " << peaks[k].second;
        }
    }
}

TEST(GemModulaDSP, DimensionDelaysByItsBaseDelayWithoutDepth)
{
    // Depth 0 and no random: both voices sit at the voicing's base delay. Mode 2 alone: 3.265 ms.
    for (const auto& [modeEntry, baseSeconds] : {std::pair{34, 0.003265}, std::pair{33, 0.006576}, std::pair{-1, 0.0041}})
    {
        Runner r;
        r.set(13, 1.0f);
        r.set(12, 1.0f);
        r.set(41, 0.0f); // depth
        if (modeEntry >= 0) r.set(modeEntry, 1.0f);
        r.run(std::vector<float>(32 * 100, 0.0f)); // let mix and amount settle
        std::vector<float> impulse(32 * 40, 0.0f);
        impulse[0] = 0.5f;
        const std::vector<float> out = r.run(impulse);
        size_t peak = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
        const double expected = baseSeconds * kFs;
        // The voice filters add a few samples of group delay after the line.
        EXPECT_GE(double(peak), expected - 1.0) << baseSeconds;
        EXPECT_LE(double(peak), expected + 6.0) << baseSeconds;
    }
}

TEST(GemModulaDSP, DelayTargetsStayInsideTheRings)
{
    EXPECT_EQ(ModulaEngineBase::ringTarget(1e9f), float(ModulaEngineBase::kRingSize - 2));
    EXPECT_EQ(ModulaEngineBase::ringTarget(-5.0f), 0.0f);
    EXPECT_EQ(ModulaEngineBase::ringTarget(std::nanf("")), 0.0f);
    // At 384 kHz the deepest settings ask for more than the rings hold; the output stays finite.
    const std::vector<float> loud = sine(kFs, 150.0, 1.0, 32 * 400);
    for (int engine = 0; engine < 3; ++engine)
    {
        Runner r(384000.0f);
        r.set(0, engine * 0.5f);
        r.set(9, 1.0f); // random
        r.set(13, 1.0f);
        for (int base : {15, 37, 59})
            for (int offset : {4, 5, 7, 8})
                r.set(base + offset, 1.0f); // depth, depth env, amount, amount env
        std::vector<float> right;
        const std::vector<float> left = r.run(loud, &right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << engine << " " << i;
            ASSERT_LT(std::fabs(left[i]), 100.0f);
        }
    }
}
