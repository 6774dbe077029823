#include "dsp/MinBLEP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const float* step = MinBLEP::kStepData;

/** The step's derivative: the band-limited impulse it integrates. */
std::vector<double> impulseOf(const float* s)
{
    std::vector<double> h(MinBLEP::kStepLength);
    double previous = 0.0;
    for (int i = 0; i < MinBLEP::kStepLength; ++i)
    {
        h[size_t(i)] = s[i] - previous;
        previous = s[i];
    }
    return h;
}

} // namespace

TEST(MinBLEPStep, ShapeOfTheStoredStep)
{
    EXPECT_EQ(step[0], 0.0f);
    EXPECT_EQ(step[MinBLEP::kStepLength - 1], 1.0f);

    const float* peak = std::max_element(step, step + MinBLEP::kStepLength);
    EXPECT_NEAR(*peak, 1.21398f, 0.002f);
    EXPECT_NEAR(int(peak - step), 261, 3);

    // Every 64th point as the shape is described, within a hundredth.
    const float described[32] = {0,        0.00146f, 0.08621f, 0.62963f, 1.21005f, 0.92638f, 1.00782f,
                                 1.02009f, 0.96988f, 1.03184f, 0.97016f, 1.02622f, 0.97786f, 1.01806f,
                                 0.98566f, 1.01104f, 0.99171f, 1.00601f, 0.99576f, 1.00285f, 0.99817f,
                                 1.00112f, 0.99935f, 1.00036f, 0.99983f, 1.00007f, 0.99998f, 0.99999f,
                                 1.00001f, 0.99999f, 1.0f,     1.0f};
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(step[i * 64], described[i], 0.01f) << i;

    // The ringing dies out: the last two samples sit within 1e-5 of 1.
    for (int i = 30 * 64; i < MinBLEP::kStepLength; ++i)
        ASSERT_NEAR(step[i], 1.0f, 2e-5f) << i;
}

TEST(MinBLEPStep, ImpulseIsMinimumPhaseAndBandLimited)
{
    const std::vector<double> h = impulseOf(step);

    // Integral of the impulse is the step's end value.
    double sum = 0.0;
    for (double v : h)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-9);

    // A linear-phase windowed sinc with the same magnitude response, made independently.
    std::vector<double> linear(MinBLEP::kStepLength);
    const double centre = (MinBLEP::kStepLength - 1) * 0.5;
    for (int i = 0; i < MinBLEP::kStepLength; ++i)
    {
        const double x = (i - centre) / 64.0;
        const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double n = double(MinBLEP::kStepLength - 1);
        const double w = 0.42 - 0.5 * std::cos(2 * M_PI * i / n) + 0.08 * std::cos(4 * M_PI * i / n);
        linear[size_t(i)] = sinc * w;
    }

    // Minimum phase: of all impulses with one magnitude response, it has the most
    // energy in every leading segment.
    double totalMin = 0.0, totalLinear = 0.0;
    for (int i = 0; i < MinBLEP::kStepLength; ++i)
    {
        totalMin += h[size_t(i)] * h[size_t(i)];
        totalLinear += linear[size_t(i)] * linear[size_t(i)];
    }
    double partialMin = 0.0, partialLinear = 0.0;
    for (int i = 0; i < MinBLEP::kStepLength; ++i)
    {
        partialMin += h[size_t(i)] * h[size_t(i)];
        partialLinear += linear[size_t(i)] * linear[size_t(i)];
        ASSERT_GE(partialMin / totalMin + 1e-6, partialLinear / totalLinear) << i;
    }
    // Half of the energy arrives within the first four samples (a linear-phase one needs 16).
    int half = 0;
    for (double e = 0.0; e < 0.5 * totalMin; ++half)
        e += h[size_t(half)] * h[size_t(half)];
    EXPECT_LT(half, 4 * 64);

    // Band-limited to the base rate: little response above its Nyquist frequency
    // (normalised frequency 1/128 at 64 points per sample).
    auto magnitudeAt = [&h](double f)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            re += h[i] * std::cos(2 * M_PI * f * double(i));
            im -= h[i] * std::sin(2 * M_PI * f * double(i));
        }
        return std::hypot(re, im);
    };
    EXPECT_NEAR(magnitudeAt(0.0), 1.0, 1e-9);
    EXPECT_NEAR(magnitudeAt(0.2 / 128.0), 1.0, 0.01);
    EXPECT_LT(magnitudeAt(2.0 / 128.0), 0.01);
    EXPECT_LT(magnitudeAt(8.0 / 128.0), 0.001);
}

TEST(MinBLEP, PopWithNothingPending)
{
    MinBLEP blep;
    EXPECT_EQ(blep.popSample(), 0.0f);
    EXPECT_EQ(blep.readPosition, 0);
    EXPECT_EQ(blep.pending, 0);
}

TEST(MinBLEP, StepReadsEvery64thPoint)
{
    MinBLEP blep;
    blep.addStep(-1.0f, 0.0f);
    EXPECT_EQ(blep.pending, 31);
    for (int i = 0; i < 31; ++i)
        ASSERT_FLOAT_EQ(blep.popSample(), 1.0f - step[i * 64]) << i;
    EXPECT_EQ(blep.popSample(), 0.0f);

    MinBLEP half;
    half.addStep(2.0f, 0.5f);
    for (int i = 0; i < 31; ++i)
    {
        const float v = step[32 + i * 64] + (step[33 + i * 64] - step[32 + i * 64]) * 0.0f;
        ASSERT_FLOAT_EQ(half.popSample(), (v - 1.0f) * 2.0f) << i;
    }

    // A fraction between table points interpolates between them.
    MinBLEP between;
    between.addStep(1.0f, 0.25f / 64.0f);
    const float v0 = step[0] + (step[1] - step[0]) * 0.25f;
    EXPECT_FLOAT_EQ(between.popSample(), v0 - 1.0f);

    // Out-of-range fractions stay inside the table.
    MinBLEP wild;
    wild.addStep(1.0f, 7.0f);
    wild.addStep(1.0f, -3.0f);
    wild.addStep(1.0f, NAN);
    EXPECT_EQ(wild.pending, 31);
}

TEST(MinBLEP, OverlappingSteps)
{
    MinBLEP blep;
    blep.addStep(-1.0f, 0.0f);
    std::vector<float> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(blep.popSample());
    blep.addStep(-1.0f, 0.0f);
    for (int i = 0; i < 31; ++i)
    {
        const float fresh = 1.0f - step[i * 64];
        // The 21 entries still running from the first step grow by (1 - v) x amplitude.
        const float expected = i < 21 ? (1.0f - step[(i + 10) * 64]) + (1.0f - step[i * 64]) * -1.0f : fresh;
        ASSERT_FLOAT_EQ(blep.popSample(), expected) << i;
    }
    EXPECT_EQ(blep.popSample(), 0.0f);
}

TEST(MinBLEP, RaisedCosineStep)
{
    MinBLEPNormSinusoid blep;
    const MinBLEP::StepTable table = blep.stepTable();
    ASSERT_EQ(table.length, 2048);
    EXPECT_EQ(table.values[0], 0.0f);
    EXPECT_FLOAT_EQ(table.values[2047], 1.0f);
    for (int i = 0; i < 2048; i += 97)
        EXPECT_NEAR(table.values[i], 0.5 - 0.5 * std::cos(M_PI * i / 2047.0), 1e-7) << i;
    blep.addStep(-1.0f, 0.0f);
    EXPECT_FLOAT_EQ(blep.popSample(), 1.0f);
    EXPECT_FLOAT_EQ(blep.popSample(), 1.0f - table.values[64]);
}
