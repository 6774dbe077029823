// Delvin Echo's "Duck" heard through the plug-in: its echoes are pulled down while the dry note plays
// and come back once it stops, before and after a save and restore of the state.

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include <vector>

namespace
{
constexpr int kDelvinEchoType = 90;
constexpr int kEchoMix = 0, kEchoDuck = 13;
constexpr double kHeldSeconds = 1.5, kHeardSeconds = 3.0;

/** Part 1 plays the sine patch into a Delvin Echo at its defaults, "Mix" all the way up (only the
    echoes are heard) and "Duck" at duck. */
MultiSetup duckingEcho(float duck)
{
    return [duck](KestrinMasterEngine& master) {
        auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
        makeSinePatch(part);
        part.setParameter(kPartRackBase, intToParam(kDelvinEchoType));
        part.setParameter(kPartRackBase + 1, 1.0f);
        for (int k = 0; k < getEffectParamCount(kDelvinEchoType); ++k)
            part.setParameter(kPartRackBase + 2 + k, getEffectParamDefault(kDelvinEchoType, k));
        part.setParameter(kPartRackBase + 2 + kEchoMix, 1.0f);
        part.setParameter(kPartRackBase + 2 + kEchoDuck, duck);
    };
}

/** Holds key 57 on the first part for kHeldSeconds; answers kHeardSeconds of the mono mix. */
std::vector<float> playHeldNote(Vst3HostPlugin& plugin)
{
    return playFirstPartNote(plugin, kListenRate, 57, kHeldSeconds, kHeardSeconds);
}

/** The echoes' level (dB) while the note is held and once it has stopped. */
struct EchoLevels
{
    double whilePlaying, afterwards;
};

EchoLevels echoLevels(const std::vector<float>& heard)
{
    return {toDecibels(rmsLevel(heard, framesOf(1.0), framesOf(0.4))),
            toDecibels(rmsLevel(heard, framesOf(kHeldSeconds + 0.5), framesOf(0.4)))};
}
} // namespace

TEST_F(ListeningPair, DelvinEchoDucksItsEchoesWhileTheDryNotePlaysAndReleasesAfterARestore)
{
    // Without ducking: the reference levels of the echoes while the note plays and after it.
    ASSERT_TRUE(loadMulti(played, duckingEcho(0.0f)));
    const EchoLevels open = echoLevels(playHeldNote(played));
    ASSERT_GT(open.whilePlaying, -60.0) << "the echoes sound";
    ASSERT_GT(open.afterwards, -60.0) << "the echoes ring on";

    // At its default and at full "Duck", the echoes lose more while the dry note plays than after it.
    for (float duck : {0.5f, 1.0f})
    {
        SCOPED_TRACE(duck);
        ASSERT_TRUE(loadMulti(played, duckingEcho(duck)));
        const EchoLevels before = echoLevels(playHeldNote(played));
        ASSERT_TRUE(restoreInto(played, restored));
        const EchoLevels after = echoLevels(playHeldNote(restored));
        for (const EchoLevels& ducked : {before, after})
        {
            const double duckedWhilePlaying = ducked.whilePlaying - open.whilePlaying;
            const double duckedAfterwards = ducked.afterwards - open.afterwards;
            EXPECT_LT(duckedWhilePlaying, -4.0) << "the echoes are pulled down while the note plays";
            EXPECT_LT(duckedWhilePlaying, duckedAfterwards - 4.0)
                << "while playing " << duckedWhilePlaying << " dB, afterwards " << duckedAfterwards << " dB";
        }
        EXPECT_NEAR(after.whilePlaying, before.whilePlaying, 0.5);
        EXPECT_NEAR(after.afterwards, before.afterwards, 0.5);
    }
}
