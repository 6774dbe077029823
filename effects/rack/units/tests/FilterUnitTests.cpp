// The filter family: Power Filter, Formant Filter, Envelope Filter, Toxic Smasher and Quad Resonators.

#include "effects/rack/units/EffStompComp.h"
#include "effects/rack/units/EnvelopeFilter.h"
#include "effects/rack/units/PowerFilter.h"
#include "effects/rack/units/QuadResonators.h"
#include "effects/rack/units/ToxicSmasher.h"
#include "effects/rack/units/VowelFilter.h"
#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <complex>
#include <vector>

namespace
{

/** Magnitude of the DFT of x at f Hz. */
double dftMagnitude(const std::vector<float>& x, double f, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * f / rate;
    for (size_t n = 0; n < x.size(); ++n)
        sum += double(x[n]) * std::polar(1.0, -w * double(n));
    return std::abs(sum);
}

/** RMS of frames [from, size) of the left channel. */
double rmsFrom(const StereoSignal& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s.left[i]) * double(s.left[i]);
    return std::sqrt(sum / double(s.size() - from));
}

StereoSignal filterSine(size_t frames, double hz, double rate, float peak)
{
    StereoSignal s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = peak * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

/** A Power Filter at 44.1 kHz with the parameters set in index order. */
std::unique_ptr<PowerFilter> makePowerFilter(const std::vector<std::pair<int, float>>& params)
{
    auto unit = std::make_unique<PowerFilter>();
    unit->setSampleRate(44100.0f);
    for (int i = 0; i < PowerFilter::kNumParams; ++i)
        unit->setParameter(i, PowerFilter::paramDefault(i));
    for (const auto& [index, value] : params)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}
} // namespace

TEST(PowerFilter, LowAndHighPassConfigurationsSeparateLowFromHighTones)
{
    struct Case
    {
        int type;
        bool keepsLow;
    };
    for (const Case c : {Case{0, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.type);
        double levels[2];
        const double tones[2] = {100.0, 12000.0};
        for (int t = 0; t < 2; ++t)
        {
            auto unit = makePowerFilter({{3, intToParam(c.type)}, {0, 0.5f}});
            StereoSignal s = filterSine(16384, tones[t], 44100.0, 0.1f);
            runUnit(*unit, s);
            levels[t] = rmsFrom(s, 8192);
        }
        const double lowOverHighDb = 20.0 * std::log10(levels[0] / levels[1]);
        if (c.keepsLow)
            EXPECT_GT(lowOverHighDb, 30.0);
        else
            EXPECT_LT(lowOverHighDb, -30.0);
    }
}

TEST(PowerFilter, ImpulseLagsTheOversamplingBlockAndTheReportedLatencyIsFixed)
{
    // The oversampled filter returns nothing for its first 32 frames; its own delay depends on the
    // configuration, so the reported latency stays the fixed 35 frames of an open filter.
    for (int type = 0; type < PowerFilter::kNumTypes; ++type)
    {
        SCOPED_TRACE(type);
        auto unit = makePowerFilter({{3, intToParam(type)}, {0, 1.0f}, {1, 0.0f}});
        StereoSignal s(512);
        s.left[0] = s.right[0] = 1.0f;
        runUnit(*unit, s, 48);
        EXPECT_EQ(peakBetween(s, 0, 32), 0.0f);
        EXPECT_GT(peakBetween(s, 32, 80), 0.01f);
        EXPECT_EQ(unit->getLatency(), 35);
    }
}

TEST(PowerFilter, CutoffLfoOnlyRaisesTheCutoffAndIsOffUpToOneHundredth)
{
    struct Case
    {
        float cutoff, depth;
        bool moves;
    };
    for (const Case c : {Case{0.4f, 0.01f, false}, Case{1.0f, 0.8f, false}, Case{0.4f, 0.6f, true}})
    {
        SCOPED_TRACE(c.depth);
        auto unit = makePowerFilter({{0, c.cutoff}, {9, 0.0f}, {7, 0.3f}, {8, c.depth}});
        float lowest = 2.0f, highest = -1.0f;
        StereoSignal s(128);
        for (int block = 0; block < 200; ++block)
        {
            runUnit(*unit, s);
            const float applied = unit->getFilter().getParam(1);
            lowest = std::min(lowest, applied);
            highest = std::max(highest, applied);
        }
        EXPECT_GE(lowest, c.cutoff - 1e-6f);
        EXPECT_LE(highest, c.cutoff + c.depth * (1.0f - c.cutoff) + 1e-6f);
        if (c.moves)
            EXPECT_GT(highest - lowest, 0.5f * c.depth * (1.0f - c.cutoff));
        else
            EXPECT_FLOAT_EQ(highest, c.cutoff);
    }
}

TEST(PowerFilter, MenuAndSwitchValuesReadBackAsTheirChoices)
{
    auto unit = makePowerFilter({{3, intToParam(7)}, {9, 0.9f}});
    EXPECT_EQ(unit->getParameter(3), intToParam(7));
    EXPECT_EQ(unit->getParameter(9), 0.0f); // 0.9 is free-running
    unit->setParameter(3, intToParam(9)); // past the menu: the type stays
    EXPECT_EQ(unit->getParameter(3), intToParam(7));
    EXPECT_EQ(unit->getFilter().getKind(), 7);
}

namespace
{
/** The rate (Hz) of the applied cutoff's swing over seconds of 128-frame blocks, from its rising crossings of the mid level. */
double appliedCutoffRate(PowerFilter& unit, double seconds)
{
    const int blocks = int(seconds * 44100.0 / 128.0);
    std::vector<float> applied;
    StereoSignal s(128);
    for (int b = 0; b < blocks; ++b)
    {
        runUnit(unit, s);
        applied.push_back(unit.getFilter().getParam(1));
    }
    const auto [lo, hi] = std::minmax_element(applied.begin(), applied.end());
    const float mid = 0.5f * (*lo + *hi);
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < applied.size(); ++i)
        if (applied[i - 1] < mid && applied[i] >= mid)
        {
            if (first < 0) first = int(i);
            last = int(i);
            ++crossings;
        }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) / (double(last - first) * 128.0 / 44100.0);
}
} // namespace

TEST(PowerFilter, CutoffLfoRunsAtTheRateItsParameterSetsAndReadsItBack)
{
    // Free: 15 Hz times the value; synced: a note value of the tempo (0.4 is 1/8 at 120 BPM: 4 Hz).
    struct Case
    {
        float rate, sync, tempo;
        double hz;
    };
    for (const Case c : {Case{0.4f, 0.0f, 120.0f, 6.0}, Case{0.2f, 0.0f, 120.0f, 3.0},
                         Case{0.4f, 1.0f, 120.0f, 120.0 / 60.0 / noteValueBeats(noteValueIndex(0.4f))},
                         Case{0.4f, 1.0f, 90.0f, 90.0 / 60.0 / noteValueBeats(noteValueIndex(0.4f))}})
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " sync " << c.sync << " tempo " << c.tempo);
        auto unit = makePowerFilter({{0, 0.3f}, {8, 1.0f}, {9, c.sync}, {7, c.rate}});
        unit->setTempo(c.tempo);
        EXPECT_FLOAT_EQ(unit->getParameter(7), c.rate);
        EXPECT_NEAR(appliedCutoffRate(*unit, 5.0 / c.hz), c.hz, 0.05 * c.hz);
    }
}

namespace
{
/** The formant path's response level x sum of the squared two-pole resonators, in double precision. */
double formantResponse(const VowelFilter& unit, float vowel, float head, float q, float level, double f,
                       double rate)
{
    float freqs[5], bandwidths[5], gains[5];
    unit.formantsAt(vowel, head, q, freqs, bandwidths, gains);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    std::complex<double> sum = 0.0;
    for (int j = 0; j < 5; ++j)
    {
        const double r = std::exp(-double(bandwidths[j]) / rate);
        const double theta = double(freqs[j]) * 2.0 * std::numbers::pi / rate;
        const std::complex<double> h =
            gains[j] * r * std::sin(theta) / (1.0 - 2.0 * r * std::cos(theta) * z1 + r * r * z1 * z1);
        sum += h * h;
    }
    return double(level) * std::abs(sum);
}

/** A formant filter at rate with both LFOs off. */
std::unique_ptr<VowelFilter> makeFormantFilter(float rate = 44100.0f)
{
    auto unit = std::make_unique<VowelFilter>();
    unit->setSampleRate(rate);
    unit->setParameter(9, 0.0f);
    unit->setParameter(12, 0.0f);
    unit->reset();
    return unit;
}
} // namespace

TEST(FormantFilter, TracksPassThroughTheirVowelControlValues)
{
    VowelFilter unit;
    const float f1[5] = {280, 450, 800, 350, 270};
    for (int s = 0; s < 4; ++s)
        EXPECT_FLOAT_EQ(unit.trackValue(0, 32 * s), f1[s]);
    EXPECT_NEAR(unit.trackValue(0, 127), f1[4], 2.0f);
    EXPECT_FLOAT_EQ(unit.trackValue(7, 0), 200.0f);
}

TEST(FormantFilter, ResponsePeaksAtTheVowelTableFrequencies)
{
    struct Case
    {
        float vowel, head;
        float f1, f2, f3; // the table's frequencies at this vowel, before the head scale
    };
    const double rate = 44100.0;
    for (const Case c : {Case{0.0f, 0.5f, 280, 600, 2240}, Case{0.0f, 1.0f, 280, 600, 2240},
                         Case{0.5f, 0.5f, 800, 1150, 2900}})
    {
        SCOPED_TRACE(c.vowel + 10 * c.head);
        auto made = makeFormantFilter(float(rate));
        VowelFilter& unit = *made;
        const float level = 0.6f, resonance = 0.7f;
        unit.setParameter(0, 1.0f);
        unit.setParameter(1, c.head);
        unit.setParameter(2, c.vowel);
        unit.setParameter(3, resonance);
        unit.setParameter(4, 0.0f); // no branch filters
        unit.setParameter(5, level);
        StereoSignal settle(2048); // the mix ramps up to 1 first
        runUnit(unit, settle);
        unit.reset();
        const float impulse = 0.1f;
        StereoSignal s(16384);
        s.left[0] = s.right[0] = impulse;
        runUnit(unit, s);
        for (float& x : s.left)
            x /= impulse;

        // The measured response equals the resonators' analytic one.
        for (double f = 100.0; f < 8000.0; f += 97.0)
        {
            const double expected = formantResponse(unit, c.vowel, c.head, 1.0f - resonance, level, f, rate);
            EXPECT_NEAR(20.0 * std::log10(dftMagnitude(s.left, f, rate)), 20.0 * std::log10(expected), 0.05) << f;
        }
        // Its peaks sit at the table frequencies times the head scale.
        const double scale = 0.75 + 0.5 * c.head;
        for (double table : {double(c.f1), double(c.f2), double(c.f3)})
        {
            const double centre = table * scale;
            double bestF = 0.0, best = 0.0;
            for (double f = centre * 0.85; f <= centre * 1.15; f += 2.0)
            {
                const double m = dftMagnitude(s.left, f, rate);
                if (m > best) best = m, bestF = f;
            }
            EXPECT_NEAR(bestF, centre, 0.04 * centre);
        }
    }
}

TEST(FormantFilter, MixStartsDryAndFullResonanceStaysBounded)
{
    // Mix 0 from the start: the output is the input times the level.
    auto dry = makeFormantFilter();
    dry->setParameter(0, 0.0f);
    dry->setParameter(5, 0.5f);
    StereoSignal in = makeNoise(4096, 0.5f);
    StereoSignal out = makeNoise(4096, 0.5f);
    runUnit(*dry, out);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out.left[i], 0.5f * in.left[i], 1e-6f) << i;

    // Full resonance: loud noise stays finite and within the clipper's limit.
    auto resonant = makeFormantFilter();
    resonant->setParameter(3, 1.0f);
    resonant->setParameter(5, 1.0f);
    StereoSignal loud = makeNoise(44100, 1.0f);
    runUnit(*resonant, loud);
    EXPECT_TRUE(allFinite(loud));
    EXPECT_LE(peakBetween(loud, 0, loud.size()), 1.0f + 1e-6f);
}

TEST(EnvelopeFilter, CutoffKnobFollowsTheInputLevelByTheFollowerFormula)
{
    // A 2 kHz sine passes the follower's 400 Hz high-pass almost whole: its level is the sine's RMS,
    // and the cutoff knob settles at min(RMS x s(sensitivity) x 50, 1) x direction + "Cutoff".
    struct Case
    {
        float amplitude, sensitivity, invert, cutoff;
    };
    const double rate = 44100.0;
    for (const Case c : {Case{0.02f, 0.5f, 0.0f, 0.3f}, Case{0.02f, 0.5f, 1.0f, 0.3f}, Case{0.01f, 0.8f, 0.0f, 0.2f},
                         Case{0.5f, 1.0f, 0.0f, 0.5f}, Case{0.05f, 0.0f, 0.0f, 0.4f}})
    {
        SCOPED_TRACE(c.amplitude * 1000 + c.sensitivity);
        EnvelopeFilter unit;
        unit.setSampleRate(float(rate));
        unit.setParameter(1, c.sensitivity);
        unit.setParameter(2, 0.0f); // 0.06 s
        unit.setParameter(3, c.invert);
        unit.setParameter(8, c.cutoff);
        StereoSignal s = filterSine(44100, 2000.0, rate, c.amplitude);
        runUnit(unit, s);
        const double highPass = 1.0 / std::sqrt(1.0 + std::pow(400.0 / 2000.0, 4.0));
        const double env = std::min(1.0, c.amplitude / std::sqrt(2.0) * highPass
                                             * EnvelopeFilter::sensitivityForKnob(c.sensitivity) * 50.0);
        const double expected = std::clamp(c.cutoff + (c.invert > 0.01f ? -env : env), 0.0, 1.0);
        EXPECT_NEAR(unit.getFilterSettings().cutoff, expected, 0.01);
    }
    EXPECT_FLOAT_EQ(EnvelopeFilter::sensitivityForKnob(0.5f), 0.15f);
    EXPECT_FLOAT_EQ(EnvelopeFilter::sensitivityForKnob(1.0f), 0.5f);
}

TEST(EnvelopeFilter, OffTypeHalvesTheBlockAndMixFadesIn)
{
    EnvelopeFilter unit;
    unit.setParameter(4, intToParam(0)); // "Off"
    unit.setParameter(10, 0.0f);          // no compressor
    unit.setParameter(0, 1.0f);           // all wet
    StereoSignal in = makeNoise(3000, 0.5f);
    StereoSignal s = makeNoise(3000, 0.5f);
    runUnit(unit, s);
    // The wet ramp starts at 0 and rises by 0.001 per sample; the dry one stays at 0 for a full mix.
    for (size_t i : {size_t(0), size_t(499), size_t(1500), size_t(2999)})
    {
        const float w = std::min(1.0f, 0.001f * float(i + 1));
        EXPECT_NEAR(s.left[i], w * 0.5f * in.left[i], 1e-5f) << i;
    }
}

TEST(EnvelopeFilter, PowerTypesFilterFromTheFirstBlock)
{
    // The modal ("Power") types run on work buffers made with the unit: an 8 kHz tone through
    // "LPF Power 24db" at a low cutoff is far quieter than through "Off".
    const auto level = [](int type)
    {
        EnvelopeFilter unit;
        unit.setSampleRate(44100.0f);
        unit.setParameter(4, intToParam(type));
        unit.setParameter(10, 0.0f); // no compressor
        unit.setParameter(0, 1.0f);  // all wet
        unit.setParameter(1, 0.0f);  // the least sensitivity
        unit.setParameter(8, 0.1f);  // cutoff
        StereoSignal s = filterSine(22050, 8000.0, 44100.0, 0.5f);
        runUnit(unit, s);
        return rmsFrom(s, 11025);
    };
    const double open = level(0);
    EXPECT_GT(open, 0.1);
    EXPECT_LT(level(11), 0.05 * open);
}

TEST(EnvelopeFilter, CompressorStageIsTheStompCompAtTheUnitsRate)
{
    // With the filter off and the mix all wet, the output is the Stomp Comp unit's on the halved
    // input, at the unit's sample rate (its release time is per rate).
    const float knobs[4] = {0.7f, 0.9f, 0.2f, 0.6f};
    for (const float rate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        EnvelopeFilter unit;
        unit.setSampleRate(rate);
        unit.setParameter(4, intToParam(0)); // filter "Off"
        unit.setParameter(0, 1.0f);           // all wet
        unit.setParameter(10, 1.0f);          // compressor on
        EffStompComp reference;
        reference.setSampleRate(rate);
        for (int k = 0; k < 4; ++k)
        {
            unit.setParameter(11 + k, knobs[k]);
            reference.setParameter(k, knobs[k]);
        }
        // A loud burst, then a quiet tone while the compressor recovers.
        StereoSignal s = filterSine(size_t(rate), 330.0, rate, 0.05f);
        for (size_t i = 0; i < s.size() / 4; ++i)
        {
            s.left[i] *= 16.0f;
            s.right[i] *= 16.0f;
        }
        StereoSignal halved = s;
        for (size_t i = 0; i < s.size(); ++i)
        {
            halved.left[i] *= 0.5f;
            halved.right[i] *= 0.5f;
        }
        runUnit(unit, s);
        runUnit(reference, halved);
        double worst = 0.0, peak = 0.0;
        for (size_t i = 1000; i < s.size(); ++i) // past the wet fade-in
        {
            worst = std::max(worst, double(std::fabs(s.left[i] - halved.left[i])));
            peak = std::max(peak, double(std::fabs(halved.left[i])));
        }
        // The filter stage's rounding (about 1e-7) reaches the compressor's detector; a compressor
        // left at 44.1 kHz misses by more than half the peak at 96 kHz.
        EXPECT_LT(worst, 1e-3 * peak);
    }
}

TEST(ToxicSmasher, MixZeroIsTheDryBlockAndShaperMenuGivesTypesAndKinds)
{
    ToxicSmasher unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(0, 0.0f);
    StereoSignal in = makeNoise(4096, 0.5f);
    StereoSignal s = makeNoise(4096, 0.5f);
    runUnit(unit, s);
    EXPECT_EQ(s.left, in.left);
    EXPECT_EQ(s.right, in.right);

    // Full mix: the crushed, reduced and shaped signal differs from the input.
    unit.setParameter(0, 1.0f);
    StereoSignal wet = makeNoise(4096, 0.5f);
    runUnit(unit, wet);
    double diff = 0.0;
    for (size_t i = 0; i < wet.size(); ++i)
        diff += std::fabs(double(wet.left[i]) - double(in.left[i]));
    EXPECT_GT(diff / double(wet.size()), 0.01);

    const int expected[5][2] = {{0, 0}, {2, 6}, {1, 5}, {2, 4}, {1, 3}};
    for (int m = 0; m < 5; ++m)
    {
        int type = -1, kind = -1;
        ToxicSmasher::shaperFor(m, type, kind);
        EXPECT_EQ(type, expected[m][0]) << m;
        EXPECT_EQ(kind, expected[m][1]) << m;
    }
}

// The filter after the shaper, with its cutoff at the top, ran away at host rates around 32 to 36 kHz: every
// filter choice (a value past the menu keeps the default type), position, cutoff end and resonance end stays
// finite and within 12 dB of full scale on a noise input at -12 dBFS, from 22.05 to 384 kHz.
TEST(ToxicSmasher, EverySettingStaysBoundedAtEveryHostRate)
{
    constexpr int kFilterChoice = 10, kCutoff = 11, kResonance = 12, kPosition = 13;
    const float filterChoices[] = {intToParam(1), intToParam(2), intToParam(3), 0.5f};
    for (const float rate : {22050.0f, 32000.0f, 34000.0f, 36000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
        for (const float filter : filterChoices)
            for (const int position : {0, 1})
                for (const float cutoff : {0.0f, 1.0f})
                    for (const float resonance : {0.0f, 1.0f})
                    {
                        SCOPED_TRACE(testing::Message() << rate << " Hz, filter " << filter << ", position "
                                                        << position << ", cutoff " << cutoff << ", resonance "
                                                        << resonance);
                        ToxicSmasher unit;
                        unit.setSampleRate(rate);
                        unit.setParameter(kFilterChoice, filter);
                        unit.setParameter(kPosition, intToParam(position));
                        unit.setParameter(kCutoff, cutoff);
                        unit.setParameter(kResonance, resonance);
                        unit.reset();
                        StereoSignal s = makeNoise(size_t(0.1f * rate), 0.25f);
                        runUnit(unit, s);
                        ASSERT_TRUE(allFinite(s));
                        EXPECT_LT(peakBetween(s, 0, s.size()), 4.0f);
                    }
}

TEST(QuadResonators, CombPeaksFollowTheRootNotePlusEachOffset)
{
    // Each resonator's taps sit at half its delay of 0.05 x 80 / f seconds, so its comb has peaks
    // at multiples of f / 2 (the note is the second); inverted feedback ("Polarity") moves the note
    // up an octave and leaves the odd multiples of the original f / 2.
    struct Case
    {
        int rootItem;
        float pitch;
        float polarity;
        int note; // MIDI note of the root plus the offset
    };
    const double rate = 44100.0;
    for (const Case c : {Case{36, 0.5f, 0.0f, 60}, Case{48, 0.0f, 0.0f, 48}, Case{24, 0.65f, 0.0f, 55},
                         Case{36, 0.5f, 1.0f, 60}})
    {
        SCOPED_TRACE(c.note * 10 + int(c.polarity));
        QuadResonators unit;
        unit.setSampleRate(float(rate));
        unit.setParameter(0, 1.0f);  // wet only
        unit.setParameter(13, 0.0f); // no spread
        unit.setParameter(14, 1.0f); // no damping
        unit.setParameter(7, c.polarity);
        unit.setParameter(5, intToParam(c.rootItem));
        unit.setParameter(1, c.pitch);
        for (int level = 9; level <= 11; ++level)
            unit.setParameter(level, 0.0f); // only resonator 1 sounds
        ASSERT_EQ(unit.noteOf(0), c.polarity > 0.0f ? c.note + 12 : c.note);
        const double f = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        EXPECT_NEAR(unit.delayValueOf(0), std::min(1.0, 80.0 / (c.polarity > 0.0f ? 2.0 * f : f)), 1e-4);

        StereoSignal s(32768);
        s.left[2000] = s.right[2000] = 1.0f; // after the delay has settled
        runUnit(unit, s);
        const double spacing = c.polarity > 0.0f ? f : f / 2.0;
        for (int m = 0; m < 4; ++m)
        {
            const double peak = f / 2.0 + m * spacing;
            double best = 0.0;
            for (double g = peak * 0.99; g <= peak * 1.01; g += 0.25)
                best = std::max(best, dftMagnitude(s.left, g, rate));
            EXPECT_GT(best, 5.0 * dftMagnitude(s.left, peak + spacing / 2.0, rate)) << peak;
        }
    }
}

TEST(QuadResonators, RootNotePastTheMenuKeepsTheTuning)
{
    QuadResonators unit;
    unit.setParameter(7, 0.0f);
    unit.setParameter(5, intToParam(36));
    const float delay = unit.delayValueOf(2);
    for (float past : {1.0f, intToParam(61), intToParam(100049)})
    {
        unit.setParameter(5, past);
        EXPECT_EQ(unit.noteOf(2), 60);
        EXPECT_EQ(unit.delayValueOf(2), delay);
    }
    char text[64] = {};
    EXPECT_TRUE(QuadResonators::menuItemText(5, 36, text));
    EXPECT_STREQ(text, "C4");
    EXPECT_FALSE(QuadResonators::menuItemText(5, 61, text));
    const int offsets[][2] = {{0, -24}, {500, 0}, {1000, 24}};
    for (const auto& o : offsets)
        EXPECT_EQ(QuadResonators::pitchOffset(float(o[0]) / 1000.0f), o[1]);
}
