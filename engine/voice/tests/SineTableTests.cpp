/*
 * Checks a table holding one sine cycle in 44100 entries, read by a phase in radians with linear
 * interpolation. The tests compare entries and reads with std::sin, look at the guard entries
 * behind the cycle, and build readers on several threads at once.
 */
#include "dsp/SineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(SineTable, EntriesAndGuard)
{
    SineTable reader;
    const float* t = reader.table;
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[11025], 1.0f);
    EXPECT_NEAR(t[22050], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(t[33075], -1.0f);
    // The guard repeats the start of the cycle, so a read beyond the last entry can interpolate
    // without wrapping its index.
    for (int i = 0; i < SineTable::kGuard; ++i)
        ASSERT_EQ(t[SineTable::kPeriod + i], t[i]);
    EXPECT_FLOAT_EQ(reader.scale, 44100.0f / float(2.0 * M_PI));
}

TEST(SineTable, EntriesAndReadsAgainstSin)
{
    SineTable reader;
    for (int n = 0; n < SineTable::kPeriod; ++n)
        ASSERT_NEAR(reader.table[n], std::sin(2.0 * M_PI * n / 44100.0), 5e-6) << n;

    // Interpolated reads: the linear interpolation error over 1/7018.7 rad is 2.5e-9; the
    // rest is single-precision rounding of phase and entries.
    double worst = 0.0;
    // 100000 phases against 44100 entries fall mostly between entries, so this tests the
    // interpolation too.
    for (int i = 0; i < 100000; ++i)
    {
        const double phase = 2.0 * M_PI * i / 100000.0;
        worst = std::max(worst, std::fabs(reader.read(float(phase)) - std::sin(phase)));
    }
    EXPECT_LT(worst, 5e-6);

    // 44099.5 interpolates between the last entry and the guard entry (entry 0).
    const float x = 44099.5f / reader.scale;
    const float expected = (reader.table[44099] + reader.table[0]) * 0.5f;
    EXPECT_NEAR(reader.read(x), expected, 1e-6f);
}

TEST(SineTable, ConcurrentFirstConstructionSeesAWholeTable)
{
    std::vector<std::thread> threads;
    std::vector<float> seen(8, 0.0f);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&seen, i]
            {
                SineTable reader;
                // Each thread writes only its own float, so no lock is needed; the values are read
                // after every join.
                seen[size_t(i)] = reader.table[11025];
            });
    for (auto& t : threads)
        t.join();
    for (float v : seen)
        EXPECT_FLOAT_EQ(v, 1.0f);
}
