// The echo units heard through the plug-in at host rates of 44.1, 96 and 192 kHz: the echo of a bright
// tone keeps its level and colour, band by band, in a part's rack and in the master rack, before and after
// a save and restore of the state.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
/** An echo unit, the settings that differ from its defaults, and where its first echo sounds alone. */
struct EchoCase
{
    int type;
    std::vector<std::pair<int, float>> settings;
    double echoFrom, echoSeconds;
};

constexpr double kNoteSeconds = 0.2;
constexpr std::array<double, 3> kRates = {44100.0, 96000.0, 192000.0};
/** Octave bands (Hz) over which the echo's colour is compared. */
const std::vector<double> kBandEdges = {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

/** Layer A of the part plays a bright saw (the sine patch with another waveform). */
void makeSawPatch(KestrinEngine& part)
{
    makeSinePatch(part);
    part.setParameter(kLayerBase + 0, intToParam(5));
}

/** A unit of the case's type in the slot whose type parameter is first, on, at its defaults and settings. */
template <typename Engine>
void placeEcho(Engine& engine, int first, const EchoCase& echo)
{
    engine.setParameter(first, intToParam(echo.type));
    engine.setParameter(first + 1, 1.0f);
    for (int k = 0; k < getEffectParamCount(echo.type); ++k)
        engine.setParameter(first + 2 + k, getEffectParamDefault(echo.type, k));
    for (const auto& [k, value] : echo.settings)
        engine.setParameter(first + 2 + k, value);
}

/** Plays key 57 on the first part for kNoteSeconds from the first block; answers seconds of the mono mix. */
std::vector<float> playShortNote(Vst3HostPlugin& plugin, double rate, double seconds)
{
    return playFirstPartNote(plugin, rate, 57, kNoteSeconds, seconds);
}

} // namespace

TEST_F(ListeningPair, EchoUnitsColourTheirEchoAlikeAtEveryHostRateAndAfterARestore)
{
    // Mix all the way up, so that only the echo is heard; the first echo of a 0.2 s note is measured on its
    // own (the drum echo's loop at its defaults turns in 0.29 s; the chorus echo's dotted half at 120 BPM
    // lasts 1.5 s). The chorus echo's sweep is held still.
    const std::vector<EchoCase> cases = {{29, {{0, 1.0f}}, 0.31, 0.12},
                                         {25, {{0, 1.0f}, {4, 0.0f}}, 1.52, 0.12}};
    for (const EchoCase& echo : cases)
        for (bool master : {false, true})
        {
            SCOPED_TRACE(getEffectTypeDisplayName(echo.type) + std::string(master ? " in the master rack" : " in a part rack"));
            std::vector<double> reference;
            for (double rate : kRates)
            {
                SCOPED_TRACE(rate);
                const double seconds = echo.echoFrom + echo.echoSeconds + 0.05;
                const size_t noteFrom = size_t(0.02 * rate), noteCount = size_t(0.12 * rate);
                ASSERT_TRUE(loadMulti(played, [&](KestrinMasterEngine& m)
                { makeSawPatch(*static_cast<KestrinEngine*>(m.getPart(0))); }, rate));
                const std::vector<float> dryNote = playShortNote(played, rate, seconds);

                ASSERT_TRUE(loadMulti(played, [&](KestrinMasterEngine& m)
                {
                    auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                    makeSawPatch(part);
                    if (master) placeEcho(m, ZuzavUvivurEngine::kMasterRackId, echo);
                    else placeEcho(part, kPartRackBase, echo);
                }, rate));
                const std::vector<float> before = playShortNote(played, rate, seconds);
                ASSERT_TRUE(restoreInto(played, restored, rate));
                const std::vector<float> after = playShortNote(restored, rate, seconds);

                // Past the slot's switch-on fade, which runs from the note's start, the dry note is gone.
                const size_t echoFrom = size_t(echo.echoFrom * rate), echoCount = size_t(echo.echoSeconds * rate);
                const double echoLevel = rmsLevel(before, echoFrom, echoCount);
                EXPECT_LT(rmsLevel(before, size_t(0.1 * rate), size_t(0.1 * rate)), 0.01 * echoLevel)
                    << "the dry note is heard with Mix all the way up";
                EXPECT_GT(echoLevel, 0.1 * rmsLevel(dryNote, noteFrom, noteCount)) << "the echo sounds";
                const std::vector<double> dry = bandLevels(dryNote, noteFrom, noteCount, rate, kBandEdges);
                const std::vector<double> wetBefore = bandLevels(before, echoFrom, echoCount, rate, kBandEdges);
                const std::vector<double> wetAfter = bandLevels(after, echoFrom, echoCount, rate, kBandEdges);
                std::vector<double> gains;
                for (size_t b = 0; b < dry.size(); ++b)
                {
                    gains.push_back(wetBefore[b] - dry[b]);
                    EXPECT_NEAR(wetAfter[b], wetBefore[b], 0.3) << "band " << b << " after the restore";
                }
                if (reference.empty()) reference = gains;
                // The top octave lies close to the Nyquist frequency at 44.1 kHz, where a filter made at that
                // rate departs from the same filter at a higher one by up to 2 dB. In the octave below it the drum
                // echo's level moves by a few tenths of a dB with where the note falls in the unit's own time.
                for (size_t b = 0; b < gains.size(); ++b)
                    EXPECT_NEAR(gains[b], reference[b], b + 1 < gains.size() ? (b + 2 < gains.size() ? 1.5 : 2.0) : 2.5)
                        << "band " << b << " against 44.1 kHz";
            }
        }
}
