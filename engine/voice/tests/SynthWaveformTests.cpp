/*
 * Checks the built-in wavetables against rules and series worked out independently here. Most
 * tests read the shared set from SynthWaveforms::get() and measure a table's spectrum with
 * harmonicPowers, where index 0 is the constant offset and index h is harmonic h. The limits come
 * from SynthWaveformData::harmonicCount, which the first test compares with harmonicsByRule, so
 * the band-limit tests rest on that one. The last test builds the tables in child processes and
 * reports through their exit codes.
 */
#include "engine/voice/SynthWaveformData.h"
#include "engine/voice/SynthWaveforms.h"
#include "foundation/XjString.h"

#include "SpectrumHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kSize = SynthWaveforms::kTableSize;

/** Harmonics below 22050 Hz of each key range, straight from the map's rule. */
std::vector<int> harmonicsByRule()
{
    std::vector<int> counts;
    int previous = -1;
    for (int j = 0; j <= 126; j += 2)
    {
        // Key 69 is 440 Hz. Key 0 is about 8.176 Hz, and 22050 / 8.176 cuts down to 2696
        // harmonics, the first count expected below.
        const int n = int(22050.0 / (std::pow(2.0, (j - 69) / 12.0) * 440.0));
        // Neighbouring keys with the same count share one table: keys 118 (7459 Hz) and 120 (8372
        // Hz) both allow 2 harmonics and add one entry together.
        if (n != previous) counts.push_back(n);
        previous = n;
    }
    return counts;
}

// Adds the power of the harmonics from limit + 1 upward; a limit at or past the last index gives
// 0.
double sumAbove(const std::vector<double>& power, int limit)
{
    double sum = 0.0;
    for (size_t h = size_t(limit) + 1; h < power.size(); ++h)
        sum += power[h];
    return sum;
}

} // namespace

TEST(SynthWaveforms, FrequencyMapBreakpoints)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    const int32_t* map = sets.frequencyMap();
    // First map index of tables 1..12 and 53..57.
    const int firsts[][2] = {{17, 1},    {19, 2},    {21, 3},    {24, 4},     {26, 5},    {30, 6},
                             {33, 7},    {37, 8},    {42, 9},    {47, 10},    {52, 11},   {59, 12},
                             {6645, 53}, {7459, 54}, {9398, 55}, {11840, 56}, {14918, 57}};
    // Testing the index just before each breakpoint as well pins the switch exactly: 18 still
    // gives table 1, and 19 gives table 2.
    for (const auto& [index, table] : firsts)
    {
        EXPECT_EQ(map[index], table) << index;
        EXPECT_EQ(map[index - 1], table - 1) << index;
    }
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[16], 0);
    EXPECT_EQ(map[440], 29);
    EXPECT_EQ(map[32767], 57);
    // A higher frequency must never select a lower table, between the listed breakpoints too.
    EXPECT_TRUE(std::is_sorted(map, map + SynthWaveforms::kMapSize));

    EXPECT_EQ(sets.tableForFrequency(0.3f), map[1]);
    // A frequency far beyond the map is limited to the last table instead of indexing past the
    // end.
    EXPECT_EQ(sets.tableForFrequency(1e9f), 57);
    EXPECT_EQ(sets.tableForFrequency(440.9f), 29);

    const std::vector<int> counts = harmonicsByRule();
    ASSERT_EQ(counts.size(), size_t(SynthWaveformData::kTables));
    for (int k = 0; k < SynthWaveformData::kTables; ++k)
        EXPECT_EQ(SynthWaveformData::harmonicCount[k], counts[size_t(k)]);
    EXPECT_EQ(counts.front(), 2696);
    EXPECT_EQ(counts.back(), 1);
}

TEST(SynthWaveforms, EveryRangeIsBandLimited)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    // Covers the three banked waveforms; the sine has a single table and is checked on its own.
    for (int waveform = 0; waveform < 3; ++waveform)
        for (int k = 0; k < SynthWaveforms::kBankTables; ++k)
        {
            const std::vector<double> power = harmonicPowers(sets.table(waveform, k), kSize);
            double total = 0.0;
            for (double p : power)
                total += p;
            if (k >= SynthWaveforms::kUsedTables)
            {
                EXPECT_EQ(total, 0.0) << "unused table " << k;
                continue;
            }
            // A table of 4096 samples can hold harmonics up to 2047, so table 0, with a count of
            // 2696, is limited to 2047.
            const int limit = std::min(int(SynthWaveformData::harmonicCount[k]), kSize / 2 - 1);
            // The bound is relative to the total power because rounding to float leaves a little
            // energy in every harmonic.
            EXPECT_LT(sumAbove(power, limit), 1e-12 * total) << "waveform " << waveform << " table " << k;
            EXPECT_GT(power[1], 0.0);
        }
}

TEST(SynthWaveforms, FatAndTriangleFollowTheirSeries)
{
    // Direct evaluation of the two closed-form series at a few samples of a few ranges.
    const SynthWaveforms& sets = SynthWaveforms::get();
    // Table 3 is the lowest range whose count, 1907, fits within the 2047 harmonics a table can
    // hold, so from here on the whole series can be summed directly.
    for (int k : {3, 29, 50, 57})
    {
        const int n = SynthWaveformData::harmonicCount[k];
        for (int i : {1, 300, 1024, 2047, 3000, 4095})
        {
            double fat = 0.0, triangle = 0.0;
            for (int h = 1; h <= n; ++h)
            {
                const double s = std::sin(2.0 * M_PI * h * i / kSize);
                // Harmonics fall as 1 / h under a raised cosine that is 1 at the fundamental and
                // close to 0 at harmonic n when n is large. The minus sign makes the wave start
                // downward.
                fat -= 0.3397 / h * (0.5 + 0.5 * std::cos(M_PI * (h - 1) / n)) * s;
                // Odd harmonics only, with alternating signs and 1 / h² levels under a quarter
                // cosine: harmonic 1 has weight 0.5, and harmonic 3 has -0.5 / 9 before the
                // window.
                if (h % 2 == 1)
                    triangle -= (((h - 1) / 2) % 2 == 0 ? 1.0 : -1.0) * 0.5 / (double(h) * h) *
                                std::cos(M_PI * (h - 1) / (2.0 * n)) * s;
            }
            EXPECT_NEAR(sets.table(1, k)[i], fat, 2e-6) << k << " " << i;
            EXPECT_NEAR(sets.table(2, k)[i], triangle, 2e-6) << k << " " << i;
        }
    }
    // Table 57 of the triangle is -0.5 sin.
    for (int i = 0; i < kSize; i += 97)
        EXPECT_NEAR(sets.table(2, 57)[i], -0.5 * std::sin(2.0 * M_PI * i / kSize), 1e-6);
    // The fat saw rises through table 0 between about -0.534 and +0.534.
    const float* fat0 = sets.table(1, 0);
    // An ideal saw with these 1 / h levels peaks at 0.3397 * pi / 2, about 0.5336.
    EXPECT_NEAR(*std::max_element(fat0, fat0 + kSize), 0.5337, 0.005);
    EXPECT_NEAR(*std::min_element(fat0, fat0 + kSize), -0.5337, 0.005);
    EXPECT_LT(fat0[100], 0.0f);
}

TEST(SynthWaveforms, TriangleHasNoEvenHarmonicsAndSineIsPure)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    for (int k = 0; k < SynthWaveforms::kUsedTables; ++k)
    {
        const std::vector<double> power = harmonicPowers(sets.table(2, k), kSize);
        double even = 0.0;
        // Starting at 0 counts the constant offset among the even terms, so the triangle must be
        // centred too.
        for (size_t h = 0; h < power.size(); h += 2)
            even += power[h];
        EXPECT_LT(even, 1e-14 * power[1]) << k;
    }

    const float* sine = sets.table(SynthWaveforms::kSine, 0);
    EXPECT_EQ(sets.table(SynthWaveforms::kSine, 40), sine); // one table at every range
    const std::vector<double> power = harmonicPowers(sine, kSize);
    // The powers are squared amplitudes, so the root gives the sine's level directly.
    EXPECT_NEAR(std::sqrt(power[1]), 0.60606, 1e-6);
    EXPECT_LT(sumAbove(power, 1) + power[0], 1e-14);
    for (int i = 0; i < kSize; i += 61)
        EXPECT_NEAR(sine[i], -0.60606 * std::sin(2.0 * M_PI * i / kSize), 1e-6);
}

TEST(SynthWaveforms, ThinSawLevels)
{
    const float* thin = SynthWaveforms::get().table(SynthWaveforms::kSawsquareThin, 0);
    const auto [lo, hi] = std::minmax_element(thin, thin + kSize);
    EXPECT_NEAR(*hi, 0.57, 0.03);
    EXPECT_NEAR(*lo, -0.29, 0.03);
    const std::vector<double> power = harmonicPowers(thin, kSize);
    // The root gives only the size of the offset; its sign is not tested here.
    EXPECT_NEAR(std::sqrt(power[0]), 0.0041, 1e-6); // the small negative offset
    // Falling ramp: positive just after the start, negative just before the end.
    EXPECT_GT(thin[50], 0.3f);
    EXPECT_LT(thin[kSize - 50], -0.15f);
}

TEST(SynthWaveforms, TablesPastTheFilledOnesAreSilent)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    for (int waveform = SynthWaveforms::kSawsquareThin; waveform <= SynthWaveforms::kTriangle; ++waveform)
        for (int k = SynthWaveforms::kUsedTables; k < SynthWaveforms::kBankTables; ++k)
        {
            const float* t = sets.table(waveform, k);
            // Up to kBankTables the pointer must be valid and lead to zeros; only the index past
            // the bank gives null, as checked below. Code that reads an unfilled range therefore
            // gets silence.
            ASSERT_NE(t, nullptr) << waveform << " " << k;
            EXPECT_EQ(std::count(t, t + kSize, 0.0f), kSize) << waveform << " " << k;
        }
    EXPECT_EQ(sets.table(SynthWaveforms::kSawsquareThin, SynthWaveforms::kBankTables), nullptr);
    EXPECT_EQ(sets.crashTable(SynthWaveforms::kCrashTables), nullptr);
    // The last filled table of each bank still sounds.
    const float* last = sets.table(SynthWaveforms::kTriangle, SynthWaveforms::kUsedTables - 1);
    // The comparison is by magnitude, so a table whose largest swing is negative counts as well.
    EXPECT_GT(std::fabs(*std::max_element(last, last + kSize, [](float a, float b) { return std::fabs(a) < std::fabs(b); })),
              0.4f);
}

TEST(SynthWaveforms, CrashBank)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    for (int k = 0; k < SynthWaveforms::kCrashTables; ++k)
    {
        const float* t = sets.crashTable(k);
        const float peak = std::fabs(
            *std::max_element(t, t + kSize, [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
        if (k >= SynthWaveforms::kUsedTables)
        {
            EXPECT_EQ(peak, 0.0f) << k;
            continue;
        }
        EXPECT_GE(peak, 0.7f) << k;
        // The extra 0.0001 leaves room for float rounding at a nominal peak of 1.3.
        EXPECT_LE(peak, 1.3001f) << k;
        // Sine partials only: odd symmetry around the start.
        EXPECT_NEAR(t[0], 0.0f, 1e-6f);
        // Sample kSize - i mirrors sample i: for i = 1, sample 4095 must be the negative of sample
        // 1.
        for (int i = 1; i < kSize; i += 37)
            EXPECT_NEAR(t[kSize - i], -t[i], 1e-5f) << k << " " << i;
        const std::vector<double> power = harmonicPowers(t, kSize);
        const int limit = std::min(int(SynthWaveformData::harmonicCount[k]), kSize / 2 - 1);
        EXPECT_LT(sumAbove(power, limit), 1e-12) << k;
    }
    // A plain maximum is enough here, because the odd symmetry makes the highest and lowest values
    // equal in size.
    EXPECT_NEAR(std::fabs(*std::max_element(sets.crashTable(0), sets.crashTable(0) + kSize)), 0.725, 0.02);
    // The top tables are sparse enough to check partial by partial: 57 has the fundamental at 1.3,
    // 56 the second harmonic at 1.3, and 55 harmonics 1 and 3.
    const std::vector<double> single = harmonicPowers(sets.crashTable(57), kSize);
    EXPECT_NEAR(std::sqrt(single[1]), 1.3, 1e-5);
    const std::vector<double> second = harmonicPowers(sets.crashTable(56), kSize);
    EXPECT_NEAR(std::sqrt(second[2]), 1.3, 1e-5);
    const std::vector<double> pair = harmonicPowers(sets.crashTable(55), kSize);
    EXPECT_NEAR(std::sqrt(pair[1]), 1.0246, 1e-5);
    EXPECT_NEAR(std::sqrt(pair[3]), 0.7319, 1e-5);
    // Denser toward table 0.
    EXPECT_GT(SynthWaveformData::crashPartialStart[1] - SynthWaveformData::crashPartialStart[0], 50);
}

TEST(SynthWaveforms, Names)
{
    XjString text("unchanged");
    const char* names[] = {"Sawsquare Thin", "Sawsquare Fat", "Triangle", "Sine"};
    for (int id = 0; id < 4; ++id)
    {
        EXPECT_EQ(synthWaveformName(id, text), 1);
        EXPECT_STREQ(text.getText(), names[id]);
    }
    // The loop left "Sine" in the text, so it is reset to show that a failed lookup returns 0
    // without touching it.
    text = "unchanged";
    EXPECT_EQ(synthWaveformName(4, text), 0);
    EXPECT_EQ(synthWaveformName(-1, text), 0);
    EXPECT_STREQ(text.getText(), "unchanged");
}

// Expectations that fail inside a child process would not reach the parent's results, so the child
// counts its faults and turns them into the exit code.
TEST(SynthWaveforms, BuiltInBackgroundAsInPlace)
{
    // A fresh process each: this one may have built the tables already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The tables a background build leaves are those built in place, at the addresses given before it ended.
    EXPECT_EXIT(
        {
            SynthWaveforms::buildInBackground();
            const SynthWaveforms& early = SynthWaveforms::addresses();
            std::vector<const float*> addresses;
            for (int waveform = 0; waveform <= SynthWaveforms::kSine; ++waveform)
                for (int k = 0; k < SynthWaveforms::kBankTables; ++k)
                    addresses.push_back(early.table(waveform, k));
            const int table440 = early.tableForFrequency(440.0f);
            SynthWaveforms::buildInBackground(); // a second call starts nothing more
            const SynthWaveforms& sets = SynthWaveforms::get();
            int faults = &sets == &early && table440 == 29 ? 0 : 1;
            std::vector<float> expected(kSize);
            size_t next = 0;
            for (int waveform = 0; waveform <= SynthWaveforms::kSine; ++waveform)
                for (int k = 0; k < SynthWaveforms::kBankTables; ++k)
                {
                    const float* table = sets.table(waveform, k);
                    // The index advances before the continue below, which keeps it in step with
                    // the order in which the addresses were collected, skipped tables included.
                    faults += table != addresses[next++];
                    // The sine and the unfilled tables are not rebuilt for comparison; for them
                    // only the address is checked.
                    if (waveform == SynthWaveforms::kSine || k >= SynthWaveforms::kUsedTables) continue;
                    using namespace SynthWaveformData;
                    synthesizeTable(familySine[waveform], familyCosine[waveform], familyOffset[waveform],
                                    familyWindow[waveform], harmonicCount[k], harmonicCount[k], expected.data());
                    // The match must be exact, without a tolerance: the background build has to
                    // give the same floats as a direct call with the same inputs.
                    faults += !std::equal(expected.begin(), expected.end(), table);
                }
            for (int k = 0; k < SynthWaveforms::kUsedTables; ++k)
            {
                const float* t = sets.crashTable(k);
                // This only proves that the crash tables were filled; their exact levels are
                // checked in CrashBank.
                faults += std::fabs(*std::max_element(t, t + kSize)) < 0.5f;
            }
            std::exit(faults == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A process that ends while the tables build stops the build and ends cleanly.
    EXPECT_EXIT(
        {
            SynthWaveforms::buildInBackground();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
