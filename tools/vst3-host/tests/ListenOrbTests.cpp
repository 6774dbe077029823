// The orb heard through the plug-in: a part whose orb is on, set to each corner of its scene, moves
// layer A's pan and filter cutoff as the orb's table gives; heard from the instance that loaded the
// multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/SynthEngine.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double kHeld = 0.45, kSpan = 0.55, kFrom = 0.15, kLength = 0.25;
constexpr int kKey = 48;
/** Table 1, no variation and no effects: the pan (1.0, 0, 0.4, 0.2) and the cutoff (0.7, 0.25, 0.02, 0.5). */
constexpr int kSeed = 1 << 10;

/**
    Layer A's saw (noise) through its low-pass, stored at the orb's corner 0 filter (cutoff 0.7, resonance
    0.1, variant 0.9) and centred, with the orb on at the corner.
*/
ListenCase orbCase(int corner, bool noise)
{
    return {[corner, noise](KestrinEngine& part)
            {
                if (noise)
                    makeListeningNoise(part);
                else
                    makeListeningSaw(part);
                setLayerFilter(part, 23, 0.7f, 0.1f);
                part.setParameter(kLayerBase + 311, 0.9f);
                part.setParameter(kLayerBase + 11, 0.5f);
                part.setParameter(SynthEngine::kOrbDiceId, intToParam(kSeed));
                part.setParameter(SynthEngine::kOrbDepthId, 1.0f);
                part.setParameter(SynthEngine::kOrbRadiusId, 1.0f);
                part.setParameter(SynthEngine::kOrbAngleId, 0.25f * static_cast<float>(corner));
                part.setParameter(SynthEngine::kOrbSwitchId, 1.0f);
            },
            {{0, framesAt(kHeld), kKey, 0.8f, 0}}};
}

/** The saw at the four corners (cases 0..3), then the noise (cases 4..7). */
SharedListening corners(
    []
    {
        std::vector<ListenCase> cases;
        for (bool noise : {false, true})
            for (int corner = 0; corner < 4; ++corner)
                cases.push_back(orbCase(corner, noise));
        return cases;
    },
    framesAt(kSpan));
} // namespace

TEST(ListenOrb, CornersMoveThePanAndTheCutoffAsTheTableSays)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(corners.hear(heard));
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "loaded" : "restored");
        auto audioOf = [&](int i) -> const Vst3HostRenderResult&
        { return pass == 0 ? (*heard)[static_cast<size_t>(i)].before : (*heard)[static_cast<size_t>(i)].after; };
        double balance[4];
        double centroid[4];
        for (int corner = 0; corner < 4; ++corner)
        {
            balance[corner] = stereoBalance(audioOf(corner), framesOf(kFrom), framesOf(kLength));
            // The noise's centroid of both channels together, so that the pan does not move it.
            const Vst3HostRenderResult& noise = audioOf(4 + corner);
            std::vector<float> both(std::min(noise.left.size(), noise.right.size()));
            for (size_t k = 0; k < both.size(); ++k)
                both[k] = noise.left[k] + noise.right[k];
            centroid[corner] = spectralCentroid(both, framesOf(kFrom), framesOf(kLength));
        }
        // The corners' pans (1.0, 0, 0.4, 0.2): hard right, hard left, and two left of the middle in order.
        EXPECT_GT(balance[0], 0.9);
        EXPECT_LT(balance[1], -0.9);
        EXPECT_LT(balance[3], balance[2]);
        EXPECT_LT(balance[2], 0.0);
        EXPECT_GT(balance[3], balance[1]);
        // The corners' cutoffs (0.7, 0.25, 0.02, 0.5): the noise's centroid follows them, each a few
        // times apart (the cutoff knob's frequency grows with its cube).
        EXPECT_LT(centroid[2], centroid[1]);
        EXPECT_LT(centroid[1], centroid[3]);
        EXPECT_LT(centroid[3], centroid[0]);
        EXPECT_GT(centroid[0], 2.0 * centroid[3]);
        EXPECT_GT(centroid[3], 4.0 * centroid[1]);
    }
}
