// Effect units heard through the plug-in at several host rates: the Formant Filter and the Ruruv Avo amp
// colour a held tone alike at 44.1, 96 and 192 kHz, and the Classic NV-1084 EQ's high shelf at its top
// position boosts the treble at 44.1 and 48 kHz as much as at 96 kHz, where its design follows the
// network closely; both before and after a save and restore of the state.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
/** Octave bands (Hz) over which the units' colour is compared. */
const std::vector<double> kRateBandEdges = {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
constexpr double kHeldSeconds = 0.6;

/** Layer A of the first part plays a bright saw. */
void makeBrightSawPatch(KestrinEngine& part)
{
    makeSinePatch(part);
    part.setParameter(kLayerBase + 0, intToParam(5));
}

/** A unit of the type in the part's first rack slot, on, at its defaults and then the settings. */
void placeRateUnit(KestrinEngine& part, int type, const std::vector<std::pair<int, float>>& settings)
{
    part.setParameter(kPartRackBase, intToParam(type));
    part.setParameter(kPartRackBase + 1, 1.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        part.setParameter(kPartRackBase + 2 + k, getEffectParamDefault(type, k));
    for (const auto& [k, value] : settings)
        part.setParameter(kPartRackBase + 2 + k, value);
}

/** Holds key 57 on the first part for kHeldSeconds; answers the mono mix. */
std::vector<float> playHeldNote(Vst3HostPlugin& plugin, double rate)
{
    settleAfterLoad(plugin);
    const size_t total = size_t(kHeldSeconds * rate);
    Vst3HostRenderResult all;
    plugin.getEvents().addNoteOn(0, 0, 57, 0.8f);
    while (all.left.size() < total)
    {
        plugin.process(kListenBlock);
        all.left.insert(all.left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
        all.right.insert(all.right.end(), plugin.getOutput(0, 1), plugin.getOutput(0, 1) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, 0, 57);
    return monoMix(all);
}

/** Energy of each octave band over the held note's last 0.3 s (dB). */
std::vector<double> heldBandLevels(const std::vector<float>& signal, double rate)
{
    const size_t count = size_t(0.3 * rate);
    return bandLevels(signal, signal.size() - count, count, rate, kRateBandEdges);
}

/** The unit's gain per band (dB) at a rate: the held note through it against the same note without it;
    the gains heard after a restore are written to restoredGains. */
std::vector<double> unitBandGains(Vst3HostPlugin& played, Vst3HostPlugin& restored, int type,
                                  const std::vector<std::pair<int, float>>& settings, double rate,
                                  std::vector<double>& restoredGains)
{
    EXPECT_TRUE(loadMulti(played, [&](KestrinMasterEngine& m)
    { makeBrightSawPatch(*static_cast<KestrinEngine*>(m.getPart(0))); }, rate));
    const std::vector<double> dry = heldBandLevels(playHeldNote(played, rate), rate);
    EXPECT_TRUE(loadMulti(played, [&](KestrinMasterEngine& m)
    {
        auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
        makeBrightSawPatch(part);
        placeRateUnit(part, type, settings);
    }, rate));
    const std::vector<double> wet = heldBandLevels(playHeldNote(played, rate), rate);
    EXPECT_TRUE(restoreInto(played, restored, rate));
    const std::vector<double> wetAfter = heldBandLevels(playHeldNote(restored, rate), rate);
    std::vector<double> gains;
    restoredGains.clear();
    for (size_t b = 0; b < dry.size(); ++b)
    {
        gains.push_back(wet[b] - dry[b]);
        restoredGains.push_back(wetAfter[b] - dry[b]);
    }
    return gains;
}
} // namespace

TEST_F(ListeningPair, FormantFilterAndAmpColourAlikeAtEveryHostRateAndAfterARestore)
{
    // The Formant Filter's resonances and the Ruruv Avo's presence low-pass, at their defaults.
    for (int type : {15, 18})
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        std::vector<double> reference;
        for (double rate : {44100.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE(rate);
            std::vector<double> after;
            const std::vector<double> gains = unitBandGains(played, restored, type, {}, rate, after);
            if (reference.empty()) reference = gains;
            for (size_t b = 0; b < gains.size(); ++b)
            {
                EXPECT_NEAR(after[b], gains[b], 0.3) << "band " << b << " after the restore";
                // A band the unit all but removes (the amp's cabinet notch) holds too little to compare.
                if (reference[b] > -30.0)
                {
                    EXPECT_NEAR(gains[b], reference[b], 1.5) << "band " << b << " against 44.1 kHz";
                }
            }
        }
    }
}

TEST_F(ListeningPair, ConsoleEqTopHighShelfBoostsAlikeAtEveryHostRateAndAfterARestore)
{
    // "Gain Hi" and "Freq Hi" all the way up against the flat EQ: the other stages cancel, the shelf's
    // boost remains. Bands up to 8 kHz, below where the console's low-pass departs at 44.1 kHz.
    constexpr int kConsoleEq = 103, kGainHi = 5, kFreqHi = 12;
    constexpr size_t kBands = 5;
    std::vector<double> reference;
    for (double rate : {96000.0, 44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        std::vector<double> flatAfter, boostAfter;
        const std::vector<double> flat = unitBandGains(played, restored, kConsoleEq, {{kFreqHi, 1.0f}}, rate, flatAfter);
        const std::vector<double> boosted =
            unitBandGains(played, restored, kConsoleEq, {{kFreqHi, 1.0f}, {kGainHi, 1.0f}}, rate, boostAfter);
        std::vector<double> boost;
        for (size_t b = 0; b < kBands; ++b)
        {
            boost.push_back(boosted[b] - flat[b]);
            EXPECT_NEAR(boostAfter[b] - flatAfter[b], boost[b], 0.3) << "band " << b << " after the restore";
        }
        EXPECT_GT(boost[kBands - 1], 6.0) << "the shelf lifts the 4 to 8 kHz octave";
        if (reference.empty()) reference = boost;
        for (size_t b = 0; b < kBands; ++b)
            EXPECT_NEAR(boost[b], reference[b], 0.5) << "band " << b << " against 96 kHz";
    }
}
