/*
 * Checks a two-to-one decimator against the closed-form response of its two allpass chains. Sines
 * are run through process and their output amplitude is compared with the analytic gain, in the
 * pass band, near the band edge and in the stop band. The other tests cover level, state carried
 * between calls, and the position and history handling of the input. process counts output frames,
 * so a call for n frames consumes 2n input samples per channel.
 */
#include "engine/modulation/HalfBandDecimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{

const double chainA[6] = {0.036681503, 0.27463177, 0.56109899, 0.76974183, 0.89226079, 0.96209455};
const double chainB[6] = {0.13654763, 0.42313862, 0.67754006, 0.83988965, 0.93154198, 0.98781639};

/** The analytic gain of the polyphase allpass pair at w (radians per oversampled sample):
    |A(z^2) + z^-1 B(z^2)| / 2 with sections (c + z^-2) / (1 + c z^-2). */
double analyticGain(double w)
{
    // On the unit circle a section (c + z^-2) / (1 + c z^-2) has magnitude 1, so a chain changes
    // phase only. The filtering comes from the two chains adding in phase or cancelling.
    auto chain = [w](const double* c)
    {
        const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
        std::complex<double> h = 1.0;
        for (int i = 0; i < 6; ++i)
            h *= (c[i] + z2) / (1.0 + c[i] * z2);
        return h;
    };
    return std::abs(chain(chainA) + std::polar(1.0, -w) * chain(chainB)) / 2.0;
}

/** Decimates a sine of w radians per input sample; returns the output's amplitude after settling. */
double measuredGain(double w, float gain)
{
    HalfBandDecimator d;
    const int n = 8192;
    std::vector<float> x(2 * size_t(n)), left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = float(std::sin(w * double(t)));
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {left.data(), right.data()};
    d.process(in, 0, out, n, gain, true);
    // Amplitude by correlation with the output-rate sine over the settled half.
    std::complex<double> acc = 0;
    // Output i corresponds to input 2i, hence the angle 2w per output sample. Above w = pi/2 the
    // same angle meets the folded image, so stop band leakage is measured as well.
    for (int i = n / 2; i < n; ++i)
        acc += double(left[size_t(i)]) * std::polar(1.0, -2.0 * w * i);
    return 2.0 * std::abs(acc) / (n / 2) / (4.0 * double(gain)); // output = 2 x (2 gain) x analytic gain
}

} // namespace

TEST(HalfBandDecimator, ResponseMatchesThePolyphaseAllpassPair)
{
    const double pi = 3.14159265358979323846;
    for (double fraction : {0.05, 0.2, 0.35, 0.45})
    {
        const double w = fraction * pi;
        const double measured = measuredGain(w, 0.5f);
        EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(analyticGain(w)), 0.01) << fraction;
        EXPECT_NEAR(20 * std::log10(measured), 0.0, 0.01) << fraction; // flat pass band
    }
    // Half power at a quarter of the oversampled rate.
    EXPECT_NEAR(20 * std::log10(analyticGain(pi / 2)), -3.0103, 0.01);
    // The sine is measured just below pi/2, because at pi/2 the output sits at its Nyquist rate
    // and the amplitude would depend on phase. At 0.5 - 1/256 the mirror term repeats every 128
    // outputs, so it cancels over the 4096 correlated ones.
    for (double fraction : {0.49, 0.5 - 1.0 / 256})
        EXPECT_NEAR(20 * std::log10(measuredGain(fraction * pi, 0.5f)),
                    20 * std::log10(analyticGain(fraction * pi)), 0.05);
    for (double fraction : {0.56, 0.7, 0.85, 0.95})
    {
        EXPECT_LT(20 * std::log10(analyticGain(fraction * pi)), -90.0) << fraction;
        EXPECT_LT(20 * std::log10(measuredGain(fraction * pi, 0.5f)), -90.0) << fraction;
    }
}

TEST(HalfBandDecimator, ConstantSettlesAtTwiceTheGain)
{
    HalfBandDecimator d;
    std::vector<float> x(2000, 0.25f), y(1000), z(1000, 1.0f);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), z.data()};
    d.process(in, 0, out, 1000, 0.33f, false);
    // The expected level is 2 x 0.66 x 0.25 = 0.33. With the last argument false the output is
    // added, so z, which began at 1, settles at 1.33.
    EXPECT_NEAR(y.back(), 2.0f * (2.0f * 0.33f) * 0.25f, 1e-5f);
    EXPECT_NEAR(z.back(), 1.0f + 2.0f * (2.0f * 0.33f) * 0.25f, 1e-5f); // adding
}

TEST(HalfBandDecimator, AnyCallSizeGivesTheSameOutput)
{
    std::vector<float> x(1200);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = float(std::sin(0.37 * double(t)) + 0.3 * std::cos(1.9 * double(t)));
    HalfBandDecimator whole;
    std::vector<float> expected(600), e2(600);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {expected.data(), e2.data()};
    whole.process(in, 0, out, 600, 1.0f, true);

    for (int size : {1, 7, 45, 90, 128})
    {
        // A new decimator per size starts from the same state as the whole run; the comparison is
        // exact, so carried state must match to the bit.
        HalfBandDecimator parts;
        std::vector<float> y(600), y2(600);
        for (int done = 0; done < 600; done += size)
        {
            // The last piece may be shorter: size 7 makes 85 full calls, 595 frames, and then one
            // of 5.
            const int count = std::min(size, 600 - done);
            const float* pin[2] = {x.data() + 2 * done, x.data() + 2 * done};
            float* pout[2] = {y.data() + done, y2.data() + done};
            parts.process(pin, 0, pout, count, 1.0f, true);
        }
        EXPECT_EQ(y, expected) << size;
    }
}

TEST(HalfBandDecimator, ExactlyReachingThePositionFoldsOnce)
{
    HalfBandDecimator d;
    std::vector<float> x(180, 1.0f), y(90), z(90);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), z.data()};
    d.process(in, 0, out, 90, 1.0f, true);
    // 90 outputs take 180 inputs, and landing on 180 does not fold yet. The next 20 inputs would
    // reach 200, but the fold brings the position to 160.
    EXPECT_EQ(d.currentPosition, 180);
    d.process(in, 0, out, 10, 1.0f, true);
    EXPECT_EQ(d.currentPosition, 160);
    // Reading starts historyCount samples before the pointer.
    std::vector<float> h(40, 0.0f);
    h[10] = 1.0f;
    HalfBandDecimator a, b;
    std::vector<float> ya(10), yb(10);
    const float* fromStart[2] = {h.data(), h.data()};
    // Pointer h + 10 with a history of 10 starts reading at h, as the first call does. Ignoring
    // the history would move the impulse from sample 10 to sample 0.
    const float* withHistory[2] = {h.data() + 10, h.data() + 10};
    float* oa[2] = {ya.data(), ya.data()};
    float* ob[2] = {yb.data(), yb.data()};
    a.process(fromStart, 0, oa, 10, 1.0f, true);
    b.process(withHistory, 10, ob, 10, 1.0f, true);
    EXPECT_EQ(ya, yb);
}
