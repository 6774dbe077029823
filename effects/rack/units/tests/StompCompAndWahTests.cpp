// "Stomp Comp" and "Crying Wah": the compressor pedal keeps quiet sines as they are and holds loud
// ones near one level, its output stays within its rails, and the wah's resonant peak moves with the
// pedal as the pedal's own frequency law gives, found in the spectrum of noise through the unit.

#include "effects/rack/units/EffStompComp.h"
#include "effects/rack/units/StompWrapperUnits.h"
#include "effects/rack/units/tests/WrapperUnitTestSupport.h"
#include "dsp/FaderTaper.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace keeps the using directive below out of the other sources of a unity batch.
namespace stomp_comp_and_wah_tests
{
using namespace wrapper_test;

namespace
{
/** The steady amplitude of a 1 kHz sine of the given level (dBFS) through the unit, in dB. */
double steadyLevelDb (EffModule& unit, double inputDb)
{
    const float peak = float (std::pow (10.0, inputDb / 20.0));
    renderSine (unit, 2 * 44100 / 128, 1000.0, peak);
    return 20.0 * std::log10 (toneAmplitude (renderSine (unit, 44100 / 128, 1000.0, peak), 44100.0, 1000.0));
}
} // namespace

TEST (StompComp, QuietSinesPassOneToOneAndLoudOnesAreHeldNearOneLevel)
{
    // Without sustain gain two sines below the detector's threshold keep their 10 dB apart; with
    // 36 dB of sustain both lie far above it and the pedal holds them within a quarter of that.
    struct Case
    {
        float sustain;
        double lowDb, highDb, minDelta, maxDelta;
    };
    const Case cases[] = {{0.0f, -40.0, -30.0, 9.7, 10.3}, {1.0f, -30.0, -20.0, 0.0, 2.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.sustain);
        double level[2];
        for (int k = 0; k < 2; ++k)
        {
            EffStompComp unit;
            unit.setSampleRate (44100.0f);
            unit.setParameter (1, c.sustain);
            level[k] = steadyLevelDb (unit, k == 0 ? c.lowDb : c.highDb);
        }
        EXPECT_GE (level[1] - level[0], c.minDelta);
        EXPECT_LE (level[1] - level[0], c.maxDelta);
    }
}

TEST (StompComp, StartsAtItsDefaultsAndATransientIntoTheOpenPedalStaysWithinTheRails)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f})
    {
        SCOPED_TRACE (rate);
        EffStompComp unit;
        for (int k = 0; k < EffStompComp::kNumParams; ++k) EXPECT_EQ (unit.getParameter (k), 0.5f) << k;
        unit.setSampleRate (rate);
        for (int k = 0; k < EffStompComp::kNumParams; ++k) unit.setParameter (k, 1.0f);
        // A quiet tone opens the pedal fully; then one sample far beyond full scale.
        StereoSignal signal = makeNoise (size_t (rate), 0.01f);
        signal.left[size_t (rate / 2)] = signal.right[size_t (rate / 2)] = 8.0f;
        runUnit (unit, signal);
        EXPECT_TRUE (allFinite (signal));
        EXPECT_LE (peakBetween (signal, 0, signal.size()), EffStompComp::kRail);
    }
}

TEST (CryingWah, ResonantPeakFollowsThePedalsFrequencyLaw)
{
    // The pedal's peak frequency law from heel (0) to toe (1).
    auto peakHz = [] (double b) { return (std::pow (56.0, b) - 1.0) * 31.181818 + 425.0; };
    for (const float pedal : {0.1f, 0.5f, 0.9f})
    {
        SCOPED_TRACE (pedal);
        auto unit = makeUnit (45);
        ASSERT_NE (unit, nullptr);
        unit->setParameter (0, pedal);
        unit->setParameter (1, 0.0f); // no envelope: the pedal alone places the peak
        StereoSignal settle = makeNoise (44100, 0.05f, 1u);
        runUnit (*unit, settle);
        constexpr size_t kSegment = 8192, kSegments = 12;
        const StereoSignal input = makeNoise (kSegment * kSegments, 0.05f, 2u);
        StereoSignal noise = input;
        runUnit (*unit, noise);

        // The power gain on a 1 % grid: output over input power, each summed over the segments.
        auto segment = [&] (const std::vector<float>& x, size_t s) {
            return std::vector<float> (x.begin() + long (s * kSegment), x.begin() + long ((s + 1) * kSegment));
        };
        double best = 0.0, bestHz = 0.0;
        for (double f = 300.0; f < 2500.0; f *= 1.01)
        {
            double out = 0.0, in = 0.0;
            for (size_t s = 0; s < kSegments; ++s)
            {
                out += std::pow (toneAmplitude (segment (noise.left, s), 44100.0, f), 2.0);
                in += std::pow (toneAmplitude (segment (input.left, s), 44100.0, f), 2.0);
            }
            if (out / in > best) best = out / in, bestHz = f;
        }
        EXPECT_NEAR (bestHz, peakHz (pedal), 0.03 * peakHz (pedal));
    }
}

TEST (CryingWah, CompressorParametersReachTheInnerPedalAndComeBackFromTheUnit)
{
    auto unit = makeUnit (45);
    ASSERT_NE (unit, nullptr);
    auto& wah = dynamic_cast<EffCryingWah&> (*unit);
    unit->setParameter (4, 0.7f);
    EXPECT_EQ (wah.getCompressor().getParameter (1), 0.7f);
    // Kept by the unit as well, so that a patch saves it.
    EXPECT_EQ (unit->getParameter (4), 0.7f);
    const char* names[] = {"Pedal", "Env. Sensitivity", "Env. Attack time", "Input", "Sustain", "Release", "Gain"};
    char text[64];
    for (int k = 0; k < 7; ++k)
    {
        unit->getParameterName (k, text);
        EXPECT_STREQ (text, names[k]) << k;
    }
    unit->getParameterDisplay (6, text, 1.1754944e-38f);
    char unity[64];
    faderToDbText (0.75f, unity);
    EXPECT_STREQ (text, unity);
}
} // namespace stomp_comp_and_wah_tests
