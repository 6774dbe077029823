#include "effects/rack/LevelFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
const double kPi = std::acos(-1.0);

/** Feeds blocks of frames samples of a sine (amplitude 0 for silence); the follower's result of the last one. */
float feed(LevelFollower& follower, double amplitude, double hz, int blocks, int frames, float offset = 0.0f)
{
    static long n = 0;
    std::vector<float> block(static_cast<size_t>(frames)); // exactly frames long, so a read past it is caught by ASan
    float result = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        for (float& x : block)
            x = float(amplitude * std::sin(2.0 * kPi * hz * double(n++) / kRate));
        result = follower.process(block.data(), frames, offset, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}
} // namespace

TEST(LevelFollower, FollowsTheHighPassedRmsAndFallsToOnePercentInPointFourSeconds)
{
    LevelFollower follower;
    follower.setSampleRate(kRate);
    feed(follower, 0.5, 6000.0, 3000, 32);
    // The RMS after a first-order high-pass at 400 Hz (bilinear, no prewarping) at 6 kHz.
    const double omega = 2.0 * kRate * std::tan(kPi * 6000.0 / kRate);
    const double wc = 2.0 * kPi * 400.0;
    const double expected = 0.5 / std::sqrt(2.0) * omega / std::sqrt(omega * omega + wc * wc);
    const float level = follower.getLevel();
    EXPECT_NEAR(level, expected, expected * 2e-3);

    feed(follower, 0.0, 0.0, int(kRate * 0.4f / 32.0f), 32); // 0.4 s of silence
    EXPECT_NEAR(follower.getLevel(), 0.01f * level, 0.01f * level * 0.02f);

    // Blocks whose length is no multiple of 32 read only the samples they have.
    follower.clear();
    feed(follower, 0.5, 6000.0, 3000, 45);
    EXPECT_GT(follower.getLevel(), 0.6f * level);
    EXPECT_LT(follower.getLevel(), 1.01f * level);
}

TEST(LevelFollower, CurvesFollowTheEnvelopeWithinTheirBounds)
{
    LevelFollower follower;
    follower.setSampleRate(kRate);
    feed(follower, 0.5, 6000.0, 3000, 32);
    const float level = follower.getLevel();
    // A sensitivity that puts the envelope at one half, reached by 8% steps.
    follower.sensitivityTarget = 0.5f / (level * 50.0f);
    follower.gain = 0.8f;
    float a = 0.0f, b = 0.0f, c = 0.0f, envelope = 0.0f;
    std::vector<float> block(32);
    for (int i = 0; i < 400; ++i)
        follower.process(block.data(), 0, 0.1f, &a, &b, &c, &envelope);
    const float result = follower.process(block.data(), 0, 0.1f, &a, &b, &c, &envelope);
    const double h = 0.5, m = h * 0.8 + 0.1;
    EXPECT_NEAR(envelope, h * 0.8, 1e-4);
    EXPECT_NEAR(a, (std::pow(80.0, h) - 1.0) / 79.0, 1e-4);
    EXPECT_NEAR(b, m, 1e-4);
    EXPECT_NEAR(c, (std::pow(10.0, h) - 1.0) / 9.0, 1e-4);
    EXPECT_NEAR(result, (std::pow(80.0, m) - 1.0) * 0.00558227834369563 + 0.119, 1e-4);

    // Offsets and sensitivities far out of range, or NaN, stay at the curves' ends.
    struct Case
    {
        float sensitivity, offset, m, h;
    };
    const Case cases[] = {{1000.0f, 5.0f, 1.0f, 1.0f},
                          {0.0f, -5.0f, 0.0f, 0.0f},
                          {std::nanf(""), std::nanf(""), 0.0f, 0.0f}};
    for (const Case& k : cases)
    {
        follower.sensitivityTarget = k.sensitivity;
        follower.gain = 1.0f;
        float out = 0.0f;
        for (int i = 0; i < 400; ++i)
            out = follower.process(block.data(), 0, k.offset, &a, &b, &c, &envelope);
        EXPECT_FLOAT_EQ(b, k.m) << k.sensitivity;
        EXPECT_FLOAT_EQ(envelope, k.h) << k.sensitivity;
        EXPECT_NEAR(out, (std::pow(80.0, k.m) - 1.0) * 0.00558227834369563 + 0.119, 1e-5) << k.sensitivity;
    }
}

TEST(LevelFollower, ANonFiniteInputDoesNotHoldTheLevel)
{
    LevelFollower follower;
    follower.setSampleRate(0.0f); // ignored
    std::vector<float> block(32, std::nanf(""));
    follower.sensitivityTarget = 1.0f;
    follower.process(block.data(), 32, 0.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(follower.getLevel(), 0.0f);
    feed(follower, 0.5, 6000.0, 100, 32);
    EXPECT_GT(follower.getLevel(), 0.0f);
    EXPECT_TRUE(std::isfinite(follower.getLevel()));
}
