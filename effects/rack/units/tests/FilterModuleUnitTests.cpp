// The effect-unit filter types (Formant, Metal Pipe, Allpass, Resonator) heard through the Envelope
// Filter, and the memory their units take.

#include "effects/rack/units/EffFlanger.h"
#include "effects/rack/units/VowelFilter.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "engine/modulation/FilterEffectUnits.h"
#include "engine/modulation/FilterModule.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kFilterModuleRate = 44100.0;
constexpr int kEnvelopeFilterType = 50;
/** The Envelope Filter's "Type" menu items of the effect-unit types. */
constexpr int kFormantItem = 26, kMetalPipeMinusItem = 24, kMetalPipePlusItem = 25, kAllpassItem = 23;
constexpr int kResonatorMinusItem = 27, kResonatorPlusItem = 28;

/** Magnitude of the DFT of x at f Hz (Goertzel). */
double filterMagnitudeAt(const std::vector<float>& x, double f)
{
    const double w = 2.0 * M_PI * f / kFilterModuleRate, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = double(v) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

double gainDb(const std::vector<float>& response, double f)
{
    return 20.0 * std::log10(filterMagnitudeAt(response, f) + 1e-12);
}

/** The extreme gain (dB) of the response within [from, to] (sign 1: largest, -1: smallest), searched in
    10 Hz steps and then in 1 Hz steps around the best one, and where it is. */
double extremeIn(const std::vector<float>& response, double from, double to, double sign, double* where)
{
    double best = -1e9, bestF = from;
    const auto look = [&](double f)
    {
        if (const double g = sign * gainDb(response, f); g > best) best = g, bestF = f;
    };
    for (double f = from; f <= to; f += 10.0)
        look(f);
    const double coarse = bestF;
    for (double f = std::max(from, coarse - 10.0); f <= std::min(to, coarse + 10.0); f += 1.0)
        look(f);
    if (where) *where = bestF;
    return sign * best;
}

double peakIn(const std::vector<float>& response, double from, double to, double* where = nullptr)
{
    return extremeIn(response, from, to, 1.0, where);
}

double dipIn(const std::vector<float>& response, double from, double to)
{
    return extremeIn(response, from, to, -1.0, nullptr);
}

/**
    The left channel's impulse response of an Envelope Filter from the registry at a menu type, all
    wet, the follower off (the cutoff is the knob), no compressor, unity filter gain, no stereo split.
*/
std::vector<float> envelopeFilterResponse(int item, float cutoff, float resonance)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(kEnvelopeFilterType));
    EXPECT_NE(unit, nullptr);
    if (!unit) return {};
    unit->setSampleRate(float(kFilterModuleRate));
    unit->setParameter(0, 1.0f);  // mix: all wet
    unit->setParameter(1, 0.0f);  // sensitivity: the level moves nothing
    unit->setParameter(4, intToParam(item));
    unit->setParameter(6, resonance);
    unit->setParameter(7, 0.75f); // unity filter gain
    unit->setParameter(8, cutoff);
    unit->setParameter(9, 0.5f);  // no stereo split
    unit->setParameter(10, 0.0f); // no compressor
    StereoSignal settle(4096);     // the wet ramp rises first
    runUnit(*unit, settle);
    StereoSignal s(32768);
    const float impulse = 0.01f;
    s.left[0] = s.right[0] = impulse;
    runUnit(*unit, s);
    for (float& x : s.left)
        x /= impulse;
    return s.left;
}

/** The delay (samples) of the comb a flanger type makes from its delay knob: half the flanger's delay. */
double combDelay(double delayKnob)
{
    return 0.5 * 0.05 * delayKnob * kFilterModuleRate;
}

} // namespace

TEST(FilterModuleUnits, FlangerTypesAreCombsWithTheirPeaksWhereTheFeedbackSignPutsThem)
{
    // Each flanger type runs its unit twice over the slot's channel (two delay lines in series) with
    // four taps of 0.65 at half the delay and feedback r (negated for the "-" types): per pass
    // H = 2.6 z^-T / (1 - fb z^-T). The "+" types peak at multiples of 1/T, the "-" types halfway
    // between; the unit's output is halved. Resonator types take 1.22 x the cutoff knob as their delay.
    struct Case
    {
        const char* name;
        int item;
        double delayScale;
        bool inverted;
        double topHz; // peaks checked up to here (the Resonator's damping low-pass shapes those above)
    };
    const float knob = 0.1f, r = 0.5f;
    for (const Case& c : {Case{"Metal Pipe+", kMetalPipePlusItem, 1.0, false, 3000.0},
                          Case{"Metal Pipe-", kMetalPipeMinusItem, 1.0, true, 3000.0},
                          Case{"Resonator+", kResonatorPlusItem, 1.22, false, 1200.0},
                          Case{"Resonator-", kResonatorMinusItem, 1.22, true, 1200.0}})
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> response = envelopeFilterResponse(c.item, knob, r);
        ASSERT_FALSE(response.empty());
        // The Resonator's damping low-pass (19500 v^3 + 50 Hz, v = 0.5, two poles at Q 1/sqrt 2) delays
        // the fed-back signal by its group delay, sqrt 2 / (2 pi fc) at low frequencies.
        const double dampingHz = 19500.0 * 0.125 + 50.0;
        const double loopDelay =
            combDelay(c.delayScale * knob) + (c.delayScale > 1.0 ? std::sqrt(2.0) * kFilterModuleRate / (2.0 * M_PI * dampingHz) : 0.0);
        const double spacing = kFilterModuleRate / loopDelay;
        const double peakDb = 20.0 * std::log10(0.5 * 2.6 * 2.6 / ((1.0 - r) * (1.0 - r)));
        const double notchDb = 20.0 * std::log10(0.5 * 2.6 * 2.6 / ((1.0 + r) * (1.0 + r)));
        const double first = c.inverted ? 0.5 * spacing : spacing;
        for (double centre = first; centre < c.topHz; centre += spacing)
        {
            double where = 0.0;
            const double peak = peakIn(response, centre - 0.25 * spacing, centre + 0.25 * spacing, &where);
            EXPECT_NEAR(where, centre, 0.03 * centre) << "peak near " << centre;
            EXPECT_NEAR(peak, peakDb, 1.5) << "peak near " << centre;
            const double notch = gainDb(response, centre + 0.5 * spacing);
            EXPECT_NEAR(notch, notchDb, 2.0) << "notch above " << centre;
        }
    }
}

TEST(FilterModuleUnits, TheEnvelopeFiltersDefaultTypeIsAComb)
{
    // A unit as a rack slot makes it lands on "Metal Pipe+": its response swings, not a flat -6 dB.
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(kEnvelopeFilterType));
    ASSERT_NE(unit, nullptr);
    unit->setSampleRate(float(kFilterModuleRate));
    unit->setParameter(1, 0.0f); // the level moves nothing
    StereoSignal settle(4096);
    runUnit(*unit, settle);
    StereoSignal s(16384);
    s.left[0] = s.right[0] = 0.01f;
    runUnit(*unit, s);
    for (float& x : s.left)
        x /= 0.01f;
    EXPECT_GT(peakIn(s.left, 50.0, 2000.0) - dipIn(s.left, 50.0, 2000.0), 10.0);
}

TEST(FilterModuleUnits, ACombWhoseDelayGrowsReadsNoStaleSound)
{
    // The level follower lengthens the comb's delay as the input dies away, faster than its taps
    // follow: they read the newest sample then, never one a line length old. A quarter second after
    // the input ends a comb of moderate feedback is silent.
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(kEnvelopeFilterType));
    ASSERT_NE(unit, nullptr);
    unit->setSampleRate(48000.0f);
    for (const int item : {kMetalPipePlusItem, kResonatorMinusItem})
    {
        SCOPED_TRACE(item);
        unit->setParameter(4, intToParam(item));
        unit->setParameter(3, 1.0f); // the cutoff falls with the level: it rises as the input ends
        unit->reset();
        StereoSignal s = makeNoise(48000, 0.5f);
        std::fill(s.left.begin() + 24000, s.left.end(), 0.0f);
        std::fill(s.right.begin() + 24000, s.right.end(), 0.0f);
        runUnit(*unit, s);
        EXPECT_GT(peakBetween(s, 12000, 24000), 0.05f);
        EXPECT_LT(peakBetween(s, 36000, 48000), 1e-4f);
    }
}

TEST(FilterModuleUnits, AllpassTypeSwingsBetweenTheBoundsOfItsFeedback)
{
    // The all-pass chain has unit gain at every frequency; fed back by fb = 0.75 r + 0.25 its gain
    // swings between 1 / (1 + fb) and 1 / (1 - fb), halved by the unit.
    for (const float r : {0.0f, 0.5f})
    {
        SCOPED_TRACE(r);
        const std::vector<float> response = envelopeFilterResponse(kAllpassItem, 0.5f, r);
        ASSERT_FALSE(response.empty());
        const double fb = 0.75 * r + 0.25;
        EXPECT_NEAR(peakIn(response, 20.0, 20000.0), 20.0 * std::log10(0.5 / (1.0 - fb)), 0.5);
        EXPECT_NEAR(dipIn(response, 20.0, 20000.0), 20.0 * std::log10(0.5 / (1.0 + fb)), 0.5);
    }
}

TEST(FilterModuleUnits, FormantTypeIsTheFormantFilterAtTheVowelOfTheCutoff)
{
    // The type runs the Formant Filter all wet with blend 0.2, level 1, resonance min(r, 0.85), the
    // cutoff knob as its vowel and the stereo spread as its head size: a Formant Filter set so by hand
    // gives the same response, halved by the Envelope Filter; a new vowel moves it.
    const auto direct = [](float vowel)
    {
        VowelFilter unit;
        unit.setProgram(0); // its LFOs still
        unit.setSampleRate(float(kFilterModuleRate));
        unit.reset();
        const std::pair<int, float> values[] = {{0, 1.0f}, {4, 0.2f}, {5, 1.0f}, {3, 0.7f}, {2, vowel}, {1, 0.5f}};
        for (const auto& [index, value] : values)
            unit.setParameter(index, value);
        StereoSignal settle(4096);
        runUnit(unit, settle);
        StereoSignal s(32768);
        s.left[0] = s.right[0] = 0.01f;
        runUnit(unit, s);
        for (float& x : s.left)
            x /= 0.01f;
        return s.left;
    };
    const std::vector<float> first = envelopeFilterResponse(kFormantItem, 0.0f, 0.7f);
    const std::vector<float> later = envelopeFilterResponse(kFormantItem, 0.6f, 0.7f);
    ASSERT_FALSE(first.empty());
    const std::vector<float> reference = direct(0.0f);
    double moved = 0.0;
    for (double f = 100.0; f < 8000.0; f *= 1.06)
    {
        EXPECT_NEAR(gainDb(first, f), gainDb(reference, f) - 20.0 * std::log10(2.0), 0.3) << f;
        moved = std::max(moved, std::fabs(gainDb(later, f) - gainDb(first, f)));
    }
    EXPECT_GT(peakIn(first, 100.0, 8000.0) - dipIn(first, 100.0, 8000.0), 10.0) << "not flat";
    EXPECT_GT(moved, 6.0) << "another vowel";
}

TEST(FilterModuleUnits, CombUnitsHoldWhatTheirRateNeeds)
{
    // A filter module's flanger is a comb of at most 50 ms: its two lines hold that and a quarter more,
    // not the rack flanger's second each.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        const int length = EffFlanger::combLineLength(rate);
        EXPECT_GE(EffFlanger::combDelayLimit(length), 0.05f * rate) << rate;
        EXPECT_LE(length, int(0.07f * rate)) << rate;
    }
    registerBuiltEffectUnits();
    const auto unit = makeFilterEffectUnit(FilterEffectUnitKind::Flanger, 48000.0f);
    ASSERT_NE(unit, nullptr);
}

TEST(FilterModuleUnits, AModuleMakesItsUnitsOnlyForTheSlotAndKindItsTypeNeeds)
{
    registerBuiltEffectUnits();
    FilterModule module;
    for (const int t : {19, 20, 21, 22, 36, 37})
        EXPECT_FALSE(module.hasEffectUnits(0, t)) << "a new module holds no effect units";
    module.reserveEffectUnits(1, 21, 48000.0f);
    EXPECT_EQ(module.reservedEffectUnitRate(1, 36), 48000.0f) << "the flanger types share their units";
    EXPECT_EQ(module.reservedEffectUnitRate(0, 21), 0.0f) << "slot 1 has none";
    EXPECT_EQ(module.reservedEffectUnitRate(1, 22), 0.0f) << "nor another kind";
    module.reserveEffectUnits(1, 21, 44100.0f);
    EXPECT_EQ(module.reservedEffectUnitRate(1, 21), 48000.0f) << "units for a higher rate serve a lower one";
    module.setSampleRate(48000.0f); // a note's start takes them
    EXPECT_TRUE(module.hasEffectUnits(1, 37));
    EXPECT_FALSE(module.hasEffectUnits(0, 37));
}
