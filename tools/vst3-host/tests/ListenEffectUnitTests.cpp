// Every built effect unit heard through the plug-in: in a part's rack (each unit on its own part, part 1
// left dry as the reference) and in the master rack, before and after a save and restore of the state.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr int kNoteFrames = 9 * kListenBlock;
constexpr int kSlotFrames = 48 * kListenBlock;

/** Puts a unit of type into a slot whose type parameter is first, switched on, at the type's defaults. */
template <typename Engine>
void placeUnit(Engine& engine, int first, int type)
{
    engine.setParameter(first, intToParam(type));
    engine.setParameter(first + 1, 1.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        engine.setParameter(first + 2 + k, getEffectParamDefault(type, k));
}

/** RMS of the difference of two renders over the RMS of the second, in dB. */
double differenceDb(const Vst3HostRenderResult& a, const Vst3HostRenderResult& b)
{
    double diff = 0.0, ref = 0.0;
    for (size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
    {
        diff += std::pow(a.left[i] - b.left[i], 2.0) + std::pow(a.right[i] - b.right[i], 2.0);
        ref += std::pow(b.left[i], 2.0) + std::pow(b.right[i], 2.0);
    }
    return 10.0 * std::log10((diff + 1e-30) / (ref + 1e-30));
}

/**
    How much a unit of type at its defaults changes the dry render when run on it directly (dB, as
    differenceDb): some units (flat EQs, an open gate) pass a plain tone at their defaults, and no rack
    can make them heard.
*/
double aloneDifferenceDb(int type, const Vst3HostRenderResult& dry)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    if (unit == nullptr) return -400.0;
    unit->setSampleRate(float(kListenRate));
    for (int k = 0; k < getEffectParamCount(type); ++k)
        unit->setParameter(k, getEffectParamDefault(type, k));
    unit->reset();
    StereoSignal signal(dry.left.size());
    signal.left = dry.left;
    signal.right = dry.right;
    runUnit(*unit, signal);
    Vst3HostRenderResult wet;
    wet.left = signal.left;
    wet.right = signal.right;
    return differenceDb(wet, dry);
}

/**
    Whether two renders sound alike: their level curves (50 ms windows, where either is above -60 dB)
    within 1 dB and their spectral centroids within 3 %, on both channels.
*/
::testing::AssertionResult soundAlike(const Vst3HostRenderResult& a, const Vst3HostRenderResult& b)
{
    const size_t window = framesOf(0.05);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& x = c == 0 ? a.left : a.right;
        const std::vector<float>& y = c == 0 ? b.left : b.right;
        const std::vector<double> levelsX = levelCurve(x, window), levelsY = levelCurve(y, window);
        for (size_t w = 0; w < std::min(levelsX.size(), levelsY.size()); ++w)
        {
            const double dbX = toDecibels(levelsX[w]), dbY = toDecibels(levelsY[w]);
            if (std::max(dbX, dbY) > -60.0 && std::fabs(dbX - dbY) > 1.0)
                return ::testing::AssertionFailure() << "channel " << c << " window " << w << ": " << dbX << " vs "
                                                     << dbY << " dB";
        }
        const double centroidX = spectralCentroid(x, 0, x.size()), centroidY = spectralCentroid(y, 0, y.size());
        if (std::fabs(centroidX - centroidY) > 0.03 * std::max(centroidX, centroidY))
            return ::testing::AssertionFailure() << "channel " << c << " centroid " << centroidX << " vs " << centroidY;
    }
    return ::testing::AssertionSuccess();
}

bool finite(const Vst3HostRenderResult& audio)
{
    for (size_t i = 0; i < audio.left.size(); ++i)
        if (!std::isfinite(audio.left[i]) || !std::isfinite(audio.right[i])) return false;
    return true;
}
} // namespace

TEST_F(ListeningPair, EveryBuiltUnitIsHeardInAPartRackAndAfterARestore)
{
    const std::vector<int> types = builtEffectTypes();
    if (types.empty()) GTEST_SKIP() << "no effect unit class is built";
    for (size_t first = 0; first < types.size(); first += 7)
    {
        const std::vector<int> batch(types.begin() + long(first), types.begin() + long(std::min(first + 7, types.size())));
        std::vector<ListenSlot> slots;
        for (size_t p = 0; p <= batch.size(); ++p)
            slots.push_back({int(p), 69, 0.8f, {}});
        BeforeAfter heard;
        ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
        {
            for (size_t p = 0; p <= batch.size(); ++p)
            {
                auto& part = *static_cast<KestrinEngine*>(master.getPart(int(p)));
                makeSinePatch(part);
                if (p > 0) placeUnit(part, kPartRackBase, batch[p - 1]);
            }
        }, slots, kNoteFrames, kSlotFrames, heard));
        ASSERT_GT(heard.before[0].peak(), 0.05f) << "the dry part plays";
        for (size_t p = 1; p <= batch.size(); ++p)
        {
            SCOPED_TRACE(getEffectTypeDisplayName(batch[p - 1]));
            EXPECT_TRUE(finite(heard.before[p]));
            EXPECT_GT(differenceDb(heard.before[p], heard.before[0]), -40.0) << "sounds like the dry part";
            // Voices and units start from the same state in both instances: the same samples.
            EXPECT_LT(largestDifference(heard.before[p], heard.after[p]), 1e-5);
        }
    }
}

TEST_F(ListeningPair, EveryBuiltUnitIsHeardInTheMasterRackAndAfterARestore)
{
    const std::vector<int> types = builtEffectTypes();
    if (types.empty()) GTEST_SKIP() << "no effect unit class is built";
    const std::vector<ListenSlot> slots = {{0, 69, 0.8f, {}}};
    BeforeAfter dry;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
    { makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0))); }, slots, kNoteFrames, kSlotFrames, dry));
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        BeforeAfter heard;
        ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
        {
            makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
            placeUnit(master, ZuzavUvivurEngine::kMasterRackId, type);
        }, slots, kNoteFrames, kSlotFrames, heard));
        EXPECT_TRUE(finite(heard.before[0]));
        // Heard in the master rack whenever the unit alone clearly colours the same tone.
        if (aloneDifferenceDb(type, dry.before[0]) > -30.0)
        {
            EXPECT_GT(differenceDb(heard.before[0], dry.before[0]), -40.0) << "sounds like the dry multi";
        }
        // The part-rack test above holds every unit to the same samples after a restore; here, after a
        // restore while the instance had been playing, the master rack sounds alike.
        EXPECT_TRUE(soundAlike(heard.before[0], heard.after[0]));
    }
}
