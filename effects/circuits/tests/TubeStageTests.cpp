// The tube curve's table and the triode stage, against the tabulated curve points and the
// stage's formulas.

#include "effects/circuits/TubeStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
double segmentValue (int k, double t)
{
    // Horner's form with the highest power first. The argument is the absolute input and not the
    // distance into the segment, so c[3] is what the cubic gives at input 0.
    const float* c = tubeTransferTable[k];
    return ((double (c[0]) * t + c[1]) * t + c[2]) * t + c[3];
}

double boundary (int k)
{
    // Rows are 0.115 wide with row 64 starting at 0, so row 0 starts at -7.36 and row 127 ends at
    // 7.36.
    return (k - 64) * 0.115;
}

/** A symmetric stage (idle level 0.498) without bias movement or coupling pole. */
TubeStageCore symmetricStage (float high = 2.0f)
{
    // The stage must be initialised before it is set up, and the final reset starts the processing
    // from rest with the new settings.
    TubeStageCore s;
    s.init();
    EXPECT_TRUE (s.setTransfer (-high, 0.0f, high));
    s.setBiasAndCoupling (0.0f, 1.0f, 0.0f, 0.0f);
    s.reset();
    return s;
}
} // namespace

TEST (TubeTransferTable, PassesThroughTheGivenPointsContinuouslyAndRisesThroughTheTransition)
{
    const struct
    {
        int k;
        double value;
    } points[] = {{0, 0.0},       {16, 0.0},       {24, 0.000009},  {28, -0.000032}, {32, -0.000238},
                  {36, 0.001621}, {40, 0.009250},  {44, 0.020999},  {48, 0.037658},  {52, 0.061205},
                  {56, 0.115381}, {60, 0.271879},  {64, 0.498135},  {68, 0.714165},  {72, 0.890688},
                  {76, 0.973230}, {80, 0.994675},  {84, 1.000463},  {88, 1.000124}};
    for (const auto& p : points)
        EXPECT_NEAR (segmentValue (p.k, boundary (p.k)), p.value, 1e-6) << p.k;
    // From row 96 on the curve is flat at 1, the saturated end.
    for (int k = 96; k < 128; ++k)
        EXPECT_NEAR (segmentValue (k, boundary (k)), 1.0, 2e-6) << k;

    // The fixed rows are used as given.
    EXPECT_EQ (tubeTransferTable[64][3], 0.498134524f);
    // Compared without tolerance, since these rows are copied into the table and not calculated.
    EXPECT_EQ (tubeTransferTable[60][0], -0.240504026f);
    EXPECT_EQ (tubeTransferTable[72][2], 0.425337136f);
    EXPECT_EQ (tubeTransferTable[127][3], 0.99999994f);

    // Evaluates the two neighbouring cubics at the boundary they share. A step there would be
    // heard as a click whenever the signal crossed it.
    for (int k = 1; k < 128; ++k)
        EXPECT_NEAR (segmentValue (k - 1, boundary (k)), segmentValue (k, boundary (k)), 2e-6) << "boundary " << k;

    // Non-decreasing wherever the given points rise (k = 32 .. 84), sampled finely.
    double previous = -1.0;
    for (double t = boundary (32); t < boundary (84); t += 0.001)
    {
        // The row is found by dividing by the width and shifting by 64: t = 0.2 gives 65.7, so row
        // 65. The small allowance in the comparison covers rounding.
        const int k = std::min (127, int ((t / 0.115) + 64.0));
        const double v = segmentValue (k, t);
        EXPECT_GE (v, previous - 1e-7) << t;
        previous = v;
    }
}

TEST (TubeStageCore, SymmetricSetupRestsAtZeroAndSaturatesAtTheCurveEnds)
{
    TubeStageCore s = symmetricStage();
    // A range of -2 to 2 spans 4, and the scale is -4 because the stage inverts. The idle level is
    // subtracted from the curve, which is why silence comes out as an exact zero.
    EXPECT_EQ (s.segmentShift, 0);
    EXPECT_EQ (s.idleLevel, 0.498134524f);
    EXPECT_FLOAT_EQ (s.outputScale, -4.0f);

    std::vector<float> silence (64, 0.0f), right (64, 0.0f);
    s.process (silence.data(), right.data(), 64);
    for (float v : silence)
        EXPECT_EQ (v, 0.0f);

    // With no pole the output is the first difference of the shaped signal.
    TubeStageCore hot = symmetricStage();
    // The first sample jumps from idle to the top, (1 - 0.498135) * -4 = -2.0075. The second does
    // not move, so it gives 0. The third falls from top to bottom, 1.9925 + 2.0075 = 4.
    float block[3] = {1000.0f, 1000.0f, -1000.0f};
    hot.process (block, nullptr, 3);
    const float top = (1.0f - hot.idleLevel) * hot.outputScale;
    const float bottom = -hot.idleLevel * hot.outputScale;
    EXPECT_FLOAT_EQ (block[0], top);
    EXPECT_FLOAT_EQ (block[1], 0.0f);
    EXPECT_FLOAT_EQ (block[2], bottom - top);
    EXPECT_GT (bottom, 0.0f);
}

TEST (TubeStageCore, SustainedOverdriveChargesTheBiasWhichThenDecays)
{
    TubeStageCore s;
    s.init();
    // The rate is set ahead of the bias, and both constants checked below are per-sample values at
    // 48 kHz.
    s.setSampleRate (48000.0f, 1);
    s.setTransfer (-2000.0f, 0.0f, 2000.0f);
    s.setBiasAndCoupling (270000.0f, 10.0f, 0.0f, 0.0f);
    // The exponent 100 / 48000 is 1 / 480, so 480 samples multiply the bias by 0.01. That is the
    // 10 ms given to setBiasAndCoupling.
    EXPECT_FLOAT_EQ (s.biasDecay, std::pow (0.01f, 100.0f / 48000.0f));
    EXPECT_FLOAT_EQ (s.biasChargeRate, 1.0f / ((270000.0f * 4.5454547e-9f + 0.001f) * 48000.0f * 10.0f));

    std::vector<float> loud (480, 1000.0f);
    s.process (loud.data(), nullptr, int (loud.size()));
    const float charged = s.biasState[0];
    EXPECT_GT (charged, 1.0f);
    std::vector<float> quiet (480, 0.0f);
    s.process (quiet.data(), nullptr, int (quiet.size()));
    EXPECT_NEAR (s.biasState[0], charged * 0.01f, charged * 0.001f) << "falls to 1 % in 10 ms";
    for (int i = 0; i < 100; ++i)
    {
        // Processing works in place, so the buffer holds the last output and has to be cleared
        // before it can serve as silence again.
        std::fill (quiet.begin(), quiet.end(), 0.0f);
        s.process (quiet.data(), nullptr, int (quiet.size()));
    }
    // Multiplying by about 0.99 could stall at the tiniest float, so an exact zero is a demand of
    // its own beyond the decay.
    EXPECT_EQ (s.biasState[0], 0.0f);
}

TEST (TubeStageCore, CouplingPoleAndHostileSetups)
{
    TubeStageCore s;
    s.init();
    s.setBiasAndCoupling (0.0f, 1.0f, 2.2e-7f, 100000.0f);
    // Twice the rate times the time constant: 2 * 44100 * 0.022 = 1940.4, so the pole is 1939.4 /
    // 1941.4, about 0.99897. The stage has been given no rate here, so it starts out at 44.1 kHz.
    const double x = 2.0 * 44100.0 * 2.2e-7 * 100000.0;
    EXPECT_FLOAT_EQ (s.couplingPole, float ((x - 1.0) / (x + 1.0)));

    // Idle points outside low..high take the nearest table end; bad points change nothing.
    ASSERT_TRUE (s.setTransfer (0.0f, -50.0f, 10.0f));
    EXPECT_EQ (s.segmentShift, tubeIdleSegmentTable[0] - 65);
    ASSERT_TRUE (s.setTransfer (0.0f, 50.0f, 10.0f));
    EXPECT_EQ (s.segmentShift, tubeIdleSegmentTable[31] - 65);
    // An empty range (low equal to high) and a NaN idle point are refused. The shift checked below
    // is still that of the last accepted setup.
    EXPECT_FALSE (s.setTransfer (10.0f, 5.0f, 10.0f));
    EXPECT_FALSE (s.setTransfer (0.0f, NAN, 10.0f));
    EXPECT_EQ (s.segmentShift, tubeIdleSegmentTable[31] - 65);

    // Huge and NaN input leave finite output and a finite bias.
    s.setBiasAndCoupling (270000.0f, 10.0f, 2.2e-7f, 100000.0f);
    float left[4] = {NAN, 1e30f, -1e30f, INFINITY};
    float right[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    s.process (left, right, 4);
    for (float v : left)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_TRUE (std::isfinite (s.biasState[0]));

    // With one channel the second buffer is neither read nor written, so null is accepted for it
    // too.
    s.setSampleRate (44100.0f, 1);
    float mono[2] = {0.5f, 0.5f};
    float untouched[2] = {7.0f, 7.0f};
    s.process (mono, untouched, 2);
    EXPECT_EQ (untouched[0], 7.0f);
    s.process (mono, nullptr, 2);
}

TEST (TriodeCircuits, GainsAndOperatingPointsFollowTheCircuitFormulas)
{
    TriodeCircuit bypassed;
    // With a positive third argument the first one drops out of the gain: 100 * 100000 / (100000 +
    // 62500) = 61.538.
    bypassed.set (1640.0f, 100000.0f, 2.5e-4f, 325.0f);
    EXPECT_NEAR (bypassed.gain, 61.538f, 1e-3f);
    TriodeCircuit plain;
    // With -1 it counts 101 times in the divisor: 10000000 / (162500 + 151500) = 31.847.
    plain.set (1500.0f, 100000.0f, -1.0f, 310.0f);
    EXPECT_NEAR (plain.gain, 31.847f, 1e-3f);
    float low, idle, high;
    plain.operatingPoints (low, idle, high);
    EXPECT_FLOAT_EQ (high, 310.0f);
    EXPECT_FLOAT_EQ (low, 1500.0f * 310.0f / 101500.0f);
    EXPECT_FLOAT_EQ (idle, (62500.0f + 101.0f * 1500.0f) * 310.0f / (101.0f * 1500.0f + 100000.0f + 62500.0f));

    TriodeCircuit big;
    // The divider used above would put low at 33000 * 300 / 133000, about 74.4. Here it is instead
    // tied to the idle point: idle is about 291.42, so low is 300 - 8.58 * 2.2, about 281.1.
    big.set (33000.0f, 100000.0f, -1.0f, 300.0f);
    big.operatingPoints (low, idle, high);
    EXPECT_FLOAT_EQ (low, 300.0f - (300.0f - idle) * 2.2f);

    LoadedTriodeCircuit loaded;
    loaded.set (1500.0f, 100000.0f, -1.0f, 410.0f, 100000.0f);
    EXPECT_NEAR (loaded.gain, 20.915f, 1e-3f);
    LoadedTriodeCircuit input;
    input.set (1600.0f, 100000.0f, 2.9e-8f, 410.0f, 100000.0f);
    EXPECT_NEAR (input.gain, 20.067f, 1e-3f);
    loaded.operatingPoints (low, idle, high);
    // The load of 100000 halves the supply seen through the equal plate resistor, 410 to 205.
    EXPECT_FLOAT_EQ (high, 205.0f);
    EXPECT_LT (low, idle);
    EXPECT_LT (idle, high);
}
