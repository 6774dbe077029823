// A part that is being loaded is silent and leaves its state to the loader: a
// render beside a read touches nothing, the block after a patch read is silent
// and the next one sounds.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kFullMask = static_cast<int>(0xdfffffff);

/** A part playing layer A's sine, with pitch step semis (24 = the key's own pitch). */
std::unique_ptr<SynthEngine> makeSinePart(int semis = 24)
{
    auto part = makeTestPart();
    for (auto [id, value] : sineLayerValues())
        part->setParameter(id, value);
    part->setParameter(kLayerBase + 9, intToParam(semis));
    settlePart(*part);
    return part;
}

/** Renders one block on a thread of its own, while the caller's thread holds whatever it holds. */
float peakOfBlockOnAnotherThread(SynthEngine& part)
{
    float peak = -1.0f;
    std::thread audio([&] { peak = peakOf(renderLeft(part, 1)); });
    audio.join();
    return peak;
}

/** Renders a block from another thread the first time the read reports a parameter. */
class RenderDuringRead : public XjArchiveListener
{
public:
    explicit RenderDuringRead(SynthEngine& p) : part(p) {}
    void parameterArchived(const char*, int, bool writing) override
    {
        if (writing || peak >= 0.0f) return;
        peak = peakOfBlockOnAnotherThread(part);
    }
    SynthEngine& part;
    float peak = -1.0f;
};
} // namespace

TEST(PartLoading, BlockAfterAPatchReadIsSilentAndTheNextSounds)
{
    auto part = makeSinePart();
    const std::string document = writePatch(*part);
    queueNoteOn(*part, 69, 100);
    ASSERT_GT(peakOf(renderLeft(*part, 4)), 0.01f);

    ASSERT_TRUE(readPatchElement(*part, document, kFullMask));
    EXPECT_EQ(part->getLoadingState(), 2);
    queueNoteOn(*part, 72, 100);
    EXPECT_EQ(peakOf(renderLeft(*part, 1)), 0.0f);
    EXPECT_EQ(part->getLoadingState(), 0);
    EXPECT_GT(peakOf(renderLeft(*part, 1)), 0.01f);
}

TEST(PartLoading, RenderBesideAReadIsSilentAndLeavesThePartAlone)
{
    auto part = makeSinePart();
    const std::string document = writePatch(*part);
    queueNoteOn(*part, 69, 100);
    RenderDuringRead listener(*part);
    part->setArchiveListener(&listener);
    ASSERT_TRUE(readPatchElement(*part, document, kFullMask));
    part->setArchiveListener(nullptr);

    // The block rendered during the read took nothing from the part, not even its queued note.
    EXPECT_EQ(listener.peak, 0.0f);
    EXPECT_EQ(part->countSoundingNotes(), 0);
    EXPECT_EQ(peakOf(renderLeft(*part, 1)), 0.0f);
    EXPECT_GT(peakOf(renderLeft(*part, 1)), 0.01f);
}

TEST(PartLoading, PresetReadKeepsThePartSilentUntilItEnds)
{
    auto part = makeSinePart();
    queueNoteOn(*part, 69, 100);
    ASSERT_GT(peakOf(renderLeft(*part, 2)), 0.01f);
    {
        XjEngine::LoadScope scope(*part);
        EXPECT_EQ(part->getLoadingState(), 1);
        EXPECT_EQ(peakOfBlockOnAnotherThread(*part), 0.0f);
        XjEngine::LoadScope nested(*part);
    }
    // Only a patch read asks for the extra silent block.
    EXPECT_EQ(part->getLoadingState(), 0);
    EXPECT_GT(peakOf(renderLeft(*part, 1)), 0.01f);
}

TEST(PartLoading, VoiceModuleImportKeepsThePartSilentUntilItEnds)
{
    auto part = makeSinePart();
    XjString module;
    part->writeVoiceModule(0, module);
    ASSERT_GT(module.getLength(), 0u);
    queueNoteOn(*part, 69, 100);
    RenderDuringRead listener(*part);
    part->setArchiveListener(&listener);
    part->readVoiceModule(0, module.getText());
    part->setArchiveListener(nullptr);

    EXPECT_EQ(listener.peak, 0.0f);
    EXPECT_EQ(part->countSoundingNotes(), 0);
    EXPECT_EQ(part->getLoadingState(), 0);
    EXPECT_GT(peakOf(renderLeft(*part, 1)), 0.01f);
}

TEST(PartLoading, ALoadAfterAPatchReadKeepsTheSilentBlockItOwes)
{
    auto part = makeSinePart();
    ASSERT_TRUE(readPatchElement(*part, writePatch(*part), kFullMask));
    {
        XjEngine::LoadScope scope(*part);
        EXPECT_EQ(part->getLoadingState(), 1);
    }
    EXPECT_EQ(part->getLoadingState(), 2);
    queueNoteOn(*part, 69, 100);
    EXPECT_EQ(peakOf(renderLeft(*part, 1)), 0.0f);
    EXPECT_GT(peakOf(renderLeft(*part, 1)), 0.01f);
}

// An audio thread renders a few hundred blocks while this thread reads two
// patches in turn: every block is clean audio, and the part ends with the last
// patch read. (Run under the sanitizers, a block that read half a patch shows.)
// The notes sustain, so a clean block is at most the notes begun so far times
// the peak of one note.
TEST(PartLoading, RenderThreadBesideRepeatedPatchReads)
{
    float notePeak = 0.0f;
    {
        auto single = makeSinePart(36);
        queueNoteOn(*single, 60, 100);
        notePeak = peakOf(renderLeft(*single, 32));
        ASSERT_GT(notePeak, 0.01f);
    }
    auto part = makeSinePart();
    const std::string low = writePatch(*part);
    const std::string high = writePatch(*makeSinePart(36));
    std::atomic<bool> done{false};
    int silent = 0, sounding = 0;
    bool clean = true;
    std::thread audio(
        [&]
        {
            for (int block = 0; block < 400; ++block)
            {
                if (block % 16 == 0) queueNoteOn(*part, 60 + block % 24, 100);
                const float bound = (block / 16 + 1) * notePeak * 1.05f;
                const std::vector<float> out = renderLeft(*part, 1);
                for (float x : out)
                    clean = clean && std::isfinite(x) && std::fabs(x) <= bound;
                (peakOf(out) == 0.0f ? silent : sounding) += 1;
            }
            done = true;
        });
    int reads = 0;
    do
        readPatchElement(*part, reads++ % 2 == 0 ? high : low, kFullMask);
    while (!done);
    audio.join();

    EXPECT_TRUE(clean);
    EXPECT_EQ(silent + sounding, 400);
    const bool highLast = (reads - 1) % 2 == 0;
    EXPECT_EQ(part->getParameter(kLayerBase + 9), intToParam(highLast ? 36 : 24));
}
