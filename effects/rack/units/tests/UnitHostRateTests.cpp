// Faults that show only at some host rates or through some paths of a value: every unit shows its current
// value when asked for it, the tube units stay stable at the highest rates, and the program EQ's top band
// stays finite at low rates.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
/** The unit's parameter of that name, or -1. */
int parameterNamed(EffModule& unit, const char* name)
{
    for (int k = 0; k < unit.getNumParams(); ++k)
    {
        char text[256] = {};
        unit.getParameterName(k, text);
        if (std::strcmp(text, name) == 0) return k;
    }
    return -1;
}

std::unique_ptr<EffModule> makeHostRateUnit(int type, float rate)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    if (unit)
    {
        unit->setSampleRate(rate);
        unit->setTempo(120.0f);
    }
    return unit;
}
} // namespace

// Asked for its current value (the rack's sentinel), a unit shows what it shows for that value given
// outright: never the sentinel itself read as a value.
TEST(UnitValueTexts, TheCurrentValueShowsAsThatValue)
{
    for (int type : builtEffectTypes())
    {
        auto unit = makeHostRateUnit(type, 48000.0f);
        for (int k = 0; k < unit->getNumParams(); ++k)
            for (float value : {0.3f, 0.8f})
            {
                unit->setParameter(k, value);
                char current[256] = {}, given[256] = {};
                unit->getParameterDisplay(k, current, EffModule::kShowCurrentValue);
                unit->getParameterDisplay(k, given, unit->getParameter(k));
                EXPECT_STREQ(current, given) << getEffectTypeDisplayName(type) << " (" << type << "), parameter " << k
                                             << " at " << value;
            }
    }
}

// The tube units' low cut runs at four times the host rate: at the highest rates, with the cut low, it
// must stay a filter. A second of noise at half scale comes out near the level it went in.
TEST(TubeUnitsAtHighRates, LowCutStaysStable)
{
    for (int type : {75, 76})
        for (float rate : {200000.0f, 352800.0f, 384000.0f})
            for (float cut : {0.011f, 0.05f, 0.1f})
            {
                SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " at " + std::to_string(int(rate)) +
                             " Hz, Lo Cut " + std::to_string(cut));
                auto unit = makeHostRateUnit(type, rate);
                const int loCut = parameterNamed(*unit, "Lo Cut");
                ASSERT_GE(loCut, 0);
                unit->setParameter(loCut, cut);
                StereoSignal noise = makeNoise(size_t(rate), 0.5f);
                runUnit(*unit, noise, 128);
                ASSERT_TRUE(allFinite(noise));
                const float late = peakBetween(noise, noise.size() * 3 / 4, noise.size());
                EXPECT_LT(late, 1.0f);
                EXPECT_GT(late, 0.05f) << "silent";
            }
}

// The program EQ's top band at its highest setting lies above Nyquist at low host rates; its boost must
// still give a finite, bounded output there.
TEST(ProgramEqAtLowRates, HighBoostAtTheTopFrequencyStaysFinite)
{
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f})
        for (float boost : {0.25f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(int(rate)) + " Hz, Hi Boost " + std::to_string(boost));
            auto unit = makeHostRateUnit(81, rate);
            const int freq = parameterNamed(*unit, "Hi Freq");
            const int high = parameterNamed(*unit, "Hi Boost");
            ASSERT_GE(freq, 0);
            ASSERT_GE(high, 0);
            unit->setParameter(freq, 1.0f);
            unit->setParameter(high, boost);
            StereoSignal noise = makeNoise(size_t(rate / 2.0f), 0.25f);
            runUnit(*unit, noise, 128);
            ASSERT_TRUE(allFinite(noise));
            EXPECT_LT(peakBetween(noise, 0, noise.size()), 10.0f);
            EXPECT_GT(peakBetween(noise, noise.size() / 2, noise.size()), 0.01f) << "silent";
        }
}
