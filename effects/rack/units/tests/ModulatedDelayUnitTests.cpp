// The flanger's and the chorus's taps at the delays their LFO gives: impulses far apart go in,
// and each echo comes out where the delay (the ramped line length less the LFO's tap position,
// a triangle around the centre) says, computed here from the LFO's period alone.

#include "effects/rack/units/EffChorus.h"
#include "effects/rack/units/EffFlanger.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kModDelayRate = 48000.0f;

/** The LFO's triangle (0 at the start, rising first) at a time in cycles. */
double triangle(double cycles)
{
    const double p = cycles - std::floor(cycles);
    if (p < 0.25) return 4.0 * p;
    if (p < 0.75) return 2.0 - 4.0 * p;
    return 4.0 * p - 4.0;
}

/** The first frame at or after start where the signal's magnitude peaks within window frames. */
size_t peakAfter(const std::vector<float>& s, size_t start, size_t window)
{
    size_t best = start;
    for (size_t i = start; i < start + window && i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[best])) best = i;
    return best;
}

/**
    The frame where an impulse at t0 leaves a tap whose delay at frame t is delayAt(t): the first t
    with t - t0 >= delayAt(t). Fractional delays spread the impulse over two frames.
*/
template <class Delay>
double arrival(size_t t0, Delay&& delayAt)
{
    for (size_t t = t0;; ++t)
        if (double(t - t0) >= delayAt(double(t))) return double(t);
}
} // namespace

TEST(Flanger, EchoesArriveAtHalfTheMaxDelayWhenTheLfoStands)
{
    for (float maxDelay : {1.0f, 0.5f, 0.25f})
    {
        SCOPED_TRACE(maxDelay);
        EffFlanger unit;
        unit.setSampleRate(kModDelayRate);
        unit.setParameter(3, 0.0f);  // free rate
        unit.setParameter(1, 0.0f);  // 0.0015 Hz: still over the test
        unit.setParameter(2, 0.0f);  // depth 0.01
        unit.setParameter(4, maxDelay);
        unit.setParameter(5, 0.0f);  // feedback 0.01
        unit.setParameter(6, 0.0f);
        unit.setParameter(0, 1.0f);
        unit.setParameter(7, 1.0f);
        unit.setParameter(9, 0.0f);  // second tap on the first
        unit.setParameter(11, 0.0f); // two taps
        const double D = 0.05 * maxDelay * kModDelayRate;
        EXPECT_FLOAT_EQ(unit.getDelayLength(), float(D));

        StereoSignal s(8000);
        s.left[1000] = s.right[1000] = 1.0f; // after the 500-sample ramp of the delay
        runUnit(unit, s);
        for (const std::vector<float>* ch : {&s.left, &s.right})
        {
            const size_t peak = peakAfter(*ch, 1001, 5000);
            EXPECT_NEAR(double(peak), 1000.0 + D / 2.0, 1.0);
            // Both taps at 0.9 (tap gain) times 0.9 (wet gain): 1.62 in all.
            EXPECT_NEAR((*ch)[peak] + (*ch)[peak + 1] + (*ch)[peak - 1], 1.62f, 0.02f);
        }
    }
}

TEST(Flanger, MovingTapFollowsTheTriangleLfo)
{
    EffFlanger unit;
    unit.setSampleRate(kModDelayRate);
    unit.setParameter(3, 0.0f);
    const float knob = 0.5f;
    unit.setParameter(1, knob);
    unit.setParameter(2, 1.0f); // the taps swing over the whole line
    unit.setParameter(4, 1.0f);
    unit.setParameter(5, 0.0f);
    unit.setParameter(6, 0.0f);
    unit.setParameter(0, 1.0f);
    unit.setParameter(9, 0.0f);
    unit.setParameter(11, 0.0f);
    unit.setParameter(10, 0.04f); // triangle
    const double hz = 15.0 * (0.9999 * std::pow(knob, 4.0) + 0.0001);
    EXPECT_NEAR(unit.getLfoRateHz(), hz, 1e-5);
    const double D = 0.05 * kModDelayRate, h = D / 2.0;

    StereoSignal s(size_t(3.0 * kModDelayRate));
    std::vector<size_t> impulses;
    for (size_t t = 1000; t + 3000 < s.size(); t += 3000)
    {
        s.left[t] = 1.0f;
        impulses.push_back(t);
    }
    runUnit(unit, s);
    double lowest = D, highest = 0.0;
    for (size_t t0 : impulses)
    {
        // Tap position o = D/2 + h tri(t), so the delay is D - o.
        const double expected =
            arrival(t0, [&](double t) { return D - (D / 2.0 + h * triangle(hz * (t + 1.0) / kModDelayRate)); });
        const double measured = double(peakAfter(s.left, t0 + 1, 2900));
        // Below a few samples the taps read around the sample being written; the LFO's float phase
        // drifts by a few parts in 10^4 over the seconds, up to 3 samples of delay.
        if (expected - double(t0) > 4.0)
        {
            EXPECT_NEAR(measured, expected, 3.0) << "impulse at " << t0;
        }
        lowest = std::min(lowest, measured - double(t0));
        highest = std::max(highest, measured - double(t0));
    }
    EXPECT_GT(highest - lowest, 0.8 * D); // the swing covers most of the line
}

TEST(UltraChorus, LeftAndRightTapsMirrorAroundTheCentre)
{
    EffChorus unit;
    unit.setSampleRate(kModDelayRate);
    unit.setParameter(0, 1.0f);  // wet only
    const float knob = 0.5f;
    unit.setParameter(1, knob);  // free: 15 (0.9999 v^4 + 0.0001) Hz
    unit.setParameter(2, 1.0f);  // depth 0.98
    unit.setParameter(3, 1.0f);  // max delay 1: 50 ms
    unit.setParameter(4, 1.0f);  // LFO "Linear" (the triangle)
    unit.setParameter(5, 0.0f);  // two taps
    unit.setParameter(8, 0.0f);  // feedback 0.01
    unit.setParameter(9, 0.0f);
    unit.setParameter(10, 1.0f); // full mirror
    unit.setParameter(11, 0.5f); // tone flat
    unit.setParameter(12, 1.0f);
    const double hz = 15.0 * (0.9999 * std::pow(knob, 4.0) + 0.0001);
    const double D = 0.05 * kModDelayRate, centre = double(unit.getIntegerDelay()) / 2.0;
    const double h = D * 0.98 / 2.0;

    StereoSignal s(size_t(1.6 * kModDelayRate));
    std::vector<size_t> impulses;
    for (size_t t = 2000; t + 3000 < s.size(); t += 3000)
    {
        s.left[t] = 1.0f; // the line takes the sum of both inputs
        impulses.push_back(t);
    }
    runUnit(unit, s);
    for (size_t t0 : impulses)
    {
        SCOPED_TRACE(t0);
        // The chorus's LFO moves every sample: l(t) = D/2 + h tri; left reads at l, right at 2 w - l.
        auto position = [&](double t) { return D / 2.0 + h * triangle(hz * (t + 1.0) / kModDelayRate); };
        const double left = arrival(t0, [&](double t) { return D - position(t); });
        const double right = arrival(t0, [&](double t) { return D - (2.0 * centre - position(t)); });
        EXPECT_NEAR(double(peakAfter(s.left, t0 + 1, 2900)), left, 3.0);
        EXPECT_NEAR(double(peakAfter(s.right, t0 + 1, 2900)), right, 3.0);
    }
}

TEST(UltraChorus, ParametersReachTheFlangerScaled)
{
    EffChorus unit;
    unit.setSampleRate(kModDelayRate);
    unit.setParameter(3, 0.0f); // max delay 0 reaches the flanger as 0.05: 2.5 ms at any rate
    EXPECT_FLOAT_EQ(unit.getDelayLength(), 0.05f * 0.05f * kModDelayRate);
    unit.setParameter(1, 0.0f); // at least 0.01, never synced
    EXPECT_NEAR(unit.getLfoRateHz(), 15.0 * (0.9999 * 1e-8 + 0.0001), 1e-6);
    unit.setParameter(2, 1.0f);
    EXPECT_FLOAT_EQ(unit.getDepthSamples(), unit.getDelayLength() * 0.98f / 2.0f);
    EXPECT_EQ(unit.getParameter(3), 0.0f); // reads back what was set
}

TEST(UltraChorus, ClipperEngagesOnlyWithFourTapsAndStrongFeedback)
{
    struct Case
    {
        float poles, feedback;
        bool clipped;
    };
    for (const Case& c : {Case{1.0f, 0.9f, true}, Case{0.0f, 0.9f, false}, Case{1.0f, 0.7f, false}})
    {
        SCOPED_TRACE(testing::Message() << "poles " << c.poles << ", feedback " << c.feedback);
        EffChorus unit;
        unit.setSampleRate(kModDelayRate);
        unit.setParameter(5, c.poles);
        unit.setParameter(8, c.feedback);
        unit.setParameter(0, 0.0f);  // dry only: the input level reaches the clipper
        unit.setParameter(12, 1.0f); // unity volume
        StereoSignal s(4000);
        std::fill(s.left.begin(), s.left.end(), 1.9f);
        std::fill(s.right.begin(), s.right.end(), -1.9f);
        runUnit(unit, s);
        // 1.9 is 0.7 into the knee: 1.2 + 0.7 (1 - 0.7 x 0.625).
        const float expected = c.clipped ? 1.2f + 0.7f * (1.0f - 0.7f * 0.625f) : 1.9f;
        EXPECT_NEAR(s.left.back(), expected, 1e-5f);
        EXPECT_NEAR(s.right.back(), -expected, 1e-5f);
    }
    EXPECT_FLOAT_EQ(EffChorus::clip(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(EffChorus::clip(-3.0f), -1.6f);
}
