#include "effects/composite/Downshift.h"
#include "effects/composite/FrequencyShifter.h"
#include "effects/composite/PitchShifter.h"
#include "effects/composite/RingModulator.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

namespace
{
/** The Frequency value of a shift in Hz. */
float shiftValue(double hz)
{
    return float((hz + 10000.0) / 20000.0);
}
} // namespace

TEST(FrequencyShifter, MovesEveryFrequencyByTheShiftAndSuppressesTheMirrorImage)
{
    struct Case
    {
        double input, shift, expected, mirror;
    };
    const Case cases[] = {
        {1000.0, 200.0, 1200.0, 800.0},
        {1000.0, -200.0, 800.0, 1200.0},
        {100.0, -300.0, 200.0, 400.0}, // folds through 0 Hz
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift);
        auto unit = preparedUnit<EffDizurezezFrequencyShifter>({{1, shiftValue(c.shift)}});
        const Stereo out = render(*unit, sine(c.input, 48000));
        const double wanted = toneAmplitude(out.left, 9600, 48000, c.expected);
        EXPECT_NEAR(wanted, 0.5, 0.01);
        EXPECT_LT(decibels(toneAmplitude(out.left, 9600, 48000, c.mirror) / wanted), -50.0);
        EXPECT_LT(decibels(toneAmplitude(out.right, 9600, 48000, c.input) / wanted), -50.0);
    }
}

TEST(FrequencyShifter, PhaseWrapsCleanlyOverLongRuns)
{
    // Several thousand wraps of the oscillator phase in both directions: each wrap would click if
    // the table read stepped past its end, which shows as energy away from the shifted tone.
    for (const double shift : {4321.0, -4321.0})
    {
        auto unit = preparedUnit<EffDizurezezFrequencyShifter>({{1, shiftValue(shift)}});
        const Stereo out = render(*unit, sine(5000.0, 96000));
        const double wanted = toneAmplitude(out.left, 48000, 96000, 5000.0 + shift);
        EXPECT_NEAR(wanted, 0.5, 0.01);
        EXPECT_LT(decibels(toneAmplitude(out.left, 48000, 96000, 5000.0 - shift) / wanted), -50.0);
    }
}

TEST(RingModulator, SidebandsLieAtTheSumAndDifferenceFrequencies)
{
    auto unit = preparedUnit<EffDizurezezRingModulator>({{1, 99.0f / 9999.0f}});
    const Stereo out = render(*unit, sine(1000.0, 48000, 1.0));
    const double lower = toneAmplitude(out.left, 9600, 48000, 900.0);
    const double upper = toneAmplitude(out.left, 9600, 48000, 1100.0);
    // The coupled oscillator swings about 0.75; each sideband carries half of it.
    EXPECT_NEAR(lower, 0.375, 0.03);
    EXPECT_NEAR(upper, 0.375, 0.03);
    EXPECT_LT(decibels(toneAmplitude(out.left, 9600, 48000, 1000.0) / upper), -40.0);
    EXPECT_NEAR(toneAmplitude(out.right, 9600, 48000, 1100.0), upper, 1e-3);
}

TEST(RingModulator, StaysFiniteAtLowSampleRatesWithItsHighestFrequency)
{
    auto unit = preparedUnit<EffDizurezezRingModulator>({{1, 1.0f}}, 8000.0);
    const Stereo out = render(*unit, sine(1000.0, 16000, 1.0, 8000.0));
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f);
}

TEST(PitchShifter, MovesASineByTheSemitonesSet)
{
    for (const double semitones : {-12.0, -5.0, 7.0, 12.0})
    {
        SCOPED_TRACE(semitones);
        auto unit = preparedUnit<EffDizurezezPitchShifter>({{1, float(0.5 + semitones / 48.0)}});
        const Stereo out = render(*unit, sine(440.0, 48000 + 32768));
        const double ratio = std::pow(2.0, semitones / 12.0);
        // The heads pass the write position |1 - ratio| times per buffer length: the shifted line
        // splits into a comb of that spacing, whose strongest line lies next to the target.
        const double comb = std::fabs(1.0 - ratio) / 0.075;
        EXPECT_NEAR(peakFrequency(out.left, 48000, 32768), 440.0 * ratio, comb + 1.0);
    }
}

TEST(PitchShifter, UnshiftedOutputIsTheInputHalfABufferLater)
{
    auto unit = preparedUnit<EffDizurezezPitchShifter>();
    const Stereo out = render(*unit, impulseAt(9600, 100));
    // The head that meets the impulse sits half the 75 ms buffer behind the write position.
    EXPECT_NEAR(double(peakIndex(out.left)), 100.0 + 0.0375 * kRate, 2.0);
}

TEST(Downshift, PlaysA440HzSineAt220Hz)
{
    auto unit = preparedUnit<EffDizurezezDownshift>({{1, intToParam(2)}}); // "1/4": 0.5 s
    const Stereo out = render(*unit, sine(440.0, 4 * 48000));
    EXPECT_NEAR(peakFrequency(out.left, 96000, 65536), 220.0, 1.0);
    EXPECT_LT(decibels(toneAmplitude(out.left, 96000, 192000, 440.0) / toneAmplitude(out.left, 96000, 192000, 220.0)),
              -30.0);
}
