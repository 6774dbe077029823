// A layer's amplitude envelope in groove mode, heard through the plug-in: the tone sounds on the steps of
// a loop from the groove library's "Groove Envelopes" category, at each step's slice level, and the
// same after a save and restore.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "content/groove/tests/ArchiveText.h"
#include "content/groove/tests/LoopTestFixtures.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/testing/SignalChecks.h"
#include "plugin/KestrinEngine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kSliceFrames = 4800;
constexpr int kTicksPerQuarter = 4608;
/** The audio level of slice k; step k of the loop plays slice k. */
constexpr float kSliceLevels[] = {0.8f, 0.4f, 0.6f, 0.2f};
constexpr int kSteps = 4;
/** The host's tempo when it gives none, and so the frames of a quarter note at it. */
constexpr int kQuarterFrames = 24000;
constexpr int kSpan = 240 * kListenBlock;
constexpr int kAmpEnvelope = kLayerBase + 166;

/**
    Writes loop 0 of the "Groove Envelopes" category into the plug-in's groove library: four slices of
    constant audio on the four quarters of a bar. Empty when the audio could not be written.
*/
std::string writeGrooveLibrary()
{
    sharedModule(); // points XDG_DATA_HOME at the program's own data folder
    const std::filesystem::path suite = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / kMakerFolderName /
                                        "HOARD" / KestrinEngine::kProductName / "Groove Library" / "Core Library" /
                                        "Groove Envelopes" / "Steps";
    const std::filesystem::path loopFolder = suite / "Levels";
    std::filesystem::create_directories(loopFolder);
    std::vector<float> samples;
    for (float level : kSliceLevels)
        samples.insert(samples.end(), kSliceFrames, level);
    samples.insert(samples.end(), 16, 0.0f);
    // A suite finds a loop's audio as the file "audio" in the loop's folder.
    const std::filesystem::path audio = loopFolder / "audio";
    writeWav(audio, samples, static_cast<int>(kListenRate));
    if (!std::filesystem::exists(audio)) return {};

    AudioClip clip(XjString(audio.c_str()), XjString("Levels"));
    Loop loop;
    loop.clip = &clip;
    loop.name = XjString("Levels");
    loop.stop = kSteps * kSliceFrames;
    int begins[kSteps + 1], ends[kSteps], slices[kSteps];
    for (int k = 0; k < kSteps; ++k)
    {
        LoopSlice slice;
        slice.begin = k * kSliceFrames;
        slice.end = (k + 1) * kSliceFrames;
        loop.slices.push_back(slice);
        begins[k] = k * kTicksPerQuarter;
        ends[k] = (k + 1) * kTicksPerQuarter;
        slices[k] = k;
    }
    begins[kSteps] = kSteps * kTicksPerQuarter;
    loop.sequence = SliceSequence::fromArrays(begins, ends, slices, kSteps, kTicksPerQuarter, 120.0f, 4, 4);
    const std::string text = writeElementText("LOOP", [&](ArchiveElement& e) { loop.write(e, -1, true); });
    std::ofstream(suite / "data.xml") << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
                                      << "<LOOPSUITE  NAME=\"Steps\" >\n" << text << "</LOOPSUITE>\n";
    return suite.string();
}

/** Layer A's sine with its amplitude envelope in the given mode (2 groove) on loop 0, synced to the host. */
ListenCase sineCase(int mode)
{
    ListenCase c;
    c.setup = [mode](KestrinEngine& part)
    {
        makeListeningSine(part);
        part.setParameter(kAmpEnvelope + 11, 1.0f); // "Sync"
        part.setParameter(kAmpEnvelope + 4, intToParam(mode));
        part.setParameter(kAmpEnvelope + 6, intToParam(0));
    };
    c.notes = {{0, kSteps * kQuarterFrames + kSliceFrames, 69, 0.8f, 0}};
    return c;
}

} // namespace

TEST(ListenLayerGroove, AmplitudeEnvelopeInGrooveModeShapesTheLevelOnTheLoopsSteps)
{
    const std::string suite = writeGrooveLibrary();
    ASSERT_FALSE(suite.empty()) << "the loop's audio could not be written";
    // Case 0 follows the loop; case 1 plays the envelope's points, which hold the full level.
    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore({sineCase(2), sineCase(0)}, kSpan, heard));
    for (int i = 0; i < 2; ++i)
    {
        const HeardRender groove = bothRenders(heard[0])[static_cast<size_t>(i)];
        const HeardRender points = bothRenders(heard[1])[static_cast<size_t>(i)];
        SCOPED_TRACE(groove.name);
        const double full = peakNear(points.audio.left, kQuarterFrames / 2, 240);
        ASSERT_GT(full, 0.05) << "the points' case is silent";
        const std::vector<float>& audio = groove.audio.left;
        for (int k = 0; k < kSteps; ++k)
        {
            SCOPED_TRACE("step " + std::to_string(k));
            const int f = k * kQuarterFrames;
            // The tone starts on the step's frame, holds the slice's level and stops at the slice's end.
            // (The first step starts with the note, whose own start ramps in.)
            if (k > 0)
            {
                EXPECT_NEAR(firstFrameAbove(audio, f - kQuarterFrames / 2, 0.03 * full), f, 3);
            }
            EXPECT_NEAR(peakNear(audio, f + kSliceFrames / 2, 240) / full, kSliceLevels[k], 0.02);
            EXPECT_LT(peakNear(audio, f + kSliceFrames + 1000, 240), 0.01 * full);
        }
    }
    EXPECT_LT(largestDifference(heard[0].before.left, heard[0].after.left), 1e-6) << "the restored instance plays otherwise";
    std::filesystem::remove_all(suite);
}
