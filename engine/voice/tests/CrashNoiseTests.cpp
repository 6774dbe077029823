/*
 * Checks the table-reading crash oscillator, the noise generator and the ladder filter against
 * values recomputed in the tests. The oscillator is compared read by read with a walk through its
 * own table, the noise by its recurrence and its statistics, and the filter by the loudness of
 * sines sent through it. Oscillators and filters keep state between calls, so the tests copy a
 * phase before rendering, or start from a fresh object or a set seed, where the expected values
 * depend on it.
 */
#include "engine/voice/CrashOsc.h"
#include "engine/modulation/LadderFilter.h"
#include "engine/voice/NoiseOsc.h"
#include "engine/voice/SynthWaveforms.h"

#include "SpectrumHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(CrashOsc, StartPhaseFrequencyAndTable)
{
    // The start phase is checked as a range over 50 fresh oscillators, not as one value.
    for (int i = 0; i < 50; ++i)
    {
        CrashOsc osc;
        osc.startCrashOsc(440.0f, 44100.0f);
        EXPECT_GE(osc.phase, 600.0f);
        EXPECT_LT(osc.phase, 800.0f);
    }
    CrashOsc osc;
    // An oscillator that has not been started is already tuned: 440 x 4096 / 44100 is about 40.87
    // table steps per sample. The map index 880 below is twice that frequency.
    EXPECT_NEAR(osc.increment, 40.87f, 0.005f);
    EXPECT_EQ(osc.tableNumber, SynthWaveforms::get().frequencyMap()[880]);
    EXPECT_EQ(osc.currentTable, SynthWaveforms::get().crashTable(osc.tableNumber));
    EXPECT_EQ(osc.panPosition, 0.5f);

    osc.setFrequency(0.0001f);
    // The increment and getFrequency() have different lower limits: the increment stops at 0.002
    // Hz while the getter reports 10, so one cannot be worked out from the other down here.
    EXPECT_NEAR(osc.increment, 0.002f * 4096.0f / 44100.0f, 1e-9f);
    EXPECT_EQ(osc.getFrequency(), 10.0f);
    EXPECT_EQ(osc.setFrequencyAndTable(1000.0f, 1), osc.increment);
    EXPECT_NEAR(osc.increment, 1000.0f * 4096.0f / 44100.0f, 1e-3f);
}

TEST(CrashOsc, RendersTheTableUninterpolated)
{
    CrashOsc osc;
    osc.startCrashOsc(3000.0f, 48000.0f);
    const float* table = osc.currentTable;
    // Phase and increment are copied before rendering, because the loop below repeats the walk
    // from the same start: read at the truncated phase, then advance, then wrap.
    float p = osc.phase;
    const float inc = osc.increment;
    float left[128], right[128];
    osc.render(left, right, 128, 0.3f, 0.4f, 0.5f, 1, nullptr);
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ(left[i], table[int(p)]) << i;
        EXPECT_EQ(right[i], left[i]);
        p += inc;
        while (p > 4096.0f)
            p -= 4096.0f;
    }
    // Pulse: difference of two reads, width clamped.
    for (float width : {0.0f, 0.5f, 1.0f, 7.0f, -2.0f})
    {
        const float before = osc.phase;
        const float w = std::fmin(std::fmax(width, 0.0f), 1.0f);
        // The second read trails the first by 40.96 entries at width 0 and 4055.04 at width 1,
        // that is 1% to 99% of the 4096-entry table, so the two never coincide. Widths 7 and -2
        // act as 1 and 0.
        float q = before - (4014.08f * w + 40.96f);
        if (q < 0.0f) q += 4096.0f;
        EXPECT_EQ(osc.generatePulse(width), table[int(before)] - table[int(q)]);
    }
    // Wrapping by repeated subtraction would never finish on an infinite phase, so the increment
    // has to stay finite even for this input.
    osc.setFrequency(INFINITY);
    EXPECT_TRUE(std::isfinite(osc.generate()));
    EXPECT_LT(osc.phase, 4096.0f);
}

TEST(NoiseOsc, GeneratorIsUniformAndNeverOne)
{
    NoiseOsc osc;
    EXPECT_EQ(osc.seed, 2222u);
    // The largest mantissa gives 1 - 2^-22; the smallest -1.
    osc.seed = 0;
    // Values from -1 up to just under 1 map to buckets 0 to 19; a result of exactly 1 would index
    // past the array, which the asserts in the loop rule out first.
    int buckets[20] = {};
    double sum = 0.0;
    // The starting seed is fixed, so the draws and both statistics are the same on every run. Each
    // bucket expects 20000 hits.
    constexpr int kDraws = 400000;
    for (int i = 0; i < kDraws; ++i)
    {
        const float v = osc.generate();
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
        ++buckets[int((v + 1.0f) * 10.0f)];
    }
    EXPECT_NEAR(sum / kDraws, 0.0, 0.01);
    double chi = 0.0;
    for (int b : buckets)
        chi += (b - kDraws / 20.0) * (b - kDraws / 20.0) / (kDraws / 20.0);
    EXPECT_LT(chi, 43.8); // 19 degrees of freedom, p = 0.001

    // The next value from a known state, by the recurrence.
    osc.seed = 12345u;
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on. The low 23 bits then
    // become the mantissa of a float in [2, 4), and subtracting 3 moves it to [-1, 1).
    const uint32_t next = 12345u * 196314165u + 907633515u;
    const uint32_t bits = 0x40000000u | (next & 0x7FFFFFu);
    float expected;
    std::memcpy(&expected, &bits, 4);
    EXPECT_EQ(osc.generate(), expected - 3.0f);
    EXPECT_EQ(osc.seed, next);
}

// With factor 0 the seed stays at 2222 whatever the frequency and sample rate, so both voices
// produce the same sequence. Factor 1 can only be checked as a range above that base.
TEST(NoiseOsc, SeedFactorZeroGivesIdenticalVoices)
{
    NoiseOsc a, b;
    a.init(440.0f, 44100.0f, 0.0f);
    b.init(220.0f, 48000.0f, 0.0f);
    EXPECT_EQ(a.seed, 2222u);
    EXPECT_EQ(b.seed, 2222u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.generate(), b.generate());
    NoiseOsc c;
    c.init(440.0f, 44100.0f, 1.0f);
    EXPECT_GE(c.seed, 2222u);
    EXPECT_LT(c.seed, 2222u + 12345678u);
}

TEST(NoiseOsc, WidthAndColour)
{
    EXPECT_NEAR(NoiseOsc::cutoffForColour(0.0f), 19000.0f, 0.01f);
    EXPECT_NEAR(NoiseOsc::cutoffForColour(1.0f), 2436.25f, 0.01f);

    // Width 0: right = left / 0.95 before filtering; the two filters are the same linear
    // system from the same state, so the ratio holds after filtering too.
    NoiseOsc osc;
    float left[128], right[128];
    for (int b = 0; b < 4; ++b)
    {
        osc.render(left, right, 128, 0.3f, 0.0f, 0.0f, 0, nullptr);
        for (int i = 0; i < 128; ++i)
            EXPECT_NEAR(right[i] * 0.95f, left[i], 1e-5f);
    }
    // Width 1: independent channels.
    double cross = 0.0, energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        osc.render(left, right, 128, 0.0f, 0.0f, 1.0f, 0, nullptr);
        for (int i = 0; i < 128; ++i)
        {
            cross += double(left[i]) * right[i];
            energy += double(left[i]) * left[i];
        }
    }
    // Dividing by the left energy makes this independent of level. Channels tied together as at
    // width 0 would give 1 / 0.95, about 1.05, while independent ones stay near 0.
    EXPECT_LT(std::fabs(cross / energy), 0.1);
}

TEST(LadderFilter, LowPassAndMorphTaps)
{
    auto run = [](float cutoff, float morph, float hz)
    {
        // Each run builds a new filter, so no state leaks from one measurement to the next; the
        // samples are processed in place.
        LadderFilter f;
        f.setSampleRate(44100.0f);
        f.setCutoff(cutoff, 0.2f);
        std::vector<float> x(8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(2.0f * float(M_PI) * hz * float(i) / 44100.0f);
        f.processMorph(x.data(), int(x.size()), morph);
        return x;
    };
    auto rms = [](const std::vector<float>& x)
    {
        double s = 0.0;
        // Skips the first half of the 8192 samples so the filter's start-up does not count; the
        // divisor 4096 is the number of samples left and must change with the start index.
        for (size_t i = 4096; i < x.size(); ++i)
            s += double(x[i]) * x[i];
        return std::sqrt(s / 4096.0);
    };
    // The low-pass tap passes a sine far below the cutoff and suppresses one far above.
    EXPECT_GT(rms(run(2000.0f, 0.0f, 100.0f)), 20.0 * rms(run(2000.0f, 0.0f, 12000.0f)));
    // Morph 1 is (almost exactly) the low-pass again.
    EXPECT_NEAR(rms(run(2000.0f, 1.0f, 100.0f)), rms(run(2000.0f, 0.0f, 100.0f)), 1e-4);
    // Above a quarter of the band the low-pass tap is the ladder output o, and morph 0.5
    // is the input minus o.
    const std::vector<float> low = run(12000.0f, 0.0f, 3000.0f);
    const std::vector<float> half = run(12000.0f, 0.5f, 3000.0f);
    // The relation holds sample by sample, start-up included, so this loop begins at 0 where rms
    // does not.
    for (size_t i = 0; i < low.size(); i += 101)
        EXPECT_NEAR(half[i], std::sin(2.0f * float(M_PI) * 3000.0f * float(i) / 44100.0f) - low[i], 1e-4f);

    // The coefficients at the extremes of the table.
    LadderFilter f;
    f.setSampleRate(44100.0f);
    f.setCutoff(0.0f, 0.5f);
    EXPECT_NEAR(f.g, -1.0072f, 1e-6f);
    EXPECT_EQ(f.c, 0.625f);
    EXPECT_TRUE(std::isfinite(f.k));
    f.setCutoff(22050.0f, 0.5f);
    EXPECT_NEAR(f.g, 0.998f, 0.001f);
    EXPECT_NEAR(f.outputGain, 1.0f, 1e-6f);
    // NaN state is flushed before processing.
    f.s1 = NAN;
    float x[4] = {1, 0, 0, 0};
    // NaN spreads through arithmetic, so one left in the state would reach the outputs; the very
    // first sample is checked as well.
    f.process(x, 4, 0.0f);
    for (float v : x)
        EXPECT_TRUE(std::isfinite(v));
}
