// The organ vibrato and rotating speaker: the vibrato's delay sweep against its LFO formula, the
// rotors' level modulation against theirs, the bands at other sample rates, and the value texts.

#include "effects/rack/units/OrganUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{

/** The vibrato's LFO rate for a "Speed" value, written from its published curve. */
double vibratoHz (double x) { return x < 0.5 ? 1.0 + 12.0 * x : 7.0 + 14.0 * (x - 0.5); }
/** The rotors' rate for a "Speed" value. */
double rotorHz (double x) { return x < 0.5 ? 0.3 + 3.4 * x : 2.0 + 16.0 * (x - 0.5); }

/** A unit-sine, -1..1 triangle or rising saw of a cycle fraction p, starting at 0. */
double shapeValue (int item, double p)
{
    p -= std::floor (p);
    if (item == 0) return std::sin (2.0 * std::numbers::pi * p);
    return p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
}

std::string organDisplay (EffModule& unit, int k)
{
    char text[64] = {};
    unit.getParameterDisplay (k, text, EffModule::kShowCurrentValue);
    return text;
}
} // namespace

TEST (OrganVibrato, DelaySweepFollowsItsLfo)
{
    // A ramp input read back through linear interpolation gives the delay exactly: delay = x - y.
    struct Case
    {
        float rate, speed, depth;
        int shape;
    };
    const Case cases[] = {
        {44100.0f, 0.25f, 1.0f, 0}, {44100.0f, 1.0f, 0.5f, 0}, {48000.0f, 0.5f, 1.0f, 1},
        // At 192 kHz the full sweep is 768 samples, longer than the line such a unit has at 44.1 kHz.
        {192000.0f, 0.5f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, speed " << c.speed << ", depth " << c.depth);
        EffDelayVibrato unit;
        unit.setSampleRate (c.rate);
        unit.setParameter (0, 1.0f);
        unit.setParameter (1, c.speed);
        unit.setParameter (2, c.depth);
        unit.setParameter (3, intToParam (c.shape));
        unit.reset();
        const size_t frames = size_t (c.rate * 0.5f);
        const float scale = 1.0f / float (frames);
        StereoSignal s (frames);
        for (size_t i = 0; i < frames; ++i) s.left[i] = s.right[i] = float (i) * scale;
        const StereoSignal input = s;
        runUnit (unit, s);

        const double span = double (c.rate) * c.depth * 0.004;
        const double hz = vibratoHz (c.speed);
        double worst = 0.0;
        for (size_t i = 2000; i < frames; ++i)
        {
            const double expected = (0.5 * shapeValue (c.shape == 0 ? 0 : 1, hz * double (i + 1) / c.rate) + 0.5) * span;
            for (const auto* ch : {&s.left, &s.right})
            {
                const double measured = (double (input.left[i]) - (*ch)[i]) / scale;
                worst = std::max (worst, std::fabs (measured - expected));
            }
        }
        EXPECT_LT (worst, 0.02 * span + 0.1);
    }
}

TEST (OrganVibrato, MixZeroPassesTheInputAfterItsRamp)
{
    EffDelayVibrato unit;
    unit.setSampleRate (44100.0f);
    unit.setParameter (0, 0.0f);
    StereoSignal s = makeNoise (4096, 0.5f);
    const StereoSignal input = s;
    runUnit (unit, s);
    // The dry gain starts at 0 and rises by 0.001 per sample.
    EXPECT_NE (s.left[500], input.left[500]);
    for (size_t i = 1000; i < s.size(); ++i)
        ASSERT_EQ (s.left[i], input.left[i]) << i;
}

TEST (OrganUnits, RateAndValueTexts)
{
    struct Case
    {
        bool speaker;
        int param;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {false, 1, 0.5f, "7.0 Hz"}, {false, 1, 0.0f, "1.0 Hz"},  {false, 1, 1.0f, "14.0 Hz"},
        {false, 2, 0.25f, "0.25"},  {true, 1, 0.0f, "0.3 Hz"},   {true, 3, 0.5f, "2.0 Hz"},
        {true, 3, 1.0f, "10.0 Hz"}, {true, 4, 0.75f, "0.75"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.speaker ? "speaker " : "vibrato ") << c.param << " at " << c.value);
        std::unique_ptr<EffModule> unit (c.speaker ? static_cast<EffModule*> (new EffRotatingSpeaker())
                                                   : new EffDelayVibrato());
        unit->setParameter (c.param, c.value);
        EXPECT_EQ (organDisplay (*unit, c.param), c.text);
    }
}

namespace
{
/** The speaker's wet output for a sine, without room and with the given rotor settings. */
StereoSignal speakerOutput (float rate, double hz, float balance, float depth, float bassSpeed, float trebleSpeed,
                            double seconds)
{
    EffRotatingSpeaker unit;
    unit.setSampleRate (rate);
    const float values[EffRotatingSpeaker::kNumParams] = {1.0f, bassSpeed, balance, trebleSpeed, 0.0f, depth, 0.0f};
    for (int k = 0; k < EffRotatingSpeaker::kNumParams; ++k) unit.setParameter (k, values[k]);
    unit.reset();
    StereoSignal s (size_t (rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = float (0.25 * std::sin (2.0 * std::numbers::pi * hz * double (i) / rate));
    runUnit (unit, s);
    return s;
}

double rms (const std::vector<float>& x, size_t from, size_t count)
{
    double e = 0.0;
    for (size_t i = from; i < from + count; ++i) e += double (x[i]) * x[i];
    return std::sqrt (e / double (count));
}
} // namespace

TEST (RotatingSpeaker, RotorRatesFollowTheirSpeeds)
{
    // Balance 0 plays only the bass band and its rotor, balance 1 only the treble band and its rotor.
    // A tone whose period is a whole number of samples gives the level per period: level x (1 + depth x
    // 0.5 sin(2 pi f t)).
    constexpr float kRate = 44100.0f;
    struct Case
    {
        float balance, speed;
        int period;
    };
    const Case cases[] = {{0.0f, 0.0f, 600}, {0.0f, 0.5f, 600}, {0.0f, 1.0f, 600},
                          {1.0f, 0.25f, 20}, {1.0f, 1.0f, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "balance " << c.balance << ", speed " << c.speed);
        const double tone = kRate / c.period;
        const bool bass = c.balance == 0.0f;
        const double seconds = 4.0;
        const StereoSignal still = speakerOutput (kRate, tone, c.balance, 0.0f, c.speed, c.speed, seconds);
        const StereoSignal moving = speakerOutput (kRate, tone, c.balance, 1.0f, bass ? c.speed : 0.0f,
                                                   bass ? 0.0f : c.speed, seconds);
        const double f = rotorHz (c.speed);
        double worst = 0.0;
        for (size_t at = size_t (kRate * 0.5); at + size_t (c.period) < still.size(); at += size_t (c.period))
        {
            const double level = rms (still.left, at, size_t (c.period));
            const double middle = double (at) + 0.5 * c.period;
            const double expected = 1.0 + 0.5 * std::sin (2.0 * std::numbers::pi * f * (middle + 1.0) / kRate);
            worst = std::max (worst, std::fabs (rms (moving.left, at, size_t (c.period)) / level - expected));
        }
        EXPECT_LT (worst, 0.03);
    }
}

TEST (RotatingSpeaker, BandsKeepTheirCornersAtEveryRate)
{
    // Depth 0: the output level of a tone is the band's gain, which must not move with the rate. Tones in
    // the passbands and across the crossover (the bands' far stopbands and the treble band's 20 kHz edge
    // differ by the bilinear warping alone).
    struct Case
    {
        float balance;
        double hz;
    };
    const Case cases[] = {{0.0f, 60.0}, {0.0f, 150.0}, {0.0f, 400.0}, {1.0f, 150.0}, {1.0f, 400.0}, {1.0f, 1000.0}};
    for (const auto& [balance, hz] : cases)
        {
            SCOPED_TRACE (testing::Message() << "balance " << balance << ", " << hz << " Hz");
            double gains[2];
            int i = 0;
            for (float rate : {44100.0f, 96000.0f})
            {
                const StereoSignal s = speakerOutput (rate, hz, balance, 0.0f, 0.5f, 0.5f, 1.0);
                gains[i++] = 20.0 * std::log10 (rms (s.left, size_t (rate * 0.5), size_t (rate * 0.5)) + 1e-12);
            }
            EXPECT_NEAR (gains[0], gains[1], 0.5);
        }
}
