/*
 * Tests the oscillator, the level follower and the smoothing records against closed formulas. Many
 * checks set or read public fields such as phase and level directly, so a waveform can be examined
 * at a chosen point without stepping to it. Expected decay curves count time in samples at 44100
 * Hz. Calls on one object build on each other within a test, so their order matters.
 */
#include "effects/models/DspLfo.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/SampleBlock.h"
#include "effects/models/SmoothingRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;

DspLfo blockRateLfo (int kind, float rate, float shape = 0.5f)
{
    DspLfo lfo;
    lfo.setUpdateRate (44100.0f / 32.0f);
    lfo.configure (kind, rate, shape);
    return lfo;
}

int32_t phaseAt (double fraction)
{
    return int32_t (int64_t (std::llround (fraction * 4294967296.0)) - (int64_t (1) << 31));
}
} // namespace

TEST (DspLfo, IncrementAndFrequency)
{
    // 3116482 x 1378.125 is about 4294901756, some 65540 below 2^32, so a cycle lasts about 15
    // millionths longer than nominal, far inside the tolerance of the count below.
    EXPECT_EQ (blockRateLfo (0, 1.0f).increment, 3116482);

    // Count the square wave's rising edges over 1000 cycles' worth of steps.
    for (float rate : {0.25f, 1.0f, 7.5f})
    {
        DspLfo lfo = blockRateLfo (1, rate);
        const double steps = 1000.0 * 1378.125 / rate;
        int rising = 0;
        float previous = lfo.nextValue();
        for (int64_t s = 1; s < int64_t (steps); ++s)
        {
            const float v = lfo.nextValue();
            rising += previous < 0.0f && v > 0.0f;
            previous = v;
        }
        EXPECT_NEAR (rising / 1000.0, 1.0, 2e-3) << rate;
    }
}

TEST (DspLfo, WaveformsAtKnownPhases)
{
    // fraction: position in the cycle from its start at phase -2^31.
    struct Case
    {
        int kind;
        double fraction;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {0, 0.0, 1.0f, 1e-6f},    {0, 0.5, -1.0f, 1e-6f},   {0, 0.25, 0.0f, 1e-6f},  {0, 0.875, 0.5f, 1e-6f},
        {1, 0.49, -1.0f, 0.0f},   {1, 0.5, 1.0f, 0.0f},     {2, 0.0, -1.0f, 0.0f},   {2, 0.75, 0.5f, 1e-6f},
        {3, 0.75, 1.0f, 1e-6f},   {3, 0.5, 0.0f, 1e-6f},    {3, 0.25, -1.0f, 1e-3f}, {5, 0.0, -1.0f, 1e-5f},
        {5, 0.5, 1.0f, 1e-4f},    {5, 0.25, 0.0f, 1e-4f},   {5, 0.999, -1.0f, 5e-3f}, {6, 0.5, -0.5f - 0.5f, 1e-5f},
        {6, 0.0, 1.0f * 0.5f + 0.5f, 1e-3f},
    };
    for (const Case& c : cases)
    {
        DspLfo lfo = blockRateLfo (c.kind, 1.0f, 0.5f);
        // Set after configure. nextValue reads the waveform at this phase first and advances
        // afterwards, which is why the saw at 0 is expected to be exactly -1.
        lfo.phase = phaseAt (c.fraction);
        EXPECT_NEAR (lfo.nextValue(), c.expected, c.tolerance) << "kind " << c.kind << " at " << c.fraction;
    }

    // The skewed triangle rises to +1 at the breakpoint 2 shape - 1 of the half cycle.
    DspLfo skewed = blockRateLfo (5, 1.0f, 0.2f);
    skewed.phase = skewed.breakpoint;
    EXPECT_NEAR (skewed.nextValue(), 1.0f, 1e-4f);
    skewed.phase = phaseAt (0.0);
    EXPECT_NEAR (skewed.nextValue(), -1.0f, 1e-5f);

    // A read at another position is the waveform shifted by that much of a cycle.
    DspLfo saw = blockRateLfo (2, 1.0f);
    saw.phase = phaseAt (0.1);
    // Position 0.75 moves the read by 0.75 - 0.5 = 0.25, from 0.1 to 0.35 of the cycle, where the
    // saw is -0.3. The stored phase still advances by one plain increment.
    EXPECT_NEAR (saw.nextValueAt (0.75f), -1.0f + 2.0f * 0.35f, 1e-5f);
    EXPECT_EQ (saw.phase, phaseAt (0.1) + saw.increment);

    DspLfo fromReset = blockRateLfo (2, 1.0f);
    fromReset.reset (0.5f);
    EXPECT_EQ (fromReset.phase, 0);
}

TEST (DspLfo, SampleAndHoldDrawsTwicePerCycle)
{
    DspLfo lfo = blockRateLfo (4, 10.0f);
    lfo.phase = phaseAt (0.2);
    float previous = lfo.nextValue();
    int changes = 0;
    const int steps = int (1378.125 / 10.0 * 50); // 50 cycles
    for (int s = 0; s < steps; ++s)
    {
        const float v = lfo.nextValue();
        changes += v != previous;
        previous = v;
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
    }
    // 50 cycles with two draws each make 100 changes; one may fall outside the counted steps.
    EXPECT_NEAR (changes, 100, 1);
}

TEST (LevelDetector, AttackAndReleaseFollowTheirTimeConstants)
{
    for (float attack : {0.0014f, 0.01f, 0.05f})
        for (float release : {0.05f, 0.67f})
        {
            LevelDetector detector;
            detector.setAttack (attack);
            detector.setRelease (release);
            // Input 0.1 times the mode-0 factor 4.05: a target below the maximum level.
            SampleBlock loud, silent;
            loud.fill (1);
            scaleBlock (loud, 0.1f);
            silent.fill (0);
            const double target = 0.1 * 4.05;
            int n = 0;
            for (int b = 0; b < 200; ++b)
            {
                detector.process (loud);
                n += kBlockSize;
                // After one time constant, 441 samples for an attack of 0.01 s, the level stands
                // at 1 - 1 / 2.7185 = 0.632 of the target.
                const double expected = target * (1.0 - std::pow (2.7185, -n / (attack * 44100.0)));
                ASSERT_NEAR (detector.level, expected, 1e-4 * target) << attack << " after " << n;
            }
            // The longest attack sees only 6400 / 2205 = 2.9 time constants, which leaves the
            // level at about 94.5 % of the target, so the release is measured from what was
            // reached.
            const double start = detector.level;
            for (int b = 1; b <= 200; ++b)
            {
                detector.process (silent);
                const double expected = std::fmax (start * std::pow (2.7185, -b * kBlockSize / (release * 44100.0)), 1e-6);
                ASSERT_NEAR (detector.level, expected, 1e-3 * expected) << release << " block " << b;
            }
        }
}

TEST (LevelDetector, FloorsLimitsAndSettings)
{
    LevelDetector detector;
    SampleBlock silent;
    silent.fill (0);
    // Silence leaves the level at its floor, and the smoothed output above 0.
    EXPECT_GT (detector.process (silent), 0.0f);
    EXPECT_EQ (detector.level, 1e-6f);

    const float attack = detector.attackCoefficient;
    detector.setSampleRate (44100.5f);
    EXPECT_EQ (detector.fs, 44100.0f);
    EXPECT_EQ (detector.attackCoefficient, attack);
    EXPECT_FLOAT_EQ (detector.attackTime, 0.023f);
    EXPECT_FLOAT_EQ (detector.releaseTime, 0.67f);
    detector.setMode (1);
    EXPECT_FLOAT_EQ (detector.attackTime, 0.0014f);

    // A loud input stops at the maximum level; the smoothed output settles there too.
    SampleBlock loud;
    loud.fill (1);
    for (int b = 0; b < 400; ++b)
        detector.process (loud);
    EXPECT_EQ (detector.level, 2.0f);
    EXPECT_NEAR (detector.output, 2.0f, 1e-4f);
    detector.setMaximumDb (0.0f);
    detector.process (loud);
    EXPECT_EQ (detector.level, 1.0f);

    // Stereo: the mean of the two magnitudes.
    LevelDetector mono, stereo;
    SampleBlock left, right, mean;
    for (int i = 0; i < kBlockSize; ++i)
    {
        left[i] = 0.05f * float (i % 3);
        // Negative samples show that magnitudes are taken before averaging: at i = 1 the mean is
        // (0.05 + 0.02) / 2 = 0.035, not 0.015.
        right[i] = -0.02f * float (i % 5);
        mean[i] = (std::fabs (left[i]) + std::fabs (right[i])) * 0.5f;
    }
    for (int b = 0; b < 10; ++b)
        EXPECT_NEAR (stereo.processStereo (left, right), mono.process (mean), 1e-6f);

    const float level = stereo.level;
    // The argument is in milliseconds: the level is multiplied by exp(-0.1 / 0.67) = 0.861, and
    // the output jumps to it without smoothing.
    stereo.decay (100.0f);
    EXPECT_NEAR (stereo.level, level * std::exp (-0.1f / 0.67f), 1e-6f);
    EXPECT_EQ (stereo.output, stereo.level);

    stereo.setThresholdFromDb (-14.0f);
    EXPECT_FLOAT_EQ (stereo.modeZeroFactor, 4.05f);
    stereo.setThresholdFromDb (-8.0f);
    EXPECT_NEAR (stereo.modeZeroFactor, 4.05f * std::pow (10.0f, -6.0f / 20.0f), 1e-5f);
}

TEST (SmoothingRecords, TimeConstantsShelvesAndGlides)
{
    TimeConstantPair pair;
    pair.init();
    pair.setTimeA (0.0f);
    EXPECT_EQ (pair.timeA, 0.0001f);
    pair.setTimeB (20.0f);
    // After 20 ms a one-pole decay with the coefficient has fallen to 1 %.
    EXPECT_NEAR (std::pow (1.0 - pair.coefficientB, 0.02 * 44100.0), 0.01, 1e-4);
    EXPECT_EQ (pair.state, 1e-30f);

    // Magnitude of gain (1 + zero z^-1) / (1 - pole z^-1) at a fraction of the sample rate: 0 is a
    // constant signal and 0.5 is half the rate. Note the plus before zero and the minus before
    // pole.
    const auto response = [] (const FirstOrderShelf& s, double fraction) {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * fraction);
        return std::abs (double (s.gain) * (1.0 + double (s.zero) * z1) / (1.0 - double (s.pole) * z1));
    };
    FirstOrderShelf shelf;
    shelf.design (0.5, 0.1, 0.3, 0.2);
    EXPECT_NEAR (response (shelf, 0.0), 0.5, 1e-6);
    EXPECT_NEAR (response (shelf, 0.5), 0.2, 1e-6);
    EXPECT_LT (std::fabs (shelf.pole), 1.0f);

    // The decay times go in as reciprocals. A 60 dB fall over 2 s leaves 0.001^(0.05 / 2) = 0.841
    // after 0.05 s, and one over 0.25 s leaves 0.251.
    shelf.setFromDecay (1.0f / 2.0f, 0.2f, 1.0f / 1.0f, 1.0f / 0.25f, 0.05f);
    EXPECT_NEAR (response (shelf, 0.0), std::pow (0.001, 0.05 / 2.0), 1e-5);
    EXPECT_NEAR (response (shelf, 0.5), std::pow (0.001, 0.05 / 0.25), 1e-5);

    shelf.setHighDamping (0.2f, 1.0f);
    EXPECT_EQ (shelf.gain, 1.0f);
    EXPECT_EQ (shelf.pole, 0.0f);
    shelf.setLowDamping (0.3f, 0.25f);
    EXPECT_NEAR (response (shelf, 0.0), 0.25, 1e-6);
    EXPECT_NEAR (response (shelf, 0.5), 1.0, 1e-6);
    shelf.setTiltPower (0.7f, 1.0f); // frequency limited to 0.49 of the rate
    EXPECT_NEAR (response (shelf, 0.0), 1.0, 1e-6);
    EXPECT_LT (std::fabs (shelf.pole), 1.0f);

    float triple[3] = {};
    setUnityTriple (triple);
    EXPECT_EQ (triple[2], 1.0f);

    // The glide reaches its targets evenly; the floats move evenly on a log scale around 1
    // and -1.
    ParameterGlide glide;
    glide.value = 10;
    const float startA = 0.5f, startB = 0.0f;
    // The glide holds bit patterns of shifted values: 0.5 is stored as 1.000002 - 0.5 and 0 as 0 +
    // 1.000002. Both are positive, so even integer steps of the pattern approximate even steps of
    // the logarithm.
    const float oneA = 1.000002f - startA, oneB = startB + 1.000002f;
    std::memcpy (&glide.patternA, &oneA, sizeof (float));
    std::memcpy (&glide.patternB, &oneB, sizeof (float));
    glide.start ({110, 0.9f, 3.0f}, 50);
    // Ten steps more than the glide lasts, to show that it stays on its targets.
    for (int s = 0; s < 60; ++s)
        glide.step();
    EXPECT_EQ (glide.value, 110);
    EXPECT_NEAR (glide.floatA(), 0.9f, 1e-4f);
    EXPECT_NEAR (glide.floatB(), 3.0f, 1e-4f);
}
