// A tempo-synced LFO heard through the plug-in: its swing of a held note's level keeps time with the
// host's tempo when the tempo changes mid-play, before and after a save and restore of the state.

#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/RichPatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include <cmath>
#include <vector>

namespace
{
/** The LFO rate value of sync index 13 ("1/16": a quarter of a beat per cycle). */
constexpr float kSixteenthRate = 14.5f / 27.0f;
constexpr double kBeatsPerCycle = 0.25;
constexpr double kSegmentSeconds = 2.5;
constexpr size_t kLevelWindow = 480; // 100 measures per second

/** Part 1 plays a sine whose level LFO 1, synced to sixteenths, swings fully. */
void makeSyncedWobble(KestrinEngine& part)
{
    makeSinePatch(part);
    noPerVoiceLfo(part);
    setupLfo(part, 0, 1.0);
    part.setParameter(lfoBase(0) + 10, intToParam(1)); // synced to the tempo
    part.setParameter(lfoBase(0) + 3, kSixteenthRate);
    routeModulation(part, 0, "LFO1", layerParam(0, 22), 1.0f);
    part.applyDeferredParameters();
}

/**
    Holds key 69 on a playing transport: kSegmentSeconds at each tempo in turn, the song position moving
    on with the tempo. Answers the mono mix.
*/
std::vector<float> playThroughTempoChanges(Vst3HostPlugin& plugin, const std::vector<double>& tempos)
{
    settleAfterLoad(plugin);
    Steinberg::Vst::ProcessContext context = playingTransport(tempos.front(), 4);
    plugin.getEvents().addNoteOn(0, 0, 69, 0.8f);
    Vst3HostRenderResult all;
    for (double tempo : tempos)
    {
        // The host moves its transport on by itself within a segment; each segment starts where the last
        // one ended, at its own tempo.
        context.tempo = tempo;
        plugin.setProcessContext(&context);
        const size_t end = all.left.size() + framesOf(kSegmentSeconds);
        while (all.left.size() < end)
        {
            if (plugin.process(kListenBlock) != Steinberg::kResultOk) break;
            all.left.insert(all.left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
            all.right.insert(all.right.end(), plugin.getOutput(0, 1), plugin.getOutput(0, 1) + kListenBlock);
            context.projectTimeSamples += kListenBlock;
            context.projectTimeMusic += kListenBlock / kListenRate * tempo / 60.0;
        }
    }
    plugin.getEvents().addNoteOff(0, 0, 69);
    plugin.process(kListenBlock);
    plugin.setProcessContext(nullptr);
    return monoMix(all);
}

/** The rate of the level's swing in segment s, past the first 0.3 s of it. */
double swingRate(const std::vector<float>& mono, size_t s)
{
    const size_t from = s * framesOf(kSegmentSeconds) + framesOf(0.3);
    const std::vector<float> part(mono.begin() + long(std::min(from, mono.size())),
                                  mono.begin() + long(std::min((s + 1) * framesOf(kSegmentSeconds), mono.size())));
    return oscillationRate(levelCurve(part, kLevelWindow), kListenRate / double(kLevelWindow));
}
} // namespace

TEST_F(ListeningPair, ATempoSyncedLfoKeepsTimeWithTheHostsTempoMidPlayAndAfterARestore)
{
    // At the time scale the patch has (its "Normal", as a patch read without one gets), and at "Half".
    for (int step : {-1, 2})
    {
        SCOPED_TRACE(step < 0 ? "the patch's time scale" : "time scale Half");
        float timeScale = 0.0f;
        ASSERT_TRUE(loadMulti(played, [&](KestrinMasterEngine& master)
        {
            auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
            makeSyncedWobble(part);
            if (step >= 0) part.setParameter(PartQueries::kTimeScaleId, intToParam(step));
            timeScale = SynthEngine::timeScaleFactor(paramToInt(part.getParameter(PartQueries::kTimeScaleId)));
        }));
        const std::vector<double> tempos = {120.0, 180.0, 96.0};
        const std::vector<float> before = playThroughTempoChanges(played, tempos);
        ASSERT_TRUE(restoreInto(played, restored));
        const std::vector<float> after = playThroughTempoChanges(restored, tempos);

        for (const auto& [heard, when] : {std::pair{&before, "before"}, std::pair{&after, "after a restore"}})
        {
            SCOPED_TRACE(when);
            ASSERT_GT(rmsLevel(*heard, 0, heard->size()), 0.01) << "silent";
            for (size_t s = 0; s < tempos.size(); ++s)
            {
                const double expected = tempos[s] * timeScale / 60.0 / kBeatsPerCycle;
                EXPECT_NEAR(swingRate(*heard, s), expected, 0.04 * expected) << "at " << tempos[s] << " BPM";
            }
        }
    }
}
