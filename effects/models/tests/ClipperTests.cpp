#include "effects/models/Clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace
{
/** The curves written out from their definitions, in double precision. */
double hardClip (double x, double a, double b)
{
    return x > a ? a : (x < b ? b : x);
}

double quadraticKnees (double x, double a, double b, double c, double d)
{
    if (x > c) return x >= 2 * a - c ? a : x - (x - c) * (x - c) / (4 * (a - c));
    if (x < d) return x <= 2 * b - d ? b : x - (x - d) * (x - d) / (4 * (b - d));
    return x;
}

double sineKnees (double x, double a, double b, double c, double d)
{
    const double halfPi = 1.5707963267948966;
    if (x > c) return x >= c + (a - c) * halfPi ? a : c + (a - c) * std::sin ((x - c) / (a - c));
    if (x < d) return x <= d + (b - d) * halfPi ? b : d + (b - d) * std::sin ((x - d) / (b - d));
    return x;
}

/** What a mode-1 clip with the same (a, c) removes on the positive side (its lower knee
    placed far below the tested range). */
double residual (double x, double a, double c)
{
    return x - quadraticKnees (x, a, -1e9, c, -1e8);
}

struct Case
{
    std::string name;
    int mode;
    float a, b, c, d;
    std::function<double (double)> curve;
};

std::vector<Case> cases()
{
    return {
        {"hard", 0, 0.5f, -0.7f, 0, 0, [] (double x) { return hardClip (x, 0.5, -0.7); }},
        {"knees", 1, 1.0f, -0.8f, 0.5f, -0.3f, [] (double x) { return quadraticKnees (x, 1.0, -0.8, 0.5, -0.3); }},
        {"sine knees", 2, 1.0f, -0.8f, 0.5f, -0.3f, [] (double x) { return sineKnees (x, 1.0, -0.8, 0.5, -0.3); }},
        {"residual", 3, 1.0f, 0, 0.5f, 0, [] (double x) { return residual (x, 1.0, 0.5); }},
        {"gain", 4, 1.0f, -0.8f, 0.5f, -0.3f,
         [] (double x) { return x > 0.5 || x < -0.3 ? quadraticKnees (x, 1.0, -0.8, 0.5, -0.3) / x : 1.0; }},
    };
}
} // namespace

TEST (Clipper, CurvesMatchTheirFormulasFromMinusFourToFour)
{
    for (const Case& c : cases())
    {
        Clipper clipper;
        clipper.configure (c.mode, c.a, c.b, c.c, c.d);
        std::vector<float> buffer;
        for (double x = -4.0; x <= 4.0; x += 0.001)
            buffer.push_back (float (x));
        const std::vector<float> input = buffer;
        const float removed = clipper.processMeasured (buffer.data(), int (buffer.size()));
        double expectedRemoved = 0.0;
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            const double expected = c.curve (input[i]);
            expectedRemoved += std::fabs (input[i] - expected);
            ASSERT_NEAR (buffer[i], expected, 2e-6 * std::fmax (1.0, std::fabs (expected))) << c.name << " at " << input[i];
        }
        EXPECT_NEAR (removed, expectedRemoved, 1e-3 * expectedRemoved) << c.name;

        // Continuous everywhere: no jump bigger than the input step times the largest slope (1).
        for (size_t i = 1; i < buffer.size(); ++i)
            ASSERT_LE (std::fabs (buffer[i] - buffer[i - 1]), 0.0011f) << c.name << " at " << input[i];
    }
}

TEST (Clipper, WorkedValuesAndBlockForms)
{
    Clipper hard;
    hard.configure (0, 0.5f, -0.5f, 0.0f, 0.0f);
    float values[] = {0.7f, -0.9f, 0.2f, std::nanf ("")};
    hard.process (values, 4);
    EXPECT_EQ (values[0], 0.5f);
    EXPECT_EQ (values[1], -0.5f);
    EXPECT_EQ (values[2], 0.2f);
    EXPECT_EQ (values[3], -0.5f);

    Clipper knee;
    knee.configure (1, 1.0f, -1.0f, 0.5f, -0.5f);
    EXPECT_EQ (knee.kneeSample (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (knee.kneeSample (1.0f), 0.875f);
    EXPECT_EQ (knee.kneeSample (1.5f), 1.0f);
    EXPECT_EQ (knee.kneeSample (2.0f), 1.0f);

    Clipper residualCurve;
    residualCurve.configure (3, 1.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ (residualCurve.residualSample (0.4f), 0.0f);
    EXPECT_FLOAT_EQ (residualCurve.residualSample (1.0f), 0.125f);
    EXPECT_FLOAT_EQ (residualCurve.residualSample (2.0f), 1.0f);

    Clipper gain;
    gain.configure (4, 1.0f, -1.0f, 0.5f, -0.5f);
    float inside[] = {0.1f, -0.49f, 0.0f};
    gain.process (inside, 3);
    for (float v : inside)
        EXPECT_EQ (v, 1.0f);

    float quiet[] = {0.1f, 0.3f, -0.4f};
    EXPECT_EQ (knee.processMeasured (quiet, 3), 0.0f);

    // The difference form gives curve(x) - x; the scaled-add form x + curve(gain x).
    float difference[] = {2.0f, 0.2f, -1.0f};
    knee.processDifference (difference, 3);
    EXPECT_FLOAT_EQ (difference[0], -1.0f);
    EXPECT_EQ (difference[1], 0.0f);
    EXPECT_FLOAT_EQ (difference[2], -0.875f + 1.0f);
    float unchanged[] = {2.0f};
    hard.processDifference (unchanged, 1);
    EXPECT_EQ (unchanged[0], 2.0f);

    float scaled[] = {0.4f, -2.0f};
    hard.processScaledAdd (scaled, 2.0f, 2);
    EXPECT_FLOAT_EQ (scaled[0], 0.4f + 0.5f);
    EXPECT_FLOAT_EQ (scaled[1], -2.0f - 0.5f);
    float untouched[] = {3.0f};
    gain.processScaledAdd (untouched, 2.0f, 1);
    EXPECT_EQ (untouched[0], 3.0f);
}

TEST (Clipper, KneesJoinTheirNeighboursWithMatchingSlopes)
{
    // Slope on each side of a joint, by one-sided differences of width h.
    const float h = 1e-3f;
    auto slopes = [&] (const Clipper& clip, float at) {
        const float left = (clip.curve (at) - clip.curve (at - h)) / h;
        const float right = (clip.curve (at + h) - clip.curve (at)) / h;
        return std::pair<float, float> (left, right);
    };
    struct Joint
    {
        int mode;
        float at;
    };
    // a = 1, b = -0.8, c = 0.5, d = -0.3: thresholds at c and d, knee ends at 2a - c and
    // 2b - d (quadratic) or c + (a - c) pi / 2 and d + (b - d) pi / 2 (sine).
    const Joint joints[] = {{1, 0.5f}, {1, 1.5f}, {1, -0.3f}, {1, -1.3f}, {2, 0.5f},
                            {2, 0.5f + 0.5f * 1.5707964f}, {2, -0.3f}, {2, -0.3f - 0.5f * 1.5707964f}, {3, 0.5f}, {3, 1.5f}};
    for (const Joint& j : joints)
    {
        Clipper clip;
        clip.configure (j.mode, 1.0f, -0.8f, 0.5f, -0.3f);
        const auto [left, right] = slopes (clip, j.at);
        EXPECT_NEAR (left, right, 0.01f) << "mode " << j.mode << " at " << j.at;
    }
}

TEST (Clipper, BlockProcessGivesEachSampleItsOwnCurveValue)
{
    // The thresholds, knee ends and limits of every case, their neighbours, infinities and NaN, in an
    // order that mixes the branches within each group of four; an odd length leaves a tail.
    std::vector<float> input;
    for (float edge : {0.5f, -0.7f, 1.0f, -0.8f, -0.3f, 1.5f, -1.3f, 0.0f})
        for (float v : {edge, std::nextafter (edge, 10.0f), std::nextafter (edge, -10.0f)})
            input.push_back (v);
    for (float v : {INFINITY, -INFINITY, std::nanf (""), 3.0f, -3.0f, 0.25f, 1e30f})
        input.push_back (v);
    ASSERT_EQ (input.size() % 4, 3u);
    for (const Case& c : cases())
    {
        Clipper clipper;
        clipper.configure (c.mode, c.a, c.b, c.c, c.d);
        std::vector<float> buffer = input;
        clipper.process (buffer.data(), int (buffer.size()));
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = clipper.curve (input[i]);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (buffer[i])) << c.name << " at " << input[i];
            else
                EXPECT_EQ (buffer[i], expected) << c.name << " at " << input[i];
        }
    }
}
