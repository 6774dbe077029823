// A part's extra voices (unison, granular multiplier, organ, harmony voices) are made when a
// patch asks for them, off the audio thread: a patch that uses every kind on its four layers,
// at full polyphony, plays every voice in a fresh instance that loads it, and again after the
// host saves and restores that instance.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"
#include "plugin/tests/MultiSinePatch.h"

#include "engine/voice/SynthOsc.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
/** Polyphony step 63 lets 64 notes sound at once. */
constexpr int kHeldKeys = 64;
constexpr int kFirstKey = 30;

KestrinEngine& firstPart(KestrinMasterEngine& master)
{
    return *static_cast<KestrinEngine*>(master.getPart(0));
}

/** Every layer on, each with its voice multiplier at full: A the eight-voice detune unison,
    B the granular multiplier, C the organ with all drawbars out, D a harmony voice. */
void makeEveryVoicePatch(KestrinEngine& part)
{
    makeSinePatch(part);
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        part.setParameter(b + 196, 1.0f); // layer on
        part.setParameter(b + 26, 1.0f);  // multiplier on
        part.setParameter(b + 25, intToParam(layer == 0 ? 0 : layer == 1 ? 2 : layer == 2 ? 3 : 1));
    }
    const int a = kLayerBase, bLayer = kLayerBase + kLayerStride, c = kLayerBase + 2 * kLayerStride,
              d = kLayerBase + 3 * kLayerStride;
    part.setParameter(a + 95, 1.0f); // eight unison voices
    part.setParameter(a + 96, 0.5f);
    part.setParameter(bLayer + 150, 1.0f); // granular depth and intensity
    part.setParameter(bLayer + 151, 1.0f);
    for (int k = 32; k <= 40; ++k)
        part.setParameter(c + k, 1.0f); // drawbars
    part.setParameter(d + 102, 1.0f);   // harmony voice 1 on
    part.setParameter(d + 107, 0.8f);
}

/** Started voice kernels of a layer source (0 without a voice bank). */
int startedVoices(const SynthOsc& osc)
{
    int n = 0;
    if (osc.bank != nullptr)
        for (int v = 0; v < SynthOsc::kVoiceKernels; ++v)
            n += osc.bank->voiceStarted[v] != 0 ? 1 : 0;
    return n;
}

/** Holds kHeldKeys keys on part 1, renders, and checks that every note sounds every voice. */
void expectEveryVoicePlays(KestrinMasterEngine& master, const char* when)
{
    SCOPED_TRACE(when);
    OutputPairs out(kBlock);
    master.processReplacing(nullptr, out.pointers(), kBlock);
    MasterEventList events;
    for (int k = 0; k < kHeldKeys; ++k)
        events.addMidi(0x90, kFirstKey + k, 100, 0);
    master.processEvents(events.asVstEvents());
    for (int b = 0; b < 8; ++b)
        master.processReplacing(nullptr, out.pointers(), kBlock);
    KestrinEngine& part = firstPart(master);
    ASSERT_EQ(part.countSoundingNotes(), kHeldKeys);
    for (auto* note = part.firstSoundingNote(); note != nullptr;
         note = static_cast<XjLayeredNote*>(note->next))
    {
        EXPECT_EQ(startedVoices(note->synthOsc[0]), 8) << "unison, key " << note->getNoteId();
        EXPECT_EQ(note->synthOsc[1].multiplierEnabled, 1) << "granular, key " << note->getNoteId();
        EXPECT_GT(startedVoices(note->synthOsc[1]), 0) << "granular, key " << note->getNoteId();
        EXPECT_GT(startedVoices(note->synthOsc[2]), 1) << "organ, key " << note->getNoteId();
        EXPECT_GT(startedVoices(note->synthOsc[3]), 0) << "harmony, key " << note->getNoteId();
    }
    EXPECT_GT(out.peak(0), 0.0f);
}
} // namespace

TEST(VoiceBanks, PatchWithEveryVoiceMultiplierPlaysAllVoicesLoadedAndRestored)
{
    useFreshXdgFolders();
    const std::string patch = std::string(std::getenv("XDG_DATA_HOME")) + "/Every Voice.prt_nbr";
    {
        auto author = newProductMaster(kRate);
        makeEveryVoicePatch(firstPart(*author));
        ASSERT_EQ(firstPart(*author).savePatchFile(patch.c_str(), "Nimbra"), 1);
        author->cleanup();
    }
    auto loaded = newProductMaster(kRate);
    ASSERT_EQ(firstPart(*loaded).loadPatchFromFile(patch.c_str(), "Nimbra", -1), 1);
    expectEveryVoicePlays(*loaded, "patch loaded");

    XjString chunk;
    loaded->getChunk(chunk);
    loaded->cleanup();
    auto restored = newProductMaster(kRate);
    ASSERT_EQ(restored->setChunk(chunk.getText(), static_cast<int>(chunk.getLength())), 1);
    expectEveryVoicePlays(*restored, "state restored");
    restored->cleanup();
}
