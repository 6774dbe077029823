// A sampled layer's unison heard through the plug-in: with the layer's detune unison on, a sampled sine
// spreads into detuned peaks at the pitches of the spread law, and its width control widens the stereo
// image, from the instance that loaded the multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"

#include <cmath>
#include <string>

namespace
{

const SineLibrary kSine{"ListenSinesUnison", 441.0, 69};
constexpr const char* kSuite = "ListenSampledUnison";
[[maybe_unused]] ::testing::Environment* const kSineLibraries = installSineLibrariesFor(kSuite, {kSine});

/** A case: the layer's unison (off, or on with all eight voices at kDetune) and its width. */
struct UnisonRow
{
    const char* name;
    bool on;
    float width;
};

constexpr float kDetune = 0.3f;
const UnisonRow kRows[] = {
    {"plain", false, 0.0f},
    {"detuned, centred", true, 0.0f},
    {"detuned, wide", true, 1.0f},
};

constexpr double kNoteLength = 0.7, kMeasureFrom = 0.1, kMeasureLength = 0.5;

std::vector<ListenCase> unisonCases()
{
    std::vector<ListenCase> cases;
    for (const UnisonRow& row : kRows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             makeSampledLayer(part, kSine);
                             if (!row.on) return;
                             part.setParameter(kLayerBase + 26, 1.0f);          // "Multiplier" on
                             part.setParameter(kLayerBase + 25, intToParam(0)); // as the detune unison
                             part.setParameter(kLayerBase + 95, 1.0f);          // "UniDepth": eight voices
                             part.setParameter(kLayerBase + 96, kDetune);       // "UniDetune"
                             part.setParameter(kLayerBase + 98, 0.0f);          // "UniDRange": narrow law
                             part.setParameter(kLayerBase + 97, row.width);     // "UniSpread"
                             part.setParameter(kLayerBase + 99, intToParam(2)); // "UniOctave": the note's
                         },
                         {{0, framesAt(kNoteLength), kSine.rootKey, 1.0f, 0}}});
    return cases;
}

::testing::AssertionResult waitUntilLoaded(Vst3HostPlugin& plugin)
{
    return waitUntilSampledLayersPlay(plugin, {&kSine, &kSine, &kSine});
}

SharedListening unison(unisonCases, framesAt(kNoteLength + 0.1), waitUntilLoaded);

} // namespace

TEST(ListenSampledUnison, DetuneSpreadsThePeaksAndWidthWidensTheImage)
{
    // Narrow law: spread base B = 0.4473 x detune + 0.005; the outer pair sits at 1 + 0.12246 B above
    // and 1 - 0.10910 B below the note, the other voices between them.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(unison.hear(heard));
    const size_t from = framesOf(kMeasureFrom), count = framesOf(kMeasureLength);
    const double B = 0.4473 * kDetune + 0.005;
    const double up = kSine.hz * (1.0 + 0.12246 * B), down = kSine.hz * (1.0 - 0.10910 * B);
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const UnisonRow& row = kRows[i];
        double measures[2][4] = {};
        int r = 0;
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(std::string(row.name) + ", " + h.name);
            // The pitches are measured in the sum of both channels: a wide unison pans them apart.
            std::vector<float> left(h.audio.left.size());
            for (size_t k = 0; k < left.size(); ++k)
                left[k] = h.audio.left[k] + h.audio.right[k];
            ASSERT_GT(rmsLevel(left, from, count), 0.01);
            const double atNote = bandEnergyShare(left, from, count, kSine.hz - 2.0, kSine.hz + 2.0);
            const double atUp = bandEnergyShare(left, from, count, up - 2.0, up + 2.0);
            const double atDown = bandEnergyShare(left, from, count, down - 2.0, down + 2.0);
            const double correlation = stereoCorrelation(h.audio, from, count);
            if (!row.on)
            {
                EXPECT_GT(atNote, 0.9);
                EXPECT_LT(atUp + atDown, 0.01);
            }
            else
            {
                // Nine tones of about equal level: the note keeps only its own share.
                EXPECT_LT(atNote, 0.4);
                EXPECT_GT(atUp, 0.04) << up << " Hz";
                EXPECT_GT(atDown, 0.04) << down << " Hz";
                EXPECT_LT(bandEnergyShare(left, from, count, up + 6.0, up + 60.0), 0.02);
            }
            if (row.width > 0.5f)
                EXPECT_LT(correlation, 0.8);
            else
                EXPECT_GT(correlation, 0.999);
            measures[r][0] = atNote, measures[r][1] = atUp, measures[r][2] = atDown,
            measures[r][3] = correlation;
            ++r;
        }
        for (int m = 0; m < 4; ++m)
            EXPECT_NEAR(measures[0][m], measures[1][m], 0.01) << row.name << " measure " << m;
        // Every voice starts at the sample's start with fixed offsets: the restored instance plays the same.
        EXPECT_LT(largestDifference((*heard)[i].before.left, (*heard)[i].after.left), 1e-5) << row.name;
    }
}
