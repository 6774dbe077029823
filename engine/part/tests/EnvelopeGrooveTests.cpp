// A modulation envelope in groove mode follows a loop of the project's "Groove Envelopes" category:
// the part finds and prepares the loop off the audio thread, and a note starts the envelope on it.

#include "engine/part/XjEngineCB.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"

#include "content/groove/AudioClip.h"
#include "content/groove/SampleProject.h"
#include "content/groove/tests/ArchiveText.h"
#include "content/groove/tests/LoopTestFixtures.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kQuarter = 4608;
constexpr int kSlice = 4800;
constexpr float kLevel = 0.8f;
constexpr int kBlock = 64;
constexpr int kEnv = kModEnvelope1Base;

class GrooveHost : public XjEngineCB
{
public:
    float tempo = 120.0f;
    float getTempo() override { return tempo; }
    void getTimeSignature(int& n, int& d) override { n = d = 4; }
    double getTransport(XjHostTransport& t, float) override
    {
        t.tempo = tempo;
        return 0.0;
    }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
};

/**
    A project whose "Groove Envelopes" category has one suite with one loop: a slice of
    constant audio that falls away over its second half, played on every quarter of a bar.
*/
class EnvelopeGroove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string name = "nimbra-envgroove-" + std::to_string(::getpid());
        folder = (std::filesystem::temp_directory_path() / name).string();
        const std::string suite = folder + "/Project/Core Library/Groove Envelopes/Shapes";
        std::filesystem::create_directories(suite + "/Pulse");
        writeWav(suite + "/Pulse/audio", std::vector<float>(kSlice + 16, kLevel), kRate);

        AudioClip clip(XjString((suite + "/Pulse/audio").c_str()), XjString("Pulse"));
        Loop loop;
        loop.clip = &clip;
        loop.name = XjString("Pulse");
        loop.stop = kSlice;
        LoopSlice slice;
        slice.end = kSlice;
        slice.decay = 0.5f;
        loop.slices.push_back(slice);
        const int begins[] = {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter};
        const int ends[] = {kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter}, slices[] = {0, 0, 0, 0};
        loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 4, kQuarter, 120.0f, 4, 4);
        const std::string text = writeElementText("LOOP", [&](ArchiveElement& e) { loop.write(e, -1, true); });
        std::ofstream(suite + "/data.xml") << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
                                           << "<LOOPSUITE  NAME=\"Shapes\" >\n" << text << "</LOOPSUITE>\n";
        project = std::make_unique<SampleProject>((folder + "/Project").c_str());
    }
    void TearDown() override
    {
        part.reset();
        project.reset();
        std::filesystem::remove_all(folder);
    }

    /** A part whose first modulation envelope, routed to layer A's pitch, is in groove mode on loop index. */
    void makePart(int index, SampleProject* withProject)
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(static_cast<float>(kRate));
        part->setHostCallback(&host);
        setUpSineLayers(*part);
        part->applyDeferredParameters();
        part->change(2503, intToParam(999));
        part->change(2504, intToParam(999));
        part->route(0, "ModEnv1", kLayerBase + 6, 0.05f);
        part->change(kEnv + 7, 1.0f);  // depth: the envelope as it is
        part->change(kEnv + 11, 1.0f); // synced to the host's tempo
        part->change(kEnv + 4, intToParam(2));
        part->change(kEnv + 6, intToParam(index));
        part->setSampleProject(withProject);
    }

    /** Plays A4 and answers the envelope's level after every block, one entry a block. */
    std::vector<float> playLevels(int frames)
    {
        part->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
        XjAudioBufferStereoBundle bundle;
        std::vector<float> levels;
        const ModSource& source = part->getModSources().modEnvelopes[0];
        for (int at = 0; at < frames; at += kBlock)
        {
            renderPart(*part, bundle, kBlock);
            levels.push_back(source.value);
        }
        return levels;
    }

    static int frameOfTick(int tick, float bpm)
    {
        return static_cast<int>(std::lround(tick * 60.0 * kRate / (bpm * kQuarter)));
    }

    std::string folder;
    GrooveHost host;
    std::unique_ptr<SampleProject> project;
    std::unique_ptr<ModulationTestPart> part;
};
} // namespace

TEST_F(EnvelopeGroove, TheEnvelopeFollowsTheLoopsSlicesOnTheirStepFramesAtTwoTempos)
{
    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        host.tempo = bpm;
        makePart(0, project.get());
        ASSERT_NE(part->getEnvelopeGroove(0), nullptr);
        const std::vector<float> levels = playLevels(frameOfTick(4 * kQuarter, bpm) + kSlice);
        const auto at = [&](int frame) { return levels[static_cast<size_t>(frame / kBlock)]; };
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            SCOPED_TRACE(quarter);
            const int f = frameOfTick(quarter * kQuarter, bpm);
            // Held at the audio's level over the slice's first half, falling over its second, silent after.
            EXPECT_NEAR(at(f + 1000), kLevel, 0.01f);
            EXPECT_GT(at(f + 2600), at(f + 4200));
            EXPECT_NEAR(at(f + kSlice + 2 * kBlock), 0.0f, 0.01f);
            if (quarter > 0)
            {
                EXPECT_NEAR(at(f - 2 * kBlock), 0.0f, 0.01f);
            }
        }
    }
}

TEST_F(EnvelopeGroove, WithoutTheLoopTheEnvelopePlaysItsPoints)
{
    // A missing category, an index past the suite and a part without a project find no loop.
    std::filesystem::remove_all(folder + "/Empty");
    std::filesystem::create_directories(folder + "/Empty");
    SampleProject empty((folder + "/Empty").c_str());
    const struct
    {
        int index;
        SampleProject* project;
    } cases[] = {{0, &empty}, {1, project.get()}, {0, nullptr}};
    const int frames = frameOfTick(2 * kQuarter, 120.0f);
    makePart(0, nullptr);
    part->change(kEnv + 4, intToParam(0));
    const std::vector<float> points = playLevels(frames);
    for (const auto& c : cases)
    {
        makePart(c.index, c.project);
        EXPECT_EQ(part->getEnvelopeGroove(c.index), nullptr);
        MultiModeEnvelopeInitializer list;
        part->buildEnvelope(list, kEnv, kEnv + 11, 120.0f, 1.0f, 0);
        EXPECT_EQ(list.groove, nullptr);
        // The same levels as the envelope out of groove mode.
        EXPECT_EQ(playLevels(frames), points);
    }
}

TEST_F(EnvelopeGroove, ANoteStartsTheGrooveEnvelopeWithoutAllocating)
{
    makePart(0, project.get());
    XjAudioBufferStereoBundle bundle;
    bundle.resizeAndClear(kBlock);
    renderPart(*part, bundle, kBlock); // the first pass sizes the part's buffers
    part->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
    AllocationCounter counter;
    for (int i = 0; i < 30; ++i)
        renderPart(*part, bundle, kBlock);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_NEAR(part->getModSources().modEnvelopes[0].value, kLevel, 0.01f);
}

TEST_F(EnvelopeGroove, ChangingTheGrooveIndexLeavesThePreparationToTheLoader)
{
    makePart(1, project.get());
    ASSERT_EQ(part->getEnvelopeGroove(0), nullptr);
    part->setParameter(kEnv + 6, intToParam(0));
    // The parameter change itself reads nothing; the loader's refresh prepares the new groove.
    EXPECT_EQ(part->getEnvelopeGroove(0), nullptr);
    part->refreshEnvelopeGroovesIfStale();
    EXPECT_NE(part->getEnvelopeGroove(0), nullptr);
}
