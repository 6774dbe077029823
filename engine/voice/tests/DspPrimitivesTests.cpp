/*
 * Checks small DSP helpers against formulas evaluated in double precision, recorded values and
 * chosen edge inputs. A failing ASSERT in a sweep ends its test at the first bad point, while
 * EXPECT lets the remaining cases report. Tolerances follow each helper's approximation, and exact
 * equality is asked where a result must land on a given value, such as a table entry. The random
 * source has no expected sequence, so its range, grid and mean are tested instead.
 */
#include "dsp/CurveShape.h"
#include "dsp/FaderTaper.h"
#include "dsp/FastMath.h"
#include "dsp/SharedRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(FaderTaper, GainFollowsTheTaperFormula)
{
    // At 0.75 the scaled position is 0.9999975, so the quadratic branch still applies and gives
    // 1.777769 x 0.5625 = 0.999995. Unity is approached but not reached, hence the strict
    // comparison that follows.
    EXPECT_NEAR(faderToGain(0.75f), 0.999995f, 1e-6f);
    EXPECT_LT(faderToGain(0.75f), 1.0f);
    EXPECT_NEAR(faderToGain(1.0f), 2.99996f, 1e-5f);
    EXPECT_EQ(faderToGain(0.0f), 0.0f);
    for (float x = 0.0f; x <= 1.0f; x += 0.01f)
    {
        const double t = double(x) * 1.33333;
        double expected;
        if (t > 1.0)
        {
            // At t = 1, y is 0.5 and the cubic gives 0.5 - 0.5 + 1 = 1, which meets the quadratic
            // branch at unity. At x = 1, y is 0.999995 and the result 2.99996, about 9.54 dB.
            const double y = (3.0 * t - 1.0) * 0.5 - 0.5;
            expected = 4 * y * y * y - 2 * y * y + 1;
        }
        else
            expected = 1.777769 * double(x) * double(x);
        ASSERT_NEAR(faderToGain(x), expected, 1e-5) << x;
    }
}

TEST(FaderTaper, DbTableLookups)
{
    // Requests beyond the range take an end position: -30 gives 0.178, where the taper itself is
    // near -25 dB. In the other direction 1.0 reads as 10 although the taper yields 9.54 dB, so
    // the round trip below leaves the ends out.
    EXPECT_EQ(faderPositionForDb(-30), 0.178f);
    EXPECT_EQ(faderPositionForDb(12), 1.0f);
    EXPECT_EQ(faderPositionForDb(-6), 0.530999f);
    EXPECT_EQ(dbForFaderPosition(0.75f), 0);
    EXPECT_EQ(dbForFaderPosition(0.0f), -24);
    EXPECT_EQ(dbForFaderPosition(1.0f), 10);
    // Inside its end points the table inverts the taper to a few hundredths of a dB.
    for (int db = -23; db <= 9; ++db)
        EXPECT_NEAR(20.0 * std::log10(faderToGain(faderPositionForDb(db))), db, 0.05) << db;
}

TEST(FaderTaper, Texts)
{
    // Position 0.75 prints a minus sign because its gain is just under 1: 20 log10(0.999995) is
    // about -0.00004 dB, which rounds to -0.00.
    const struct
    {
        float position;
        const char* text;
    } cases[] = {{1.0f, "9.54 dB"},  {0.9f, "4.95 dB"},   {0.530999f, "-6.00 dB"},
                 {0.3f, "-15.9 dB"}, {0.75f, "-0.00 dB"}, {0.0f, "   -inf    dB"}};
    for (const auto& c : cases)
    {
        char text[64];
        faderToDbText(c.position, text);
        EXPECT_STREQ(text, c.text) << c.position;
    }
    char off[8];
    writeOffText(off);
    EXPECT_STREQ(off, "OFF");
}

TEST(FaderTaper, FormatDecimal)
{
    // The value is rounded at the requested place, then every integer digit after the first costs
    // one decimal. So -5.9999 becomes -6.00, but 12.36 is cut to 12.3 rather than rounded to 12.4,
    // and 123.4 keeps just its point.
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{-0.001, 2, "-0.00"},       {0.0, 2, "0.00"},
                 {5.25, 2, "5.25"},          {12.36, 2, "12.3"},
                 {-5.9999, 2, "-6.00"},      {123.4, 2, "123."},
                 {0.125, 3, "0.125"},        {7.0, 0, "7."},
                 {1234567.0, 2, "1234567."}, {-9.87654321, 9, "-9.876543210"}};
    for (const auto& c : cases)
    {
        char text[32];
        formatDecimal(c.value, text, c.decimals);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    char many[32];
    formatDecimal(1.5, many, 40); // more places than 64 bits hold: capped at 16
    // One digit, the point and 16 decimals make 18 characters.
    EXPECT_EQ(std::strlen(many), 18u);
    EXPECT_EQ(std::strncmp(many, "1.5000000", 9), 0);

    // A value too large to format must leave the caller's buffer as it was, so the buffer starts
    // with known text.
    char untouched[8] = "keep";
    formatDecimal(2e8, untouched, 2);
    EXPECT_STREQ(untouched, "keep");
}

TEST(FaderTaper, KnobHelpers)
{
    // The ratio runs from 1/8 through 1 to 8, so the knob's centre means unchanged speed and both
    // halves span three octaves.
    EXPECT_EQ(knobToSpeedRatio(0.5f), 1.0f);
    EXPECT_EQ(knobToSpeedRatio(0.0f), 0.125f);
    EXPECT_EQ(knobToSpeedRatio(1.0f), 8.0f);
    for (float x : {0.0f, 0.2f, 0.5f, 0.7f, 1.0f})
        EXPECT_NEAR(speedRatioToKnob(knobToSpeedRatio(x)), x, 1e-5f) << x;
    EXPECT_TRUE(isKnobAtMaximum(0.997f));
    EXPECT_FALSE(isKnobAtMaximum(0.996f));
    EXPECT_TRUE(isKnobAtMinimum(0.0039f));
    EXPECT_FALSE(isKnobAtMinimum(0.004f));
}

TEST(FaderTaper, EqualPowerGainIsQuarterSine)
{
    for (int i = 0; i <= 1000; ++i)
    {
        // Dividing an integer index reaches 0 and 1 exactly, where adding 0.001 repeatedly would
        // drift.
        const double x = i / 1000.0;
        ASSERT_NEAR(equalPowerGain(float(x)), std::sin(M_PI * x / 2.0), 2e-7) << x;
    }
}

TEST(FastMath, NoteToHzMatchesEqualTemperament)
{
    // Note 57 is the 440 Hz reference, and 12 notes either way halve or double it.
    EXPECT_EQ(noteToHz(57), 440.0f);
    EXPECT_EQ(noteToHz(45), 220.0f);
    EXPECT_EQ(noteToHz(69), 880.0f);
    EXPECT_FLOAT_EQ(noteToHz(63), 440.0f * 1.4142f);
    for (int n = -40; n <= 160; ++n)
    {
        const double expected = 440.0 * std::pow(2.0, (n - 57) / 12.0);
        ASSERT_NEAR(noteToHz(n) / expected, 1.0, 2e-5) << n; // the ratios are stored to 5 digits
    }
    EXPECT_FLOAT_EQ(noteToHzFromReference(69, 415.0f), 830.0f);
}

TEST(FastMath, Log2AndExp2AgainstLibm)
{
    // Stated bounds: log2 within 0.008 absolute, exp2 within 0.4 % relative.
    double worstLog = 0.0, worstExp = 0.0;
    // Multiplying the step spreads the samples evenly over the logarithm, so tiny and huge inputs
    // are covered equally.
    for (double x = 1e-30; x < 1e30; x *= 1.0137)
        worstLog = std::max(worstLog, std::fabs(fastLog2(float(x)) - std::log2(x)));
    for (double x = -120.0; x < 120.0; x += 0.0137)
        worstExp = std::max(worstExp, std::fabs(fastExp2(float(x)) / std::exp2(x) - 1.0));
    EXPECT_LT(worstLog, 0.008);
    EXPECT_LT(worstExp, 0.004);
    EXPECT_EQ(fastExp2(0.0f), 1.0f);
    EXPECT_EQ(fastExp2(3.0f), 8.0f);
    EXPECT_NEAR(fastPow(10.0f, 2.0f), 100.0f, 1.0f);

    // Outside the float range: 0 below, infinity above, never a negative value.
    EXPECT_EQ(fastExp2(-130.0f), 0.0f);
    EXPECT_EQ(fastExp2(-1e6f), 0.0f);
    EXPECT_TRUE(std::isinf(fastExp2(200.0f)));
}

TEST(CurveShape, ExponentialAndPowerForms)
{
    for (float c : {0.1f, 0.5f, 1.0f, 2.5f, 5.0f, 10.0f})
    {
        CurveShape shape(c);
        EXPECT_EQ(shape.valueExp(0.0f), 0.0f) << c;
        EXPECT_NEAR(shape.valueExp(1.0f), 1.0f, 1e-6f) << c;
        // Against the exact curve; the fast power's exponent error grows with the curvature.
        for (float t = 0.0f; t <= 1.0f; t += 0.013f)
        {
            // Subtracting 10^-c and dividing by 1 - 10^-c pins the curve to 0 at t = 0 and to 1 at
            // t = 1 for every curvature tested.
            const double exact =
                (std::pow(10.0, c * (t - 1.0)) - std::pow(10.0, -c)) / (1.0 - std::pow(10.0, -c));
            ASSERT_NEAR(shape.valueExp(t), exact, 0.01 + 0.005 * c) << c << " " << t;
        }
    }
    CurveShape shape(2.5f);
    EXPECT_EQ(shape.band, 2);
    // Curvature 2.5 is band 2 with fraction 0.5, halfway between 0.5^2 = 0.25 and 0.5^3 = 0.125,
    // which is 0.1875.
    EXPECT_FLOAT_EQ(shape.valuePower(0.5f), 0.1875f);
    EXPECT_EQ(shape.valueExp(NAN), 0.0f);
    CurveShape flat(0.0f);
    EXPECT_NEAR(flat.valuePower(0.3f), 1.0f, 1e-5f); // band 0, fraction about 0.00001
}

TEST(SharedRandom, RangeAndThreads)
{
    for (int i = 0; i < 100000; ++i)
    {
        const float b = randomBipolar();
        ASSERT_GE(b, -1.0f);
        ASSERT_LT(b, 1.0f);
        // Values lie on a grid of 2^-22.
        ASSERT_EQ(std::fmod(double(b) * 4194304.0, 1.0), 0.0);
        const float u = randomUnipolar();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    std::vector<std::thread> threads;
    std::vector<double> sums(4, 0.0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&sums, t]
            {
                // Each thread adds to its own element, and t is captured by value because the loop
                // goes on changing it. The sums are read only after every join.
                for (int i = 0; i < 50000; ++i)
                    sums[size_t(t)] += randomBipolar();
            });
    for (auto& th : threads)
        th.join();
    // For evenly spread values the mean of 50000 draws deviates by about 0.0026, so 0.05 catches a
    // biased generator without failing by chance.
    for (double s : sums)
        EXPECT_LT(std::fabs(s / 50000.0), 0.05);
}

TEST(SharedRandom, MurmurHash2KnownValues)
{
    // The lengths leave 0, 1, 2 and 3 bytes after the last whole group of four, so each tail case
    // is hashed. The last entry ends in a byte above 0x7f, which would change the hash if it were
    // sign-extended.
    const struct
    {
        std::string text;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {{"", 0, 0x0u},
                 {"a", 0, 0x92685f5eu},
                 {"ab", 1, 0x64e150eeu},
                 {"abc", 2634, 0x6d2e5f35u},
                 {"abcd", 2634, 0x4905dbbdu},
                 {"2024-05-01 13:45:10.123", 2634, 0x00e1183au},
                 {"\xff\x80\x7f\x01\xfe", 7, 0x110e7fc1u}};
    for (const auto& c : cases)
        EXPECT_EQ(murmurHash2(c.text.data(), int(c.text.size()), c.seed), c.hash) << c.text;
}
