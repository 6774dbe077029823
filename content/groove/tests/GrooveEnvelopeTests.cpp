#include "LoopTestFixtures.h"
#include "ArchiveText.h"
#include "content/groove/AudioClip.h"
#include "content/groove/GrooveEnvelopeGroove.h"
#include "content/groove/SampleProject.h"
#include "engine/modulation/MultiModeEnvelope.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kQuarter = 4608;
constexpr int kSlice = 4800;
constexpr float kLevel = 0.8f;

/**
    A project whose "Groove Envelopes" category has one suite with one loop: two
    slices of constant audio, each falling away over its second half, played on every
    quarter of a one-bar pattern.
*/
class GrooveEnvelopeTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        const std::string suite = folder + "/Project/Core Library/Groove Envelopes/Shapes";
        std::filesystem::create_directories(suite + "/Pulse");
        // A short tail after the last slice, so that both slices lie wholly inside the clip.
        writeWav(suite + "/Pulse/audio", std::vector<float>(2 * kSlice + 16, kLevel), kRate);

        AudioClip clip(XjString((suite + "/Pulse/audio").c_str()), XjString("Pulse"));
        Loop loop;
        loop.clip = &clip;
        loop.name = XjString("Pulse");
        loop.stop = 2 * kSlice;
        for (int s = 0; s < 2; ++s)
        {
            LoopSlice slice;
            slice.begin = s * kSlice;
            slice.end = (s + 1) * kSlice;
            slice.decay = 0.5f; // the slice falls to silence over its second half
            loop.slices.push_back(slice);
        }
        const int begins[] = {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter};
        const int ends[] = {kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter}, slices[] = {0, 1, 0, 1};
        loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 4, kQuarter, 120.0f, 4, 4);
        const std::string text = writeElementText("LOOP", [&](ArchiveElement& e) { loop.write(e, -1, true); });
        std::ofstream(suite + "/data.xml") << "<?xml version=\"1.0\" standalone=\"no\"?>\n<LOOPSUITE  NAME=\"Shapes\" >\n"
                                           << text << "</LOOPSUITE>\n";
        project = std::make_unique<SampleProject>((folder + "/Project").c_str());
    }

    static int frameOfTick(int tick, float bpm)
    {
        return static_cast<int>(std::lround(tick * 60.0 * kRate / (bpm * kQuarter)));
    }

    std::unique_ptr<SampleProject> project;
};

MultiModeEnvelopeInitializer grooveList(GrooveLoop* groove)
{
    MultiModeEnvelopeInitializer list(8);
    list.mode = 2;
    list.groove = groove;
    return list;
}
} // namespace

TEST_F(GrooveEnvelopeTest, FollowsItsLoopsSliceEnvelopeInTimeWithTheTempo)
{
    Loop* loop = GrooveEnvelopeGroove::findLoop(*project, 0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(GrooveEnvelopeGroove::findLoop(*project, 1), nullptr);
    GrooveEnvelopeGroove groove(*loop);
    groove.prepare(2);

    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        MultiModeEnvelope envelope;
        const MultiModeEnvelopeInitializer list = grooveList(&groove);
        const int before = groove.getSpareCount();
        envelope.start(list, 0, 0, bpm, kRate, 0.0f, 0, 0, bpm);
        EXPECT_EQ(groove.getSpareCount(), before - 1);

        // The voice's amplitude path renders blocks; the filter and modulation paths tick.
        const int frames = frameOfTick(5 * kQuarter, bpm) + kSlice;
        std::vector<float> levels(static_cast<size_t>(frames));
        int done[Stage8Envelope::kBlockSize];
        int event = 0;
        for (int at = 0; at + Stage8Envelope::kBlockSize <= frames; at += Stage8Envelope::kBlockSize)
            envelope.renderBlock(Stage8Envelope::kBlockSize, 0, levels.data() + at, done, event);

        // Each slice's envelope: held at the audio's level, then falling from its decay point to silence.
        EXPECT_NEAR(levels[1000], kLevel, 1e-3f);
        EXPECT_GT(levels[2600], levels[3400]);
        EXPECT_GT(levels[3400], levels[4200]);
        EXPECT_GT(levels[4200], 0.0f);
        EXPECT_EQ(levels[kSlice], 0.0f);
        // Every step starts the same shape on its own frame.
        for (int quarter = 1; quarter < 5; ++quarter)
        {
            SCOPED_TRACE(quarter);
            const int f = frameOfTick(quarter * kQuarter, bpm);
            EXPECT_EQ(levels[static_cast<size_t>(f - 1)], 0.0f);
            int differing = 0;
            for (int j = 0; j < kSlice && f + j < frames; ++j)
                differing += std::fabs(levels[static_cast<size_t>(f + j)] - levels[static_cast<size_t>(j)]) > 1e-4f;
            EXPECT_EQ(differing, 0);
        }
    }
    EXPECT_EQ(groove.getSpareCount(), 0);
}

TEST_F(GrooveEnvelopeTest, TicksFollowTheGrooveThroughTheDepthAndStartWithoutAllocating)
{
    Loop* loop = GrooveEnvelopeGroove::findLoop(*project, 0);
    ASSERT_NE(loop, nullptr);
    GrooveEnvelopeGroove groove(*loop);
    groove.prepare(1);
    const MultiModeEnvelopeInitializer list = grooveList(&groove);
    MultiModeEnvelope envelope;
    {
        AllocationCounter counter;
        envelope.start(list, 0, 0, 120.0f, kRate, 0.0f, 0, 0, 120.0f);
        EXPECT_EQ(counter.allocations(), 0);
    }
    ASSERT_EQ(envelope.mode, 2);
    envelope.setLevelScale(0.0f); // inverted: 1 - level
    float level = 0.0f;
    int active = 0, event = 0;
    std::vector<float> ticks;
    for (int k = 0; k < kSlice; ++k)
    {
        envelope.render(0, level, active, 1, event);
        ticks.push_back(level);
    }
    EXPECT_NEAR(ticks[1000], 1.0f - kLevel, 1e-3f);
    EXPECT_LT(ticks[1000], ticks[3400]);
    EXPECT_LT(ticks[3400], ticks[4200]);

    // Stretches of frames (the filter and modulation paths) advance the groove by exactly their length.
    groove.prepare(1);
    MultiModeEnvelope stretched;
    stretched.start(list, 0, 0, 120.0f, kRate, 0.0f, 0, 0, 120.0f);
    stretched.setLevelScale(0.0f);
    for (int k = 1; k * 100 <= kSlice; ++k)
    {
        stretched.render(0, level, active, 100, event);
        ASSERT_NEAR(level, ticks[static_cast<size_t>(k * 100 - 1)], 1e-5f) << k;
    }

    // Without a spare player the envelope plays its point list as before.
    MultiModeEnvelope other;
    other.start(list, 0, 0, 120.0f, kRate, 0.0f, 0, 0, 120.0f);
    EXPECT_EQ(other.envelope.loopPlayer, nullptr);
}

TEST_F(GrooveEnvelopeTest, PlayerSetsUpItsFullGroupAndReadsNoteStarts)
{
    Loop* loop = GrooveEnvelopeGroove::findLoop(*project, 0);
    ASSERT_NE(loop, nullptr);
    GrooveEnvelopeGroove groove(*loop);
    groove.prepare(2);
    for (bool reverse : {false, true})
    {
        SCOPED_TRACE(reverse);
        std::unique_ptr<GrooveLoopPlayer> owned(groove.createLoopPlayer());
        auto* player = dynamic_cast<GrooveEnvelopePlayer*>(owned.get());
        ASSERT_NE(player, nullptr);
        player->attach(&groove, kRate, reverse);
        ASSERT_TRUE(player->isPlaying());

        // One full group: slices reversed with the flag, flat amplitude template, level target 1 through mode 2 at 0.5.
        const EditGroupFull& group = player->getGroup();
        EXPECT_EQ(group.alwaysReverse, reverse ? 1.0f : 0.0f);
        EXPECT_EQ(group.ampEnvTemplate.getLength(0), EditGroup::envTime(0.0f));
        EXPECT_EQ(group.ampEnvTemplate.getLength(2), EditGroup::envTime(1.0f));
        EXPECT_FLOAT_EQ(group.modTargets[0].base, 1.0f);
        EXPECT_EQ(group.modalFilter.getMode(), 2);
        EXPECT_FLOAT_EQ(group.getFilterValue(), 0.5f);
        EXPECT_FLOAT_EQ(group.sampleRate, static_cast<float>(kRate));
        // Reversed, the pattern's slices 0, 1, 0, 1 come in mirrored order.
        EXPECT_EQ(player->getOscillator().getEntry(0)->sliceIndex, reverse ? 1 : 0);

        // A slice starts on the first frame of every quarter and on no other.
        std::vector<int> starts;
        for (int f = 0; f < frameOfTick(4 * kQuarter, 120.0f); ++f)
        {
            player->renderFrames(1, 120.0f, 0);
            if (player->noteStarted()) starts.push_back(f);
        }
        const std::vector<int> expected = {0, frameOfTick(kQuarter, 120.0f), frameOfTick(2 * kQuarter, 120.0f),
                                           frameOfTick(3 * kQuarter, 120.0f)};
        EXPECT_EQ(starts, expected);
    }
}
