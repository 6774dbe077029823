/*
 * Checks the LFO's waveforms, random sequence, fade-in and chaos model against formulas computed
 * beside it. A typical test picks a waveform, calls setup with centre, depth and rate, restarts,
 * and then compares what tick returns for a number of frames. tick advances the phase first, so
 * the value belongs to the end of the block. ReferenceRandom supplies the draws that the stepped
 * and chaos tests expect, which requires the same seed and the same number of draws in the same
 * order.
 */
#include "foundation/testing/AllocationCounter.h"
#include "engine/modulation/LFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** The LFO's generator, written out from its definition. */
struct ReferenceRandom
{
    // A congruential generator that relies on unsigned 32-bit wraparound. The low 23 bits divided
    // by 2^22 give 0 up to just under 2, so bipolar covers -1 up to, but not including, 1.
    uint32_t seed;
    double bipolar()
    {
        seed = seed * 196314165u + 907633515u;
        return -1.0 + static_cast<double>(seed & 0x7FFFFFu) / 4194304.0;
    }
    double unipolar() { return (bipolar() + 1.0) * 0.5; }
};
} // namespace

TEST(LFO, SineFollowsItsFormula)
{
    LFO lfo;
    lfo.setSampleRate(44100.0f);
    lfo.setup(0.5f, 0.4f, 3.0f);
    lfo.restart(0, 0.0f, 0.0f);
    double phase = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        const float v = lfo.tick(100);
        phase += 100.0 * 2.0 * M_PI * 3.0 / 44100.0;
        ASSERT_NEAR(v, 0.5 + 0.4 * std::sin(phase), 2e-3) << block;
    }
}

TEST(LFO, LongTicksWrapLikeShortOnes)
{
    for (int waveform : {0, 2, 4})
    {
        LFO a;
        LFO b;
        for (LFO* lfo : {&a, &b})
        {
            lfo->setWaveform(waveform);
            lfo->setup(0.5f, 0.5f, 40.0f); // a period of 1102.5 frames
        }
        // 4000 frames are about 3.6 periods, so one call has to wrap the phase several times.
        // Subtracting a single period would leave it out of range.
        const float whole = a.tick(4000);
        float pieces = 0.0f;
        for (int k = 0; k < 40; ++k)
            pieces = b.tick(100);
        EXPECT_NEAR(whole, pieces, 2e-3f) << waveform;
        EXPECT_GE(a.phase, 0.0f);
        // The sine keeps its phase in radians, while the other two waveforms tested here count
        // cycles from 0 to 1.
        EXPECT_LT(a.phase, waveform == 0 ? 6.2831853f : 1.0f);
    }
}

TEST(LFO, WaveformSelection)
{
    LFO lfo;
    lfo.setWaveform(7);
    EXPECT_EQ(lfo.waveform, 0);
    lfo.tick(1000);
    const float phase = lfo.phase;
    // Choosing the waveform already in use must leave the phase alone, so a repeated setting
    // causes no jump.
    lfo.setWaveform(0);
    EXPECT_EQ(lfo.phase, phase);

    lfo.setWaveform(8);
    // Waveform 8 forces the random amount to 1 and ignores changes until another waveform is
    // chosen.
    EXPECT_EQ(lfo.randomAmount, 1.0f);
    lfo.setRandomAmount(0.25f);
    EXPECT_EQ(lfo.randomAmount, 1.0f);
    lfo.setWaveform(3);
    lfo.setRandomAmount(0.25f);
    EXPECT_EQ(lfo.randomAmount, 0.25f);

    lfo.setRate(0.0f);
    EXPECT_EQ(lfo.getRate(), 0.001f);
}

TEST(LFO, TriangleAndSquareShapes)
{
    LFO lfo;
    lfo.setSampleRate(1000.0f);
    lfo.setWaveform(2);
    lfo.setup(0.5f, 0.5f, 1.0f); // 1000 frames per cycle
    lfo.restart(0, 0.0f, 0.0f);
    // The ticks end at phases 0.25, 0.75 and 0.9: the peak, the trough, and 0.15 past the trough.
    // Rising by 1 over half a cycle, that gives 0.15 / 0.5 = 0.3.
    EXPECT_NEAR(lfo.tick(250), 1.0f, 1e-5f);
    EXPECT_NEAR(lfo.tick(500), 0.0f, 1e-5f);
    EXPECT_NEAR(lfo.tick(150), 0.3f, 1e-4f);

    lfo.setWaveform(3);
    lfo.restart(0, 0.0f, 0.0f);
    // The square is high at phase 0.1 and low at 0.6.
    EXPECT_NEAR(lfo.tick(100), 1.0f, 1e-6f);
    EXPECT_NEAR(lfo.tick(500), 0.0f, 1e-6f);
}

TEST(LFO, UnipolarAndInvertedRanges)
{
    LFO lfo;
    lfo.setup(0.5f, 0.5f, 5.0f);
    lfo.unipolar = 1;
    float low = 2.0f, high = -2.0f;
    // 14000 frames at 5 Hz cover about one and a half cycles, and steps of 7 frames are fine
    // enough to land close to both extremes.
    for (int k = 0; k < 2000; ++k)
    {
        const float v = lfo.tick(7);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_NEAR(low, 0.0f, 1e-3f);
    EXPECT_NEAR(high, 1.0f, 1e-3f);

    lfo.setInvert(1);
    const float inverted = lfo.tick(1);
    // The value field keeps the uninverted result; inversion applies to what tick returns.
    EXPECT_NEAR(inverted, 1.0f - lfo.value, 1e-7f);
}

TEST(LFO, RestartRepeatsTheRandomSequence)
{
    for (int waveform : {1, 6, 8})
    {
        LFO lfo;
        lfo.setWaveform(waveform);
        lfo.setup(0.5f, 0.5f, 7.0f);
        lfo.setRateWander(0.7f);
        std::vector<float> first;
        // The value returned by restart is part of the comparison. restart must put back the
        // generator and the rate wander as well as the phase, or the second run drifts from the
        // first.
        first.push_back(lfo.restart(64, 0.25f, 0.0f));
        for (int k = 0; k < 300; ++k)
            first.push_back(lfo.tick(64));
        std::vector<float> second;
        second.push_back(lfo.restart(64, 0.25f, 0.0f));
        for (int k = 0; k < 300; ++k)
            second.push_back(lfo.tick(64));
        EXPECT_EQ(first, second) << waveform;
    }
}

TEST(LFO, RandomStepsDrawFromTheSeededGenerator)
{
    LFO lfo;
    lfo.setSampleRate(1000.0f);
    lfo.setWaveform(8);
    lfo.setup(0.5f, 0.5f, 10.0f); // a step every 100 frames
    lfo.restart(0, 0.0f, 0.0f);
    ReferenceRandom reference{12456};
    for (int step = 0; step < 20; ++step)
    {
        const float v = lfo.tick(100);
        // With centre and depth at 0.5 the expression below reduces to level, so each step shows
        // one draw as 1 - unipolar. An extra draw anywhere would put all later steps out of line.
        const double level = std::clamp(1.0 - reference.unipolar(), 0.0, 1.0);
        ASSERT_NEAR(v, (2.0 * level - 1.0) * 0.5 + 0.5, 1e-5) << step;
    }
}

TEST(LFO, FadeInGrowsAsTheFourthPower)
{
    LFO lfo;
    lfo.setSampleRate(1000.0f);
    lfo.setWaveform(3); // square: the value is centre + depth x gain while high
    // One cycle lasts 100000 frames at this rate, so the square stays high for the 4000 frames
    // tested and only the fade shapes the output.
    lfo.setup(0.0f, 1.0f, 0.01f);
    lfo.restart(0, 0.0f, 1.0f); // 5.0001 seconds
    const double fadeStep = 1.0 / ((5.0 + 0.0001) * 1000.0);
    double fade = 0.0;
    for (int k = 0; k < 40; ++k)
    {
        const float v = lfo.tick(100);
        // The fade is applied before it advances, so the first tick returns 0. Each tick adds
        // about 0.02; at k = 10 the output is 0.2^4 = 0.0016.
        ASSERT_NEAR(v, std::pow(fade, 4.0), 1e-4) << k;
        fade = std::min(fade + 100.0 * fadeStep, 1.0);
    }

    // One call spanning the whole fade never overshoots the full swing.
    LFO quick;
    quick.setSampleRate(44100.0f);
    quick.setWaveform(3);
    quick.setup(0.0f, 1.0f, 0.01f);
    quick.restart(0, 0.0f, 0.002f);
    quick.tick(128);
    EXPECT_LE(quick.fade, 1.0f);
    EXPECT_LE(quick.tick(128), 1.0f);
}

TEST(LFO, ChaosFollowsAnEulerIntegration)
{
    LFO lfo;
    lfo.setSampleRate(44100.0f);
    lfo.setWaveform(6);
    lfo.setup(0.5f, 0.5f, 4.0f);
    lfo.restart(0, 0.0f, 0.0f);

    // The model written out from its equations, in double precision.
    const double a = 0.9, b = 0.3, eps = 0.3, amp = 10.0, noise = 0.4;
    const double period = 44100.0 / 4.0;
    const double dt = 80.0 / period;
    const double width = period * 0.1;
    double v = 0.02, w = 0.02;
    long counter = 0;
    ReferenceRandom random{12456};
    for (int block = 0; block < 400; ++block)
    {
        const float value = lfo.tick(128);
        for (int k = 0; k < 128; ++k)
        {
            counter += 1;
            if (static_cast<double>(counter) > period)
                counter = static_cast<long>(static_cast<double>(counter) - period);
            double drive = static_cast<double>(counter) < width ? amp : 0.0;
            drive = (1.0 - noise) * drive + random.unipolar() * noise * amp;
            // Both derivatives are taken before either variable moves; updating v first would feed
            // the new v into dw and give another trajectory.
            const double dv = (v - w - v * v * v / 3.0 + drive) * eps;
            const double dw = v - w * b + a;
            v += dt * dv;
            w += dt * dw;
        }
        const double expected = (v + 1.1) * 0.5 / 4.3 + 0.5;
        ASSERT_NEAR(value, expected, 2e-3) << block;
    }
    // A block of 129 frames returns the level for v = 0, 1.1 / 4.3 = 0.2558 scaled by depth,
    // instead of integrating further.
    EXPECT_NEAR(lfo.tick(129), 0.5f + 0.5f * 0.2558139534883721f, 1e-6f);
}

TEST(LFO, TicksNeverAllocate)
{
    LFO lfo;
    // Counting starts after construction, so waveform changes and restarts are held to zero
    // allocations along with the ticks.
    AllocationCounter counter;
    for (int waveform = 0; waveform <= 8; ++waveform)
    {
        lfo.setWaveform(waveform);
        lfo.restart(128, 0.3f, 0.5f);
        for (int k = 0; k < 20; ++k)
            lfo.tick(128);
    }
    EXPECT_EQ(counter.allocations(), 0);
}
