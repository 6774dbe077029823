// A sampled layer heard through the plug-in: parts whose layer A plays a multisample of a sine library
// that this program installs in the plug-in's soundsource folder sound at the key's pitch, transposed
// from the sample's root key, and at a level that follows velocity, from the instance that loaded the
// multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/index/ThinningRule.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

// Roots away from 440 Hz and key 69, so that the pitch can only come from the sample and its root key.
const SineLibrary kLow{"ListenSinesLow", 441.0, 69};
const SineLibrary kHigh{"ListenSinesHigh", 661.5, 57};

constexpr const char* kSuite = "ListenSampledLayer";

[[maybe_unused]] ::testing::Environment* const kSineLibraries =
    installSineLibrariesFor(kSuite, {kLow, kHigh});

/** A case: the library of its part, the velocity sensitivities, and the notes (key, velocity) played in turn. */
struct SampledRow
{
    const SineLibrary* library;
    float partSensitivity, layerSensitivity;
    std::vector<std::pair<int, int>> notes;
};

/** Each note sounds for 0.25 s, one every 0.3 s; the measures take 0.2 s from 0.03 s into the note. */
constexpr double kNoteLength = 0.25, kNoteStep = 0.3, kMeasureFrom = 0.03, kMeasureLength = 0.2;

const SampledRow kRows[] = {
    {&kLow, 0.75f, 0.25f, {{69, 100}, {81, 100}, {64, 100}, {76, 100}}},
    {&kHigh, 0.75f, 0.25f, {{57, 100}, {69, 100}, {50, 100}, {64, 100}}},
    // Sensitivity 1 (the part's 1.0 plus the layer's 0.5, less 0.5): the gain at velocity v is (v / 127)^2.
    {&kLow, 1.0f, 0.5f, {{69, 127}, {69, 100}, {69, 64}, {69, 32}}},
    {&kHigh, 1.0f, 0.5f, {{60, 127}, {60, 90}, {60, 45}, {60, 20}}},
    // Sensitivity 0: every velocity plays at the same level.
    {&kLow, 0.0f, 0.0f, {{69, 127}, {69, 64}, {69, 20}}},
};

std::vector<ListenCase> sampledCases()
{
    std::vector<ListenCase> cases;
    for (const SampledRow& row : kRows)
    {
        ListenCase c{[row](KestrinEngine& part)
                     {
                         makeSampledLayer(part, *row.library);
                         part.setParameter(2495, row.partSensitivity);             // "Vel Sens"
                         part.setParameter(kLayerBase + 179, row.layerSensitivity); // amplitude "VelSens"
                     },
                     {}};
        for (size_t n = 0; n < row.notes.size(); ++n)
            c.notes.push_back({framesAt(double(n) * kNoteStep), framesAt(kNoteLength), row.notes[n].first,
                               float(row.notes[n].second) / 127.0f, 0});
        cases.push_back(c);
    }
    return cases;
}

/** Waits until every case's part plays its soundsource. */
::testing::AssertionResult waitUntilLoaded(Vst3HostPlugin& plugin)
{
    std::vector<const SineLibrary*> channels;
    for (const SampledRow& row : kRows)
        channels.push_back(row.library);
    return waitUntilSampledLayersPlay(plugin, channels);
}

/** The cases, heard once for the tests of this file; every instance waits for its soundsources first. */
SharedListening sampled(sampledCases, framesAt(4 * kNoteStep), waitUntilLoaded);

/** The measured window of note n of a case. */
size_t noteFrom(size_t n) { return framesOf(double(n) * kNoteStep + kMeasureFrom); }

} // namespace

TEST(ListenSampledLayer, EachKeyPlaysTheSampleTransposedFromItsRootKey)
{
    // A sample of f Hz recorded at root key r sounds at f x 2^((key - r) / 12) on key, whatever the
    // output rate (the samples are at 44.1 kHz, the instance runs at 48 kHz).
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(sampled.hear(heard));
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const SampledRow& row = kRows[i];
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(std::string(row.library->name) + ", " + h.name);
            for (size_t n = 0; n < row.notes.size(); ++n)
            {
                const double expected = sinefixture::transposed(row.library->hz, row.library->rootKey, row.notes[n].first);
                EXPECT_NEAR(dominantFrequency(h.audio.left, noteFrom(n), framesOf(kMeasureLength)), expected,
                            expected * 0.002)
                    << "key " << row.notes[n].first << " velocity " << row.notes[n].second;
            }
        }
        // Every note starts at the beginning of its sample: the restored instance plays the same samples.
        EXPECT_LT(largestDifference((*heard)[i].before.left, (*heard)[i].after.left), 1e-6) << "case " << i;
    }
}

TEST(ListenSampledLayer, TheLevelFollowsVelocityAsItsSensitivityAsks)
{
    // The gain at velocity v is (v / 127)^2 x s + 1 - s against velocity 127, with the sensitivity s =
    // the layer's "VelSens" + the part's "Vel Sens" - 0.5, limited to 0..1.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(sampled.hear(heard));
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const SampledRow& row = kRows[i];
        if (row.notes.front().second != 127) continue; // a pitch case
        const double s = std::clamp(row.partSensitivity + row.layerSensitivity - 0.5, 0.0, 1.0);
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(std::string(row.library->name) + ", sensitivity " + std::to_string(s) + ", " + h.name);
            const double full = rmsLevel(h.audio.left, noteFrom(0), framesOf(kMeasureLength));
            ASSERT_GT(full, 0.01) << "silent at velocity 127";
            for (size_t n = 1; n < row.notes.size(); ++n)
            {
                const double v = row.notes[n].second / 127.0;
                const double level = rmsLevel(h.audio.left, noteFrom(n), framesOf(kMeasureLength));
                EXPECT_NEAR(toDecibels(level / full), toDecibels(v * v * s + 1.0 - s), 0.2)
                    << "velocity " << row.notes[n].second << " against 127";
            }
        }
    }
}
