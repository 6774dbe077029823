// A modulation envelope, or a layer's amplitude or filter envelope, in groove mode follows a loop of
// the project's "Groove Envelopes" category: the part finds and prepares the loop off the audio thread,
// and a note starts the envelope on it.

#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"

#include "content/groove/AudioClip.h"
#include "content/groove/SampleProject.h"
#include "content/groove/tests/ArchiveText.h"
#include "content/groove/tests/LoopTestFixtures.h"
#include "engine/modulation/MultiModeEnvelope.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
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
constexpr int kAmpEnvelope = 166;
constexpr int kFilterEnvelope = 270;

/** The level of the 440 Hz tone around frame f. */
float levelAt(const std::vector<float>& audio, int f)
{
    return peakNear(audio, f, 128);
}

/** Spectral centroid (Hz) of 1024 frames from from, Hann-windowed, by a plain DFT. */
double centroidAt(const std::vector<float>& audio, int from)
{
    constexpr int n = 1024;
    const double pi = std::acos(-1.0);
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k < n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = audio[static_cast<size_t>(from + i)] * (0.5 - 0.5 * std::cos(2 * pi * i / n));
            re += x * std::cos(2 * pi * k * i / n);
            im -= x * std::sin(2 * pi * k * i / n);
        }
        const double magnitude = std::hypot(re, im);
        weighted += magnitude * k * kRate / n;
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

/**
    A project whose "Groove Envelopes" category has one suite with two loops. Loop 0: a slice of
    constant audio that falls away over its second half, played on every quarter of a bar. Loop 1,
    larger: two slices at half that level on every eighth of a bar, under a longer name.
*/
class EnvelopeGroove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string name = "nimbra-envgroove-" + std::to_string(::getpid());
        folder = (std::filesystem::temp_directory_path() / name).string();
        const std::string suite = folder + "/Project/Core Library/Groove Envelopes/Shapes";
        const std::string text = loopText(suite, "Pulse", kLevel, 1, 4) +
                                 loopText(suite, "Pulse In Eighths Of Two Slices", kLevel / 2, 2, 8);
        std::ofstream(suite + "/data.xml") << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
                                           << "<LOOPSUITE  NAME=\"Shapes\" >\n" << text << "</LOOPSUITE>\n";
        project = std::make_unique<SampleProject>((folder + "/Project").c_str());
    }

    /** Writes the audio of a loop of sliceCount slices at level over steps even steps of a bar; answers its element. */
    static std::string loopText(const std::string& suite, const char* loopName, float level, int sliceCount, int steps)
    {
        const std::string audio = suite + "/" + loopName + "/audio";
        std::filesystem::create_directories(suite + "/" + loopName);
        writeWav(audio, std::vector<float>(static_cast<size_t>(sliceCount * kSlice + 16), level), kRate);
        AudioClip clip(XjString(audio.c_str()), XjString(loopName));
        Loop loop;
        loop.clip = &clip;
        loop.name = XjString(loopName);
        loop.stop = sliceCount * kSlice;
        for (int s = 0; s < sliceCount; ++s)
        {
            LoopSlice slice;
            slice.begin = s * kSlice;
            slice.end = (s + 1) * kSlice;
            slice.decay = 0.5f;
            loop.slices.push_back(slice);
        }
        const int step = 4 * kQuarter / steps;
        std::vector<int> begins, ends, slices;
        for (int k = 0; k < steps; ++k)
        {
            begins.push_back(k * step);
            ends.push_back((k + 1) * step);
            slices.push_back(k % sliceCount);
        }
        begins.push_back(steps * step);
        loop.sequence = SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), steps, kQuarter, 120.0f, 4, 4);
        return writeElementText("LOOP", [&](ArchiveElement& e) { loop.write(e, -1, true); });
    }
    void TearDown() override
    {
        part.reset();
        project.reset();
        std::filesystem::remove_all(folder);
    }

    /** A fresh part of sine layers at the host's tempo, without a project. */
    void newPart()
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(static_cast<float>(kRate));
        part->setHostCallback(&host);
        setUpSineLayers(*part);
    }

    /** Puts the envelope at base, synced to the host's tempo, in mode on loop index, and gives the part the project. */
    void chooseGroove(int base, int index, SampleProject* withProject, int mode = 2)
    {
        part->applyDeferredParameters();
        part->change(base + 11, 1.0f);
        part->change(base + 4, intToParam(mode));
        part->change(base + 6, intToParam(index));
        part->setSampleProject(withProject);
    }

    /** A part whose first modulation envelope, routed to layer A's pitch, is in mode (2 groove) on loop index. */
    void makePart(int index, SampleProject* withProject, int mode = 2)
    {
        newPart();
        part->applyDeferredParameters();
        part->change(2503, intToParam(999));
        part->change(2504, intToParam(999));
        part->route(0, "ModEnv1", kLayerBase + 6, 0.05f);
        part->change(kEnv + 7, 1.0f); // depth: the envelope as it is
        chooseGroove(kEnv, index, withProject, mode);
    }

    /**
        A part whose layer A envelope at offset (166 the amplitude, 270 the filter envelope) is in the
        given mode on loop index. For the filter envelope the layer plays a saw through a low-pass whose
        cutoff the envelope opens.
    */
    void makeLayerPart(int offset, int index, SampleProject* withProject, int mode = 2)
    {
        newPart();
        if (offset == kFilterEnvelope)
        {
            part->setParameter(kLayerBase + 0, intToParam(0)); // "Sawsquare Thin"
            part->setParameter(kLayerBase + 14, 0.0f);         // at its saw shape
            part->setParameter(kLayerBase + 300, 1.0f);        // filter on
            part->setParameter(kLayerBase + 312, intToParam(1));
            part->setParameter(kLayerBase + 313, intToParam(23)); // "LPF Crisp 12db"
            part->setParameter(kLayerBase + 303, 0.2f);           // cutoff near 200 Hz
            part->setParameter(kLayerBase + 308, 0.6f);           // envelope depth
        }
        chooseGroove(kLayerBase + offset, index, withProject, mode);
    }

    /** Plays A4 for frames and answers the left output; levels, when given, gets the modulation envelope's level after every block. */
    std::vector<float> playAudio(int frames, std::vector<float>* levels = nullptr)
    {
        part->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
        XjAudioBufferStereoBundle bundle;
        std::vector<float> out;
        while (static_cast<int>(out.size()) < frames)
        {
            renderPart(*part, bundle, kBlock, &out);
            if (levels != nullptr) levels->push_back(part->getModSources().modEnvelopes[0].value);
        }
        return out;
    }

    /** Plays A4 and answers the modulation envelope's level after every block, one entry a block. */
    std::vector<float> playLevels(int frames)
    {
        std::vector<float> levels;
        playAudio(frames, &levels);
        return levels;
    }

    static int frameOfTick(int tick, float bpm)
    {
        return static_cast<int>(std::lround(tick * 60.0 * kRate / (bpm * kQuarter)));
    }

    std::string folder;
    TempoHost host;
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

TEST_F(EnvelopeGroove, WithoutTheLoopAnEnvelopePlaysItsPoints)
{
    // A missing category, an index past the suite and a part without a project find no loop: the
    // modulation envelope and a layer's amplitude and filter envelopes play as out of groove mode.
    std::filesystem::create_directories(folder + "/Empty");
    SampleProject empty((folder + "/Empty").c_str());
    const struct
    {
        int index;
        SampleProject* project;
    } cases[] = {{0, &empty}, {2, project.get()}, {0, nullptr}};
    const struct
    {
        int base;
        std::function<void(int, SampleProject*, int)> make;
    } envelopes[] = {
        {kEnv, [this](int i, SampleProject* p, int mode) { makePart(i, p, mode); }},
        {kLayerBase + kAmpEnvelope, [this](int i, SampleProject* p, int mode) { makeLayerPart(kAmpEnvelope, i, p, mode); }},
        {kLayerBase + kFilterEnvelope,
         [this](int i, SampleProject* p, int mode) { makeLayerPart(kFilterEnvelope, i, p, mode); }},
    };
    const int frames = frameOfTick(2 * kQuarter, 120.0f);
    for (const auto& e : envelopes)
    {
        SCOPED_TRACE(e.base);
        e.make(0, project.get(), 0);
        std::vector<float> levels;
        const std::vector<float> points = playAudio(frames, &levels);
        for (const auto& c : cases)
        {
            e.make(c.index, c.project, 2);
            EXPECT_EQ(part->getEnvelopeGroove(c.index), nullptr);
            MultiModeEnvelopeInitializer list;
            part->buildEnvelope(list, e.base, e.base + 11, 120.0f, 1.0f, 0);
            EXPECT_EQ(list.groove, nullptr);
            // The same audio and modulation levels as the envelope out of groove mode.
            std::vector<float> again;
            EXPECT_EQ(playAudio(frames, &again), points);
            EXPECT_EQ(again, levels);
        }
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
    makePart(2, project.get());
    ASSERT_EQ(part->getEnvelopeGroove(0), nullptr);
    part->setParameter(kEnv + 6, intToParam(0));
    // The parameter change itself reads nothing; the loader's refresh prepares the new groove.
    EXPECT_EQ(part->getEnvelopeGroove(0), nullptr);
    part->refreshEnvelopeGroovesIfStale();
    EXPECT_NE(part->getEnvelopeGroove(0), nullptr);
}

TEST_F(EnvelopeGroove, ALayersAmplitudeEnvelopeFollowsTheSlicesOnTheirStepFramesAtTwoTempos)
{
    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        host.tempo = bpm;
        // The same note on the envelope's points, which hold the full level: the reference.
        makeLayerPart(kAmpEnvelope, 0, project.get(), 0);
        const float full = levelAt(playAudio(4 * kSlice), 2 * kSlice);
        ASSERT_GT(full, 0.1f);
        makeLayerPart(kAmpEnvelope, 0, project.get());
        const std::vector<float> audio = playAudio(frameOfTick(4 * kQuarter, bpm) + kSlice);
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            SCOPED_TRACE(quarter);
            const int f = frameOfTick(quarter * kQuarter, bpm);
            // The tone starts on the step's frame, at the slice's level over its first half, falls over
            // its second half and is silent after it, up to the next step.
            // (The first step starts with the note, whose own start ramps in.)
            if (quarter > 0)
            {
                EXPECT_NEAR(firstFrameAbove(audio, f - kQuarter, 0.05f * full), f, 3);
            }
            EXPECT_NEAR(levelAt(audio, f + 1000) / full, kLevel, 0.02f);
            EXPECT_GT(levelAt(audio, f + 2600), levelAt(audio, f + 4200) + 0.1f * full);
            EXPECT_LT(levelAt(audio, f + kSlice + 256), 0.01f * full);
        }
    }
}

TEST_F(EnvelopeGroove, ALayersFilterEnvelopeOpensTheCutoffOnTheStepFrames)
{
    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        host.tempo = bpm;
        makeLayerPart(kFilterEnvelope, 0, project.get());
        const std::vector<float> audio = playAudio(frameOfTick(4 * kQuarter, bpm) + kSlice);
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            SCOPED_TRACE(quarter);
            const int f = frameOfTick(quarter * kQuarter, bpm);
            // Bright while the slice sounds, dull from its end to the next step, as dull as before it.
            const double open = centroidAt(audio, f + 200);
            const double closed = centroidAt(audio, f + kSlice + 1000);
            EXPECT_GT(open, 1.5 * closed) << open << " Hz against " << closed << " Hz";
            if (quarter > 0)
            {
                EXPECT_LT(centroidAt(audio, f - 1100), 1.1 * closed);
            }
        }
    }
}

TEST_F(EnvelopeGroove, ANoteStartsALayersGrooveEnvelopesWithoutAllocating)
{
    makeLayerPart(kFilterEnvelope, 0, project.get());
    part->change(kLayerBase + kAmpEnvelope + 11, 1.0f);
    part->change(kLayerBase + kAmpEnvelope + 4, intToParam(2));
    part->change(kLayerBase + kAmpEnvelope + 6, intToParam(1));
    part->refreshEnvelopeGroovesIfStale();
    ASSERT_NE(part->getEnvelopeGroove(1), nullptr);
    XjAudioBufferStereoBundle bundle;
    bundle.resizeAndClear(kBlock);
    renderPart(*part, bundle, kBlock); // the first pass sizes the part's buffers
    part->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
    std::vector<float> out;
    out.reserve(30 * kBlock);
    AllocationCounter counter;
    for (int i = 0; i < 30; ++i)
        renderPart(*part, bundle, kBlock, &out);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_GT(levelAt(out, 1000), 0.01f);
}

TEST_F(EnvelopeGroove, AnEnvelopeMovedToALargerLoopTakesThatGroovesOwnPlayer)
{
    // A player made ready for the small loop would have to grow for the larger one on the audio thread.
    PartEnvelopeGrooves grooves;
    grooves.setProject(project.get());
    ASSERT_NE(grooves.prepare(0), nullptr);
    ASSERT_NE(grooves.prepare(1), nullptr);
    MultiModeEnvelopeInitializer list;
    list.setPointCount(3);
    for (int i = 0; i <= 3; ++i)
        list.setLevel(i, i == 0 || i == 3 ? 0.0f : 1.0f);
    list.mode = 2;
    MultiModeEnvelope envelope;
    float levels[kBlock];
    int done[kBlock];
    int event = 0;
    list.groove = grooves.get(0);
    envelope.start(list, 0, 0, 120.0f, static_cast<float>(kRate), 0.0f, 0, 0, 120.0f);
    envelope.renderBlock(kBlock, 0, levels, done, event);
    const int spares = grooves.get(0)->getSpareCount();

    list.groove = grooves.get(1);
    AllocationCounter counter;
    envelope.start(list, 0, 0, 120.0f, static_cast<float>(kRate), 0.0f, 0, 0, 120.0f);
    for (int k = 0; k < 16; ++k)
        envelope.renderBlock(kBlock, 0, levels, done, event);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_NEAR(levels[kBlock - 1], kLevel / 2, 0.01f);
    // The small loop's player went back to its groove for the next envelope that starts with it.
    EXPECT_EQ(grooves.get(0)->getSpareCount(), spares + 1);
}

TEST_F(EnvelopeGroove, APatchKeepsItsEnvelopesGrooveSettings)
{
    // Mode, index, sensitivity and reverse switch of a layer's two envelopes and a modulation envelope.
    makeLayerPart(kAmpEnvelope, 1, project.get());
    const int bases[] = {kLayerBase + kAmpEnvelope, kLayerBase + kFilterEnvelope, kEnv};
    for (int base : bases)
    {
        part->change(base + 4, intToParam(2));
        part->change(base + 6, intToParam(1));
        part->change(base + 9, 0.25f);
        part->change(base + 10, 1.0f);
    }
    const std::string text = writePatch(*part);
    ModulationTestPart restored;
    restored.setSampleRate(static_cast<float>(kRate));
    restored.setLoadMask(static_cast<int>(0xdfffffff));
    restored.setSampleProject(project.get());
    ASSERT_TRUE(readPatchText(restored, text, static_cast<int>(0xdfffffff)));
    for (int base : bases)
        for (int offset : {4, 6, 9, 10})
            EXPECT_EQ(restored.getParameter(base + offset), part->getParameter(base + offset)) << base << " + " << offset;
    // The read prepared the groove the envelopes chose.
    EXPECT_NE(restored.getEnvelopeGroove(1), nullptr);

    // A patch written without them (an older one) reads back every envelope as playing its points.
    ModulationTestPart plain;
    plain.setLoadMask(static_cast<int>(0xdfffffff));
    const std::string current = writePatch(plain);
    const std::string older = std::regex_replace(current, std::regex(" grv[A-Za-z]+=\"[^\"]*\""), "");
    ASSERT_NE(older, current);
    ASSERT_TRUE(readPatchText(restored, older, static_cast<int>(0xdfffffff)));
    for (int base : bases)
        EXPECT_EQ(restored.getParameter(base + 4), 0.0f) << base;
}
