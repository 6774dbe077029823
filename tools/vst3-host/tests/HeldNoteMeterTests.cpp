// The held-note meter that the SoundFont listening test compares the plug-in and fluidsynth with: it
// reads a known fundamental to a small fraction of a cent from whichever harmonic it is asked to use,
// calls noise unpitched, and tells a note that stops early from one held to the end.

#include "tools/vst3-host/tests/HeldNoteMeter.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0, kHold = 3.0;

/** A note of harmonics with the given amplitudes (1 = the fundamental), sounding for seconds of the hold. */
std::vector<float> harmonicNote(double hz, const std::vector<double>& amplitudes, double seconds = kHold)
{
    std::vector<float> note(size_t(kHold * kRate + 4800), 0.0f);
    for (size_t i = 0; i < size_t(seconds * kRate) && i < note.size(); ++i)
    {
        double x = 0.0;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            x += amplitudes[k] * std::sin(2.0 * M_PI * hz * double(k + 1) * double(i) / kRate);
        note[i] = float(0.1 * x);
    }
    return note;
}

double cents(double hz, double expected) { return 1200.0 * std::log2(hz / expected); }
} // namespace

TEST(HeldNoteMeter, ReadsTheFundamentalFromItsLoudestHarmonic)
{
    struct Case
    {
        double hz;
        std::vector<double> amplitudes;
        int loudest;
    };
    const Case cases[] = {
        {27.5, {1.0, 0.5, 0.3}, 1},            // the lowest A of a piano
        {38.89, {0.2, 1.0, 0.6, 0.4}, 2},      // a weak fundamental: the second harmonic is read
        {440.0, {1.0}, 1},                     // a plain sine
        {452.9, {0.3, 0.2, 0.9, 0.1}, 3},      // off the equal-tempered grid
        {1975.5, {1.0, 0.4}, 1},               // high in the range
        {3951.1, {1.0}, 1},                    // near the top of the search
    };
    HeldNoteMeter meter(kRate, kHold);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        const std::vector<float> note = harmonicNote(c.hz, c.amplitudes);
        const HeldNoteMeasure m = meter.measure(note);
        ASSERT_TRUE(m.pitched()) << "coarse " << m.coarseHz << " periodicity " << m.periodicity;
        EXPECT_NEAR(cents(m.coarseHz, c.hz), 0.0, 20.0);
        const int harmonic = meter.loudestHarmonic(note, m.coarseHz);
        EXPECT_EQ(harmonic, c.loudest);
        EXPECT_NEAR(cents(meter.refine(note, m.coarseHz, harmonic), c.hz), 0.0, 0.1);
        // A wide search from a semitone away finds the same harmonic.
        EXPECT_NEAR(cents(meter.refine(note, c.hz * std::pow(2.0, 0.9 / 12.0), harmonic, true), c.hz), 0.0, 0.1);
        // A tone with its fundamental or partials between the loud ones keeps the search's pitch.
        EXPECT_NEAR(cents(meter.fundamental(note, m.coarseHz), c.hz), 0.0, 20.0);
    }
}

TEST(HeldNoteMeter, FindsTheFundamentalOfAHighToneTheSearchLocksBelow)
{
    // A bright sawtooth near C7: about 23 frames a period, so the whole-frame lags match several periods
    // better than one, and the search settles on a subharmonic.
    std::vector<double> saw;
    for (int k = 1; 2097.8 * k < 0.5 * kRate; ++k)
        saw.push_back(1.0 / k);
    HeldNoteMeter meter(kRate, kHold);
    const std::vector<float> note = harmonicNote(2097.8, saw);
    const HeldNoteMeasure m = meter.measure(note);
    ASSERT_GT(m.coarseHz, 0.0);
    EXPECT_NEAR(cents(meter.fundamental(note, m.coarseHz), 2097.8), 0.0, 20.0) << "search " << m.coarseHz << " Hz";
    // Asked from an octave or three below, it still answers the tone's own fundamental.
    for (const int below : {2, 8})
        EXPECT_NEAR(cents(meter.fundamental(note, 2097.8 / below), 2097.8), 0.0, 20.0) << below;
}

TEST(HeldNoteMeter, TellsAFundamentalOfTwoNearlyEqualLinesFromOneLine)
{
    HeldNoteMeter meter(kRate, kHold);
    // Two voices 24 cents apart at nearly one level, as in a sample of detuned voices, then one of them alone
    // with harmonics, then the two with one voice 10 dB below the other.
    struct Case
    {
        double second, level;
        bool rival;
    };
    const Case cases[] = {{891.3, 0.95, true}, {0.0, 0.0, false}, {891.3, 0.3, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        std::vector<float> note = harmonicNote(879.3, {1.0, 0.5, 0.3});
        if (c.second > 0.0)
        {
            const std::vector<float> other = harmonicNote(c.second, {c.level});
            for (size_t i = 0; i < note.size(); ++i)
                note[i] += other[i];
        }
        const HeldNoteMeasure m = meter.measure(note);
        ASSERT_GT(m.coarseHz, 0.0);
        const double hz = meter.refine(note, m.coarseHz, 1);
        EXPECT_NEAR(cents(hz, 879.3), 0.0, 0.5);
        EXPECT_EQ(meter.hasRivalLine(note, hz, 1), c.rival);
    }
}

TEST(HeldNoteMeter, CallsNoiseUnpitched)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.1f, 0.1f);
    std::vector<float> noise(size_t(kHold * kRate));
    for (float& x : noise)
        x = uniform(random);
    HeldNoteMeter meter(kRate, kHold);
    const HeldNoteMeasure m = meter.measure(noise);
    EXPECT_FALSE(m.pitched()) << "coarse " << m.coarseHz << " periodicity " << m.periodicity;
    EXPECT_GT(m.peak, 0.05);
}

TEST(HeldNoteMeter, TellsANoteThatStopsEarlyFromOneHeldToTheEnd)
{
    HeldNoteMeter meter(kRate, kHold);
    const HeldNoteMeasure held = meter.measure(harmonicNote(220.0, {1.0}));
    EXPECT_NEAR(held.end / held.peak, 1.0, 0.02);
    const HeldNoteMeasure stopped = meter.measure(harmonicNote(220.0, {1.0}, 1.13));
    EXPECT_NEAR(stopped.peak, held.peak, 0.02 * held.peak);
    EXPECT_EQ(stopped.end, 0.0);
    const HeldNoteMeasure silent = meter.measure(std::vector<float>(size_t(kHold * kRate), 0.0f));
    EXPECT_EQ(silent.peak, 0.0);
    EXPECT_EQ(silent.coarseHz, 0.0);
    EXPECT_FALSE(silent.pitched());
}
