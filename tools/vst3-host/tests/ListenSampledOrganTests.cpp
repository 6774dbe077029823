// A sampled layer played as a drawbar organ through the plug-in: each drawbar sounds the tone wheel of
// its footage, built from the layer's multisample, from the instance that loaded the multi and again
// after a state round trip.

#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/PartParamLayout.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace
{

const SineLibrary kSine{"ListenSinesOrgan", 441.0, 69};
constexpr const char* kSuite = "ListenSampledOrgan";
[[maybe_unused]] ::testing::Environment* const kSineLibraries = installSineLibrariesFor(kSuite, {kSine});

/** A case: one drawbar pulled out fully, and the keys its wheel lies above or below the note. */
struct OrganRow
{
    const char* footage;
    int drawbar;
    int wheelOffset;
};

const OrganRow kRows[] = {
    {"16'", 0, -12},
    {"5 1/3'", 1, 7},
    {"8'", 2, 0},
    {"4'", 3, 12},
};

constexpr int kKey = 69;
constexpr double kNoteLength = 0.5, kMeasureFrom = 0.1, kMeasureLength = 0.3;

std::vector<ListenCase> organCases()
{
    std::vector<ListenCase> cases;
    for (const OrganRow& row : kRows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             makeSampledLayer(part, kSine);
                             part.setParameter(kLayerBase + 26, 1.0f);          // "Multiplier" on
                             part.setParameter(kLayerBase + 25, intToParam(3)); // as the organ
                             for (int k = 0; k < 9; ++k)                        // the drawbars
                                 part.setParameter(kLayerBase + 32 + k, k == row.drawbar ? 1.0f : 0.0f);
                             part.setParameter(kLayerBase + 32 + 10, 0.5f);
                             part.setParameter(kLayerBase + 32 + 11, 0.5f);
                         },
                         {{0, framesAt(kNoteLength), kKey, 1.0f, 0}}});
    return cases;
}

/** Waits until every case's organ sounds (at its own footage's pitch, so not the library's check). */
::testing::AssertionResult waitUntilLoaded(Vst3HostPlugin& plugin)
{
    for (int channel = 0; channel < int(std::size(kRows)); ++channel)
        for (int attempt = 0;; ++attempt)
        {
            const Vst3HostRenderResult probe =
                renderNotes(plugin, {{0, kListenBlock * 4, kKey, 1.0f, channel}}, kListenBlock * 8, kListenBlock);
            if (rmsLevel(probe.left, kListenBlock, kListenBlock * 2) > 0.003) break;
            if (attempt == 2000) return ::testing::AssertionFailure() << "channel " << channel << " never played";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    return ::testing::AssertionSuccess();
}

SharedListening organ(organCases, framesAt(kNoteLength + 0.1), waitUntilLoaded);

} // namespace

TEST(ListenSampledOrgan, EachDrawbarSoundsTheWheelOfItsFootage)
{
    // The wheel of key k plays the multisample at k: the sample's own pitch transposed from its root.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(organ.hear(heard));
    const size_t from = framesOf(kMeasureFrom), count = framesOf(kMeasureLength);
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const OrganRow& row = kRows[i];
        const double expected = sinefixture::transposed(kSine.hz, kSine.rootKey, kKey + row.wheelOffset);
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(std::string(row.footage) + ", " + h.name);
            ASSERT_GT(rmsLevel(h.audio.left, from, count), 0.003) << "the organ is silent";
            EXPECT_NEAR(dominantFrequency(h.audio.left, from, count), expected, expected * 0.003);
        }
    }
}
