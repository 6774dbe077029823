// The two phasers against the analytic response of their all-pass chains: with the LFO held
// still, the measured response (an impulse through the unit) equals the chain's transfer
// function in double precision, so the notches sit where the chain and the LFO phase put them.

#include "effects/rack/units/EffPhaser.h"
#include "effects/rack/units/VOdizOvuvor.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
using Complex = std::complex<double>;
constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

/** The response of a recorded impulse response at f Hz (a direct DFT in double precision). */
Complex responseAt(const std::vector<float>& ir, double f)
{
    Complex sum = 0.0;
    const double w = 2.0 * kPi * f / kRate;
    for (size_t n = 0; n < ir.size(); ++n)
        sum += double(ir[n]) * std::polar(1.0, -w * double(n));
    return sum;
}

/** Runs warm-up frames of silence, then an impulse of the given size and frames - 1 of silence. */
StereoSignal impulseThrough(EffModule& unit, size_t warmUp, size_t frames, float size = 1.0f)
{
    StereoSignal quiet(warmUp);
    runUnit(unit, quiet);
    StereoSignal signal(frames);
    signal.left[0] = signal.right[0] = size;
    runUnit(unit, signal);
    return signal;
}

/** Frequencies of a log-spaced grid between lo and hi. */
std::vector<double> grid(double lo, double hi, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back(lo * std::pow(hi / lo, double(i) / double(count - 1)));
    return f;
}

/** The frequency of the smallest |H| around f0: a coarse search over +-20 %, then a fine one around the best. */
template <class Response>
double notchNear(double f0, Response&& h)
{
    double best = f0;
    for (double span : {0.2, 0.004})
    {
        const double centre = best;
        double smallest = 1e30;
        for (int i = -200; i <= 200; ++i)
        {
            const double f = centre * (1.0 + span * double(i) / 200.0);
            const double m = std::abs(h(f));
            if (m < smallest)
            {
                smallest = m;
                best = f;
            }
        }
    }
    return best;
}

/** The EZ-Phaser's stage (-a + z^-1) / (1 - a z^-1) at corner position m = tan(w0 / 2). */
Complex ezStage(double m, double f)
{
    const double a = (1.0 - m) / (1.0 + m);
    const Complex z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
    return (-a + z1) / (1.0 - a * z1);
}

struct EzCase
{
    const char* name;
    float poles;
    float feedback;
    float depth;
    int lfoFrames; // frames run at 3 Hz before the LFO is stopped
};
} // namespace

TEST(EzPhaser, ResponseIsTheFeedbackAllPassChainAtTheLfoPosition)
{
    const EzCase cases[] = {
        {"four stages, no feedback", 0.0f, 0.0f, 0.0f, 0},
        {"eight stages, feedback 0.5", intToParam(1), 0.5f, 0.0f, 0},
        {"four stages, feedback above the limit", 0.0f, 1.0f, 0.0f, 0},
        {"eight stages, LFO an eighth of a cycle on", intToParam(1), 0.3f, 0.8f, 2000},
    };
    for (const EzCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EffPhaser unit;
        unit.setSampleRate(float(kRate));
        unit.setParameter(3, 0.0f); // free-running
        unit.setParameter(1, c.lfoFrames > 0 ? 0.2f : 0.0f); // 3 Hz, or standing still
        unit.setParameter(0, 0.5f);
        unit.setParameter(2, c.depth);
        unit.setParameter(4, c.poles);
        unit.setParameter(5, 0.5f); // centre 1100 Hz
        unit.setParameter(6, c.feedback);
        unit.setParameter(7, 0.8f);
        StereoSignal moving(size_t(c.lfoFrames));
        runUnit(unit, moving);
        unit.setParameter(1, 0.0f);
        const std::vector<float> ir = impulseThrough(unit, 1024, 32768).left;

        const int stages = c.poles > 0.0f ? 8 : 4;
        ASSERT_EQ(unit.getStageCount(), stages);
        const double feedback = std::min(c.feedback, 0.95f);
        const double nyquist = kRate / 2.0;
        const double lower = 1100.0 * (1.0 - c.depth) / nyquist, upper = 1100.0 * (1.0 + c.depth) / nyquist;
        const double v = std::cos(2.0 * kPi * 3.0 * c.lfoFrames / kRate);
        const double m = (v + 1.0) * 0.5 * (upper - lower) + lower;
        // The chain's output of the previous sample feeds back into its input.
        auto expected = [&](double f) {
            const Complex chain = std::pow(ezStage(m, f), stages);
            const Complex z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
            return 0.8 * (0.5 + 0.5 * chain / (1.0 - feedback * z1 * chain));
        };
        for (double f : grid(40.0, 20000.0, 120))
            EXPECT_NEAR(std::abs(responseAt(ir, f)), std::abs(expected(f)), 2e-3 * (1.0 + std::abs(expected(f))))
                << f << " Hz";

        // The first notch lies near where every stage turns the phase by pi / stages.
        const double nearNotch = kRate / kPi * std::atan(m * std::tan(kPi / (2.0 * stages)));
        const double firstNotch = notchNear(nearNotch, expected);
        const double measured = notchNear(nearNotch, [&](double f) { return responseAt(ir, f); });
        EXPECT_NEAR(measured, firstNotch, firstNotch * 0.003);
    }
}

TEST(EzPhaser, MixGlidesOver128SamplesOnBothChannels)
{
    EffPhaser unit;
    unit.setSampleRate(float(kRate));
    StereoSignal settle(512);
    runUnit(unit, settle);
    unit.setParameter(7, 1.0f);
    unit.setParameter(0, 0.0f); // dry only, reached in 128 samples
    StereoSignal dc(256);
    std::fill(dc.left.begin(), dc.left.end(), 1.0f);
    std::fill(dc.right.begin(), dc.right.end(), 1.0f);
    StereoSignal original = dc;
    runUnit(unit, dc, 1);
    for (size_t i = 130; i < dc.size(); ++i)
    {
        EXPECT_FLOAT_EQ(dc.left[i], original.left[i]);
        EXPECT_FLOAT_EQ(dc.right[i], dc.left[i]);
    }
    EXPECT_NE(dc.left[60], original.left[60]); // still gliding halfway
}

TEST(ZavAredev, ChannelsRespondAsTheirChainsAtTheirLfoPhases)
{
    // Two units fed alike but for the impulse: their difference is the response, free of the input noise.
    auto setUp = [](VOdizOvuvor& unit) {
        unit.setSampleRate(float(kRate));
        const std::pair<int, float> settings[] = {
            {5, 0.0f}, {1, 0.0f},  {0, 0.5f},  {2, 0.2f},  {3, 0.6f}, {4, intToParam(6)}, {6, 0.5f},
            {7, 0.3f}, {8, 0.0f},  {13, 0.0f}, {14, 0.52f}};
        for (auto [index, value] : settings)
            unit.setParameter(index, value);
    };
    VOdizOvuvor withImpulse, without;
    setUp(withImpulse);
    setUp(without);
    const StereoSignal a = impulseThrough(withImpulse, 1024, 16384, 0.25f);
    const StereoSignal b = impulseThrough(without, 1024, 16384, 0.0f);

    const int stages = std::clamp(int(std::floor(0.05 * 6 * 23 + 0.5)), 3, 23);
    ASSERT_EQ(withImpulse.getStageCount(), stages);
    const double fb = 0.99 * 0.3;
    const double gain = std::pow(10.0, -0.5) * std::sqrt(1.0 - 0.9801 * 0.09);
    // Left LFO at phase 0 (value 0.5), right a quarter cycle on (value 1): coefficient -l - v h.
    const double coefficient[2] = {-0.4 - 0.5 * 0.2, -0.4 - 1.0 * 0.2};
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        std::vector<float> ir(a.size());
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = ((ch == 0 ? a.left[i] - b.left[i] : a.right[i] - b.right[i])) * 4.0f;
        const double k = coefficient[ch];
        auto expected = [&](double f) {
            const Complex z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
            const Complex chain = std::pow((k + z1) / (1.0 + k * z1), stages);
            return gain * (0.5 + 0.5 * chain / (1.0 - fb * z1 * chain));
        };
        for (double f : grid(40.0, 20000.0, 100))
            EXPECT_NEAR(std::abs(responseAt(ir, f)), std::abs(expected(f)), 2e-3) << f << " Hz";

        // Each stage turns by pi / stages near the notch; the fed-back delay moves it a little.
        const double w = 2.0 * std::atan(std::tan(kPi / (2.0 * stages)) * (1.0 + k) / (1.0 - k));
        const double approx = w / (2.0 * kPi) * kRate;
        const double analytic = notchNear(approx, expected);
        EXPECT_NEAR(notchNear(approx, [&](double f) { return responseAt(ir, f); }), analytic, analytic * 0.003);
    }
}

TEST(ZavAredev, StageMenuAndOutputGainFollowTheirTables)
{
    VOdizOvuvor unit;
    const std::pair<int, int> stages[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {10, 12}, {20, 23}, {40, 23}};
    for (auto [choice, count] : stages)
    {
        unit.setParameter(4, intToParam(choice));
        EXPECT_EQ(unit.getStageCount(), count) << "choice " << choice;
        EXPECT_EQ(unit.getParameter(4), intToParam(choice));
    }
    const std::pair<float, double> gains[] = {{1.0f, 10.0}, {0.52f, -10.0}, {0.16f, -40.0}, {0.04f, -60.0}, {0.0f, -200.0}};
    for (auto [x, dB] : gains)
        EXPECT_NEAR(20.0 * std::log10(VOdizOvuvor::outGain(x)), dB, 1e-3) << x;

    // Values outside 0..1 are ignored.
    unit.setParameter(7, 0.25f);
    unit.setParameter(7, 1.5f);
    unit.setParameter(7, std::nanf(""));
    EXPECT_EQ(unit.getParameter(7), 0.25f);
}

TEST(ZavAredev, InvertedEnvelopeRangeStaysStableOnLoudInput)
{
    // "max env" below "min env" turns the envelope's sweep downward; a loud input must not drive the
    // all-pass coefficients past unity.
    VOdizOvuvor unit;
    unit.setSampleRate(float(kRate));
    const std::pair<int, float> settings[] = {{11, 1.0f}, {12, 0.0f}, {8, 1.0f}, {9, 0.0f}, {10, 0.0f}};
    for (auto [index, value] : settings)
        unit.setParameter(index, value);
    StereoSignal s(12800);
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = 2.0f * std::sin(0.05f * float(i));
    runUnit(unit, s);
    EXPECT_TRUE(allFinite(s));
    EXPECT_LT(peakBetween(s, 0, s.size()), 20.0f);
}
