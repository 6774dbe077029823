// The waveshaper kernel's parts against independent references: the shaping tables against the
// curves they invert, the crossover against the third-order Butterworth magnitude, the 2x
// all-pass pair against a sine, and the kernel's mix.

#include "effects/studio/CButterXOver.h"
#include "effects/studio/CPolyphase.h"
#include "effects/studio/CShaper.h"
#include "effects/studio/ZazeradEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{
constexpr double kPi = std::numbers::pi;

/** The amplitude of the f Hz component of a steady signal (a whole number of cycles is not needed
    over many cycles). */
double amplitudeAt(const std::vector<float>& s, size_t from, double f, double fs)
{
    double re = 0.0, im = 0.0;
    for (size_t n = from; n < s.size(); ++n)
    {
        re += s[n] * std::cos(2.0 * kPi * f * double(n) / fs);
        im += s[n] * std::sin(2.0 * kPi * f * double(n) / fs);
    }
    return 2.0 * std::hypot(re, im) / double(s.size() - from);
}

std::vector<float> kernelSine(double f, double fs, size_t n)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = float(std::sin(2.0 * kPi * f * double(i) / fs));
    return s;
}
} // namespace

TEST(CShaper, TablesInvertTheirCurves)
{
    // The default pair is the identity on 0..1.
    const CShaper identity;
    for (float x : {0.001f, 0.1f, 0.37f, 0.5f, 0.99f})
        EXPECT_NEAR(identity.shape(x), x, 1e-5f);

    // Smooth curves: Warm and Bake (Bezier), Roast and Smoke (B-splines). A point of the curve at any
    // parameter, transformed as (x^2, (1 - y)^2), lies on the table.
    struct Curve
    {
        int index;
        std::vector<CurvePoint> points;
    };
    const Curve curves[] = {
        {0, {{0, 1}, {0.37561977f, 0.27804878f}, {1, 0.28292683f}}},
        {11, {{0, 1}, {0.5219512f, 0.35609755f}, {1, 0.14146341f}}},
        {7, {{0, 0.64878047f}, {0.107317075f, 0.7121951f}, {0.23414634f, 0.57560974f}, {0.41951218f, 0.77560973f}, {1, 0}}},
        {17, {{0, 1}, {0.09268293f, 0.5512195f}, {0.28292683f, 0.28780487f}, {0.45365855f, 0.17560975f},
              {0.99999f, 0.1609756f}, {1, 1}}},
    };
    for (const Curve& c : curves)
    {
        SCOPED_TRACE(getShaperName(c.index));
        const CShaper& shaper = sharedShaper(c.index);
        std::vector<CurvePoint> p;
        for (const CurvePoint& q : c.points)
            p.push_back({q.x * q.x, (1.0f - q.y) * (1.0f - q.y)});
        const int last = int(p.size()) - 1;
        Knot knots[16];
        makeClampedKnots(knots, last, 4);
        for (int i = 1; i < 100; ++i)
        {
            const float u = float(i) / 100.0f;
            const CurvePoint on = p.size() < 4 ? evaluateBezier(p.data(), 0, last, u)
                                               : evaluateBSpline(knots, last, 4, u * float(last - 2), p.data());
            if (on.x < 0.002f || on.x > 0.998f) continue;
            EXPECT_NEAR(shaper.shape(on.x), on.y, 2e-3f) << "at x " << on.x;
            EXPECT_NEAR(shaper.shape(-on.x), -on.y, 2e-3f);
        }
    }

    // Beyond 1 the curve continues along the last segment, odd symmetric.
    const CShaper& warm = sharedShaper(0);
    EXPECT_FLOAT_EQ(warm.shape(1.5f), warm.getLastY() + warm.getSlope() * 0.5f);
    EXPECT_FLOAT_EQ(warm.shape(-1.5f), -warm.shape(1.5f));
    // "Toast" holds a nearly constant level of about a quarter above 0.
    for (float x : {0.01f, 0.3f, 0.9f})
        EXPECT_NEAR(sharedShaper(8).shape(x), 0.255f, 0.005f);
    EXPECT_STREQ(getShaperName(21), "Valve");
    EXPECT_STREQ(getShaperName(22), "");
}

TEST(CButterXOver, BlendEndsAreThirdOrderButterworthAtSevenTenths)
{
    constexpr double fs = 48000.0;
    CButterXOverTable table;
    table.build(float(fs));
    EXPECT_NEAR(table.frequency[0], 100.0f, 1e-3f);
    const int index = 600;
    const double fc = table.frequency[index];
    const double wc = std::tan(kPi * fc / fs);
    for (double type : {0.0, 1.0})
        for (double f : {200.0, 1000.0, fc, 4000.0, 12000.0})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << f << " Hz");
            CButterXOver filter;
            filter.setType(float(type));
            std::vector<float> s = kernelSine(f, fs, 24000);
            filter.process(table, s.data(), s.data(), index, int(s.size()));
            const double ratio = std::tan(kPi * f / fs) / wc;
            const double expected = 0.7 / std::sqrt(1.0 + std::pow(type == 0.0 ? ratio : 1.0 / ratio, 6.0));
            EXPECT_NEAR(amplitudeAt(s, 8000, f, fs), expected, 2e-3);
        }
}

TEST(CButterXOver, SweepMovesOneIndexPerFourFrames)
{
    CButterXOverTable table;
    table.build(44100.0f);
    CButterXOver filter; // starts at the top index, 1023
    std::vector<float> s(4092, 0.0f);
    filter.process(table, s.data(), s.data(), 0, 400);
    EXPECT_EQ(filter.currentIndex(), 1023 - 100);
    filter.process(table, s.data(), s.data(), 0, 3688);
    EXPECT_EQ(filter.currentIndex(), 1);
    filter.process(table, s.data(), s.data(), 0, 1);
    EXPECT_EQ(filter.currentIndex(), 0);
    filter.process(table, s.data(), s.data(), 0, 100);
    EXPECT_EQ(filter.currentIndex(), 0); // arrived: it stays
}

TEST(CPolyphase, UpAndDownKeepTheBandAndRejectTheImage)
{
    constexpr double fs = 48000.0;
    const std::vector<float> in = kernelSine(1000.0, fs, 9600);
    std::vector<float> up(2 * in.size()), down(in.size());
    CPolyphase upStage, downStage;
    upStage.upsample2x(in.data(), up.data(), int(in.size()));
    downStage.downsample2x(up.data(), down.data(), int(in.size()));
    EXPECT_NEAR(amplitudeAt(up, 2000, 1000.0, 2.0 * fs), 1.0, 0.01);
    EXPECT_LT(amplitudeAt(up, 2000, fs - 1000.0, 2.0 * fs), 0.01); // the image of 1 kHz
    EXPECT_NEAR(amplitudeAt(down, 1000, 1000.0, fs), 1.0, 0.01);
}

TEST(ZazeradEffect, MixRampsAlikeOnBothChannels)
{
    ZazeradEffect kernel;
    kernel.setSampleRate(48000.0f);
    kernel.prepare();
    // Wet only at unity-ish gains, reached at 0.0001 per frame.
    kernel.setParameter(ZazeradEffect::kShaper, 3.0f / 21.0f);
    kernel.setParameter(ZazeradEffect::kPreFilter, 1.0f);
    kernel.setParameter(ZazeradEffect::kPostFilter, 1.0f);
    kernel.setParameter(ZazeradEffect::kPreGain, 0.8f);
    kernel.setParameter(ZazeradEffect::kPostGain, 0.8f);
    kernel.setParameter(ZazeradEffect::kMix, 1.0f);
    EXPECT_EQ(kernel.getShaperIndex(), 3);
    const std::vector<float> input = kernelSine(440.0, 48000.0, 2000);
    std::vector<float> left = input, right = input;
    float* channels[2] = {left.data(), right.data()};
    kernel.processReplacing(channels, channels, 2000);
    EXPECT_EQ(left, right);
    for (float quality : {1.0f, 0.0f})
    {
        kernel.setParameter(ZazeradEffect::kQuality, quality);
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.begin(), input.end(), right.begin());
        kernel.processReplacing(channels, channels, 2000);
        EXPECT_EQ(kernel.isOversampling(), quality > 0.5f);
        EXPECT_EQ(left, right);
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(ZazeradEffect, EachKernelKeepsItsOwnCrossoverTableForItsRate)
{
    ZazeradEffect a, b;
    a.setSampleRate(44100.0f);
    CButterXOverTable reference;
    reference.build(44100.0f);
    // Another kernel moving to other rates never rewrites the table this one reads.
    for (float fs : {96000.0f, 22050.0f, 192000.0f})
    {
        b.setSampleRate(fs);
        EXPECT_EQ(std::memcmp(&a.getFilterTable(), &reference, sizeof(reference)), 0) << fs;
    }
    reference.build(192000.0f);
    EXPECT_EQ(std::memcmp(&b.getFilterTable(), &reference, sizeof(reference)), 0);
}

TEST(ZazeradEffect, CurveIndexStaysWithinTheCurves)
{
    ZazeradEffect kernel;
    kernel.prepare();
    struct Case
    {
        float value;
        int curve;
    };
    for (const Case& c : {Case{7.0f / 21.0f, 7}, Case{5.0f, 21}, Case{std::nanf(""), 21}, Case{-3.0f, 0},
                          Case{1e30f, 21}, Case{-1e30f, 0}})
    {
        kernel.setParameter(ZazeradEffect::kShaper, c.value);
        EXPECT_EQ(kernel.getShaperIndex(), c.curve) << c.value;
    }
}

TEST(CShaper, EveryCurveIsContinuous)
{
    // Halving the step halves the largest change between neighbours on a continuous curve; a
    // step in the curve keeps it. Both sides of magnitude 1 (the table's end and the
    // continuation's start) are covered.
    auto largestChange = [](const CShaper& shaper, double h) {
        std::vector<float> in, out;
        for (double x = 0.0; x <= 1.5; x += h)
            in.push_back(float(x));
        out.resize(in.size());
        shaper.process(in.data(), out.data(), int(in.size()));
        float largest = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
            largest = std::max(largest, std::fabs(out[i] - out[i - 1]));
        return largest;
    };
    for (int n = 0; n < kShaperCurveCount; ++n)
    {
        const CShaper& shaper = sharedShaper(n);
        const float coarse = largestChange(shaper, 1.0 / 2048.0), fine = largestChange(shaper, 1.0 / 8192.0);
        EXPECT_LT(fine, 0.3f * coarse) << getShaperName(n);
        float below = 0.0f, at = 0.0f;
        const float one = 1.0f, justBelow = std::nextafter(1.0f, 0.0f);
        shaper.process(&justBelow, &below, 1);
        shaper.process(&one, &at, 1);
        EXPECT_NEAR(below, at, 1e-3f) << getShaperName(n);
    }
}

TEST(CShaper, EveryCurveIsFiniteBoundedAndOdd)
{
    std::vector<float> in(3001), out(3001), neg(3001), negOut(3001);
    for (size_t i = 0; i < in.size(); ++i)
    {
        in[i] = float(i) * 0.0005f; // 0 .. 1.5
        neg[i] = -in[i];
    }
    for (int n = 0; n < kShaperCurveCount; ++n)
    {
        const CShaper& shaper = sharedShaper(n);
        shaper.process(in.data(), out.data(), int(in.size()));
        shaper.process(neg.data(), negOut.data(), int(neg.size()));
        EXPECT_EQ(out[0], 0.0f) << getShaperName(n);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out[i])) << getShaperName(n);
            // Inside 0..1 the table holds transformed control values in 0..1; beyond it the
            // continuation's slope is at most 2.
            ASSERT_LE(std::fabs(out[i]), in[i] <= 1.0f ? 1.0001f : 2.0f) << getShaperName(n) << " at " << in[i];
            ASSERT_EQ(negOut[i], -out[i]) << getShaperName(n);
        }
    }
}

TEST(ZazeradEffect, InputNoiseIsOneFixedSequenceWithinTwoToTheMinusTwenty)
{
    // The kernels' input noise comes from our own generator, so every platform and instance adds
    // the same values: 0 .. 2^-20, the same sequence on every call.
    std::vector<float> a(4096), b(4096);
    fillInputNoise(a.data(), int(a.size()));
    fillInputNoise(b.data(), int(b.size()));
    EXPECT_EQ(a, b);
    const float top = std::ldexp(1.0f, -20);
    for (float v : a)
        ASSERT_TRUE(v >= 0.0f && v <= top) << v;
    EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.99f * top);
    double mean = 0.0;
    for (float v : a)
        mean += double(v);
    EXPECT_NEAR(mean / double(a.size()) / double(top), 0.5, 0.02);
}
