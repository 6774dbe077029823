/*
 * Drives a modal filter through its setters and process calls and reads the results from the
 * buffers, the getters and the filter's public fields. Repeatable noise, an impulse, a sine or
 * silence goes in. Several tests compare the output exactly with that of a second filter fed the
 * same samples in another way, so both rounding and carried state must agree. Process works in
 * place on a left and a right buffer.
 */
#include "engine/modulation/DualFilter.h"
#include "engine/modulation/ModalFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// The same seed gives the same samples, from -0.5 to just under 0.5. The unsigned state wraps by
// design; its upper 24 bits less 2^23 span -1 to 1 before the halving.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned s = seed;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = float(int(s >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return x;
}

/** Runs a low-pass modal filter over x in calls of the given size. */
std::vector<float> runInCalls(std::vector<float> x, int callSize, int type = 5)
{
    ZovidiraModalFilterPoly f;
    f.setSampleRateAndReset(44100.0f);
    f.setDrive(0.2f);
    f.setType(type, 128);
    f.setCutoffAndResonance(0.6f, 0.3f);
    // Both channels get the same input, so the comparison at the end also shows that they are
    // filtered alike.
    std::vector<float> right = x;
    // The call size must be above zero or the loop never advances. The last call takes what is
    // left: 600 samples in calls of 64 make nine full calls and one of 24.
    for (size_t done = 0; done < x.size(); done += size_t(callSize))
    {
        const int n = int(std::min(size_t(callSize), x.size() - done));
        f.process(x.data() + done, right.data() + done, n);
    }
    EXPECT_EQ(x, right);
    return x;
}

} // namespace

TEST(ModalFilter, ModeZeroPassesAndTypeZeroKeepsBuffers)
{
    ZovidiraModalFilter f;
    auto x = noise(100, 1), y = x;
    // No type has been set yet, so the samples must come back unchanged.
    f.process(x.data(), x.data(), 100);
    EXPECT_EQ(x, y);
    f.setType(1, 128);
    EXPECT_EQ(f.getKind(), 0); // four poles: "LP 24"
    ASSERT_NE(f.buffers[0], nullptr);
    f.setType(0, 128);
    EXPECT_EQ(f.getKind(), 9);
    EXPECT_NE(f.buffers[0], nullptr);
    f.setType(2, 128);
    f.setPoles(2);
    EXPECT_EQ(f.getKind(), 1); // poles changed after the type: the kind stays
    f.setType(3, 128);
    EXPECT_EQ(f.getKind(), 5);
    f.setType(13, 128);
    EXPECT_EQ(f.getKind(), 8);
}

TEST(ModalFilter, OutputLagsThirtyTwoSamplesForAnyCallSize)
{
    std::vector<float> impulse(600, 0.0f);
    impulse[0] = 1.0f;
    // "HP 24" answers at once, so the first output sample after the delay is not zero.
    const auto whole = runInCalls(impulse, 600, 7);
    // Exact zeros are required here: even a tiny value would mean that output arrives before the
    // delay has passed.
    for (int j = 0; j < 32; ++j)
        ASSERT_EQ(whole[size_t(j)], 0.0f) << j;
    EXPECT_NE(whole[32], 0.0f);
    // These sizes put the call boundaries at different places around the delay, so state lost
    // between two calls would change a sample.
    for (int size : {1, 7, 63, 64, 100, 128})
        EXPECT_EQ(runInCalls(impulse, size, 7), whole) << size;
    const auto x = noise(900, 3);
    const auto reference = runInCalls(x, 128);
    for (int size : {5, 77, 128, 300})
        EXPECT_EQ(runInCalls(x, size), reference) << size;
}

TEST(ModalFilter, ControlWordSpreadsTheStageCutoffs)
{
    ZovidiraModalFilter f;
    f.setType(8, 128);
    f.setCutoffAndResonance(0.5f, 1.0f);
    f.setParam(2, 0.0f);
    std::vector<float> x(64, 0.0f);
    f.process(x.data(), x.data(), 64);
    const uint32_t c = 127;
    // Cutoff 0.5 gives 127. With parameter 2 at 0 the low byte holds 127 + 32 = 159 and the third
    // byte 127 - 32 = 95; full resonance leaves 0 in the other two.
    EXPECT_EQ(f.controlWords[0], (c + 32) | 0u << 8 | (c - 32) << 16 | 0u << 24);
    f.setParam(2, 1.0f);
    f.setCutoffAndResonance(1.0f, 0.0f);
    f.process(x.data(), x.data(), 64);
    // Parameter 2 at 1 turns the spread round: the low byte is 255 - 32 = 223, and the third stays
    // at 255 because 287 would spill into the byte above. Resonance 0 gives 255 in the other two.
    EXPECT_EQ(f.controlWords[0], (255u - 32) | 255u << 8 | 255u << 16 | 255u << 24);
}

TEST(ModalFilter, ParametersAreLimitedAndOutOfRangeIndexesIgnored)
{
    ZovidiraModalFilter f;
    f.setDrive(0.0f);
    EXPECT_EQ(f.getParam(0), 0.01f);
    // Comparisons with NaN are false, so a plain range check can let it through; it has to end up
    // as 0.
    f.setParam(3, std::nanf(""));
    EXPECT_EQ(f.getParam(3), 0.0f);
    f.setParam(3, 4.0f);
    EXPECT_EQ(f.getParam(3), 1.0f);
    f.setParam(7, 0.5f);
    f.setParam(-1, 0.5f);
    // Unlike 7 and -1, index 4 is accepted, and it selects the kind.
    f.setParam(4, 0.5f);
    EXPECT_EQ(f.getKind(), 4);
    EXPECT_EQ(f.cutoffToHz(0.0f), 17.125f);
    EXPECT_EQ(f.cutoffToHz(1.0f), 18318.0f);
    EXPECT_EQ(f.cutoffToHz(7.0f), 18318.0f);
    EXPECT_EQ(f.cutoffToHz(-3.0f), 17.125f);
}

TEST(ModalFilter, NotchModeRunsLimiterNotchAndGain)
{
    ZovidiraModalFilter f;
    f.setType(4, 128);
    f.setCutoffAndResonance(0.3f, 0.5f); // 50 + 20050 x 0.09 = 1854.5 Hz
    const double hz = 50.0 + 20050.0 * 0.09, w = hz * 6.2824 / 44100.0;
    std::vector<float> x(8192), y(8192);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = y[t] = float(0.5 * std::sin(w * double(t)));
    f.process(x.data(), y.data(), 8192);
    float peak = 0.0f;
    // The first half is left out while the filter settles. After that the sine of level 0.5 must
    // stay under a hundredth of its input.
    for (size_t t = 4096; t < x.size(); ++t)
        peak = std::max(peak, std::fabs(x[t]));
    EXPECT_LT(peak, 0.005f);
    // An output gain of 0.99 or more leaves the level, below it scales.
    ZovidiraModalFilter g;
    g.setType(4, 128);
    g.setCutoffAndResonance(1.0f, 0.0f);
    float a[2] = {0.1f, 0.0f}, b[2] = {0.1f, 0.0f}, other[2] = {};
    g.setOutputGain(1.5f);
    g.process(a, other, 1);
    ZovidiraModalFilter h;
    h.setType(4, 128);
    h.setCutoffAndResonance(1.0f, 0.0f);
    h.setOutputGain(0.5f);
    h.process(b, other, 1);
    // Had the gain of 1.5 been applied to the first filter, the ratio would be a third, not a
    // half.
    EXPECT_NEAR(b[0], 0.5f * a[0], 1e-7f);
}

TEST(ModalFilter, LongCallsRunInPiecesOfTheMaximum)
{
    const auto x = noise(500, 11);
    // 500 samples split into three pieces of 128 and one of 116.
    EXPECT_EQ(runInCalls(x, 500), runInCalls(x, 128));
}

TEST(ModalFilter, ZeroInGivesZeroOutAndMuteSilences)
{
    for (int type = 1; type <= 13; ++type)
    {
        ZovidiraModalFilterPoly f;
        f.setType(type, 128);
        f.setCutoffAndResonance(0.7f, 0.8f);
        std::vector<float> x(300, 0.0f);
        f.process(x.data(), x.data(), 300);
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; })) << type;
    }
    ZovidiraModalFilter plain;
    // With no type set this filter passes its input, so the zeros can only come from the mute
    // count, which one call uses up.
    plain.muteBlocks = 1;
    std::vector<float> x(10, 1.0f);
    plain.process(x.data(), x.data(), 10);
    EXPECT_EQ(x[5], 0.0f);
    EXPECT_EQ(plain.muteBlocks, 0);
}

TEST(ModalFilter, FiltersShareOneTablePerRateAndARateChangeReachesAFilterWithBuffers)
{
    // The shared table of each rate holds what a fresh fill for that rate gives, one table per rate.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f, 44100.0f})
    {
        SCOPED_TRACE(rate);
        float expected[kDualFilterTableSize];
        fillCoefficientTable(expected, rate);
        const float* shared = sharedCoefficientTable(rate);
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(std::equal(expected, expected + kDualFilterTableSize, shared));
        // A second request must return the same pointer, not just equal contents.
        EXPECT_EQ(sharedCoefficientTable(rate), shared);
    }
    EXPECT_NE(sharedCoefficientTable(48000.0f), sharedCoefficientTable(96000.0f));

    // A filter that had its buffers at 44.1 kHz and then moved to 96 kHz sounds as one set up at 96 kHz.
    const auto run = [](bool rateFirst)
    {
        ZovidiraModalFilterPoly f;
        if (rateFirst) f.setSampleRateAndReset(96000.0f);
        f.setDrive(0.2f);
        f.setType(5, 128);
        // Here the type is set before the rate changes, so coefficients kept from the earlier rate
        // would show up as a different output.
        if (!rateFirst) f.setSampleRateAndReset(96000.0f);
        f.setCutoffAndResonance(0.4f, 0.5f);
        auto x = noise(1024, 7), y = x;
        for (size_t done = 0; done < x.size(); done += 128)
            f.process(x.data() + done, y.data() + done, 128);
        return x;
    };
    const std::vector<float> reference = run(true);
    EXPECT_EQ(run(false), reference);
    // Two silent outputs would also be equal, so the reference must carry some energy.
    float energy = 0.0f;
    for (float v : reference)
        energy += v * v;
    EXPECT_GT(energy, 0.01f);
}
