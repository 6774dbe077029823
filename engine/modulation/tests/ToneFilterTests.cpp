#include "engine/modulation/ToneFilter.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace filtertest;

namespace
{

std::vector<float> ramp(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(0.3f * float(i)) * 0.5f;
    return x;
}

} // namespace

TEST(ToneFilter, ToneZeroPassesAndAModeChangeTakesThreeCalls)
{
    ToneFilter f;
    EXPECT_EQ(f.sampleRate, 44100.0f);
    char name[16];
    EXPECT_EQ(f.getName(name), 0);
    EXPECT_STREQ(name, "ZIZ filter");
    auto x = ramp(128);
    auto y = x;
    f.process(y.data(), 128);
    EXPECT_EQ(x, y);

    f.setParameter(0, -0.5f);
    f.process(y.data(), 128); // old mode 0 ramps to its open setting and fades to dry: untouched
    EXPECT_EQ(x, y);
    EXPECT_TRUE(f.switchPending);
    f.process(y.data(), 128); // dry, switches mode and clears the state
    EXPECT_EQ(x, y);
    EXPECT_EQ(f.mode, 1);
    f.process(y.data(), 128); // the low-pass fades in over 64 samples
    EXPECT_EQ(y[0], x[0]);
    EXPECT_NE(y[100], x[100]);
    EXPECT_FALSE(f.fadeInPending);
}

TEST(ToneFilter, ToneBetweenTheOldThresholdsStaysStable)
{
    // One low-pass threshold for both decisions: a tone of -0.0015 is off and stays off.
    ToneFilter f;
    f.setParameter(0, -0.0015f);
    auto x = ramp(128);
    for (int call = 0; call < 6; ++call)
    {
        auto y = x;
        f.process(y.data(), 128);
        EXPECT_EQ(x, y) << call;
        EXPECT_FALSE(f.switchPending) << call;
    }
}

TEST(ToneFilter, CutoffTableAndResonanceMapping)
{
    const float* table = ToneFilter::cutoffTable();
    EXPECT_FLOAT_EQ(table[0], 0.005f); // tone -1: about 110 Hz at 44.1 kHz
    EXPECT_FLOAT_EQ(table[800], 0.3f); // tone +1: 6615 Hz
    EXPECT_FLOAT_EQ(table[400], 0.0f);
    EXPECT_FLOAT_EQ(table[200], 0.005f + 0.995f * 0.25f);
    // A settled high-pass at tone +1 and resonance 0 (Q 0.5) is -6 dB at its corner.
    ToneFilter f;
    f.reset(44100.0f);
    f.setParameter(0, 1.0f);
    std::vector<float> x = sine(0.3 * 22050.0, 44100.0, 128 * 40, 0.3);
    for (int i = 0; i < 3; ++i)
    {
        std::vector<float> warm(128, 0.0f);
        f.process(warm.data(), 128);
    }
    for (size_t start = 0; start < x.size(); start += 128)
        f.process(x.data() + start, 128);
    EXPECT_NEAR(db(amplitude(x, 0.3 * 22050.0, 44100.0) / 0.3), -6.02, 0.1);
    f.setParameter(7, 1.0f);
    EXPECT_EQ(f.getParameter(7), 0.0f);
    EXPECT_EQ(f.getParameterCount(), 2);
}
