// The rich patch sounds the same after every way it is stored: a VST 3 state save and restore, a patch
// file saved and loaded (played by the master engine and through the plug-in), and a multi file saved and
// loaded. Every voice of the patch starts at a fixed phase (LFOs restart at the note, unison voices at
// phase 0, no analog offsets), so "the same" is sample for sample. A part that has read a patch stays
// silent for one more block; the chord is played from the block after it.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/RichPatch.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

constexpr int kHeldFrames = 75 * kListenBlock;   // 0.8 s
constexpr int kRenderFrames = 132 * kListenBlock; // and the release
constexpr int kAllOfAPatch = static_cast<int>(0xdfffffff);

/** A chord on channel 1 at three velocities. */
const std::vector<ListenSlot>& chord()
{
    static const std::vector<ListenSlot> notes = {{0, 57, 100.0f / 127.0f, {}},
                                                  {0, 64, 60.0f / 127.0f, {}},
                                                  {0, 69, 1.0f, {}}};
    return notes;
}

/** Plays the chord through a plug-in instance: held kHeldFrames from the first frame. */
Vst3HostRenderResult playChord(Vst3HostPlugin& plugin)
{
    std::vector<Vst3HostNote> notes;
    for (const ListenSlot& n : chord())
        notes.push_back({0, kHeldFrames, n.pitch, n.velocity, n.channel});
    return renderNotes(plugin, notes, kRenderFrames, kListenBlock);
}

/** Renders frames through a master engine's own render, output pair 1; the chord when withChord is set. Its
    latency is compensated as the host's renders do it. */
Vst3HostRenderResult renderMaster(KestrinMasterEngine& master, int frames, bool withChord)
{
    std::vector<std::vector<float>> channels(18, std::vector<float>(size_t(kListenBlock), 0.0f));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    Vst3HostRenderResult audio;
    MasterEventList events;
    const int latency = master.getLatency();
    for (int start = 0; start < frames + latency; start += kListenBlock)
    {
        events.clear();
        for (const ListenSlot& n : withChord ? chord() : std::vector<ListenSlot>{})
        {
            if (start == 0) events.addMidi(0x90 + n.channel, n.pitch, int(n.velocity * 127.0f + 0.5f), 0);
            if (start == kHeldFrames) events.addMidi(0x80 + n.channel, n.pitch, 0, 0);
        }
        master.processEvents(events.asVstEvents());
        const int n = std::min(kListenBlock, frames + latency - start);
        master.processReplacing(nullptr, outputs.data(), n);
        const int skip = std::clamp(latency - start, 0, n);
        audio.left.insert(audio.left.end(), channels[0].begin() + skip, channels[0].begin() + n);
        audio.right.insert(audio.right.end(), channels[1].begin() + skip, channels[1].begin() + n);
    }
    return audio;
}

/** Plays the chord through a master engine's own render, output pair 1. */
Vst3HostRenderResult playChord(KestrinMasterEngine& master)
{
    return renderMaster(master, kRenderFrames, true);
}

/** One block without notes. */
Vst3HostRenderResult renderEmptyBlock(KestrinMasterEngine& master)
{
    return renderMaster(master, kListenBlock, false);
}

Vst3HostRenderResult renderEmptyBlock(Vst3HostPlugin& plugin)
{
    return renderNotes(plugin, {}, kListenBlock, kListenBlock);
}

/** Plays the chord after the silent block that follows a patch read, which must be silent. */
template <typename Player>
Vst3HostRenderResult playChordAfterRead(Player& player, const char* what)
{
    EXPECT_EQ(renderEmptyBlock(player).peak(), 0.0f) << what << ": the block after the read is not silent";
    return playChord(player);
}

std::unique_ptr<KestrinMasterEngine> newMaster()
{
    auto master = std::make_unique<KestrinMasterEngine>(nullptr);
    master->initialize(nullptr);
    master->setSampleRate(float(kListenRate));
    return master;
}

KestrinEngine& firstPart(KestrinMasterEngine& master)
{
    return *static_cast<KestrinEngine*>(master.getPart(0));
}

/** What the rich patch should sound like: audible while held, rising over its attack, falling in its release. */
void expectHeard(const Vst3HostRenderResult& audio, const char* what)
{
    SCOPED_TRACE(what);
    const std::vector<float> mono = monoMix(audio);
    const double held = rmsLevel(mono, framesOf(0.4), framesOf(0.3));
    ASSERT_GT(held, 0.01) << "silent while held";
    EXPECT_LT(rmsLevel(mono, 0, framesOf(0.02)), 0.2 * held) << "no attack";
    EXPECT_LT(rmsLevel(mono, mono.size() - framesOf(0.05), framesOf(0.05)), 0.5 * held) << "no release";
}

/** The same samples, both channels. */
void expectSameSound(const Vst3HostRenderResult& a, const Vst3HostRenderResult& b, const char* what)
{
    EXPECT_LT(largestDifference(a, b), 1e-5) << what;
}

} // namespace

using Vst3RichPatchRoundTrip = ListeningPair;

TEST_F(Vst3RichPatchRoundTrip, SoundsTheSameAfterStateSavePatchFileAndMultiFile)
{
    const std::string folder = makeTempFolder("nimbra-rich-patch");
    const std::string patchFile = folder + "/Rich.prt_nbr";
    const std::string multiFile = folder + "/Rich.mlt_nbr";

    // The live patch, as the engine built it, played by the master engine: the reference.
    auto live = newMaster();
    makeRichPatch(firstPart(*live));
    const Vst3HostRenderResult reference = playChord(*live);
    expectHeard(reference, "live patch");

    ASSERT_EQ(firstPart(*live).savePatchFile(patchFile.c_str(), "Nimbra"), 1);
    ASSERT_EQ(live->saveMultiToFile(multiFile.c_str(), nullptr, false), 1);

    // A patch file loaded by a fresh part plays what the live patch played.
    {
        auto loaded = newMaster();
        ASSERT_EQ(firstPart(*loaded).loadPatchFromFile(patchFile.c_str(), "Nimbra", kAllOfAPatch), 1);
        const Vst3HostRenderResult heard = playChordAfterRead(*loaded, "patch file");
        expectHeard(heard, "patch file");
        expectSameSound(reference, heard, "patch file loaded by the master engine");
    }
    // A multi file loaded by a fresh master plays it too.
    {
        auto loaded = newMaster();
        ASSERT_EQ(loaded->loadMultiFromFile(multiFile.c_str(), nullptr, 0), 1);
        const Vst3HostRenderResult heard = playChordAfterRead(*loaded, "multi file");
        expectHeard(heard, "multi file");
        expectSameSound(reference, heard, "multi file loaded by the master engine");
    }

    // Through the plug-in: the rich patch in a multi, then a state save and restore into a fresh instance.
    ASSERT_TRUE(loadMulti(played, [](KestrinMasterEngine& master) { makeRichPatch(firstPart(master)); }));
    const Vst3HostRenderResult inPlugin = playChordAfterRead(played, "through the plug-in");
    expectHeard(inPlugin, "through the plug-in");
    expectSameSound(reference, inPlugin, "the plug-in plays what the master engine plays");
    ASSERT_TRUE(restoreInto(played, restored));
    const Vst3HostRenderResult afterState = playChordAfterRead(restored, "after a state restore");
    expectHeard(afterState, "after a state restore");
    expectSameSound(inPlugin, afterState, "VST 3 state save and restore");

    // The patch file loaded into part 1 of a multi that the plug-in plays.
    ASSERT_TRUE(loadMulti(played, [&](KestrinMasterEngine& master)
    {
        firstPart(master).loadPatchFromFile(patchFile.c_str(), "Nimbra", kAllOfAPatch);
    }));
    const Vst3HostRenderResult patchInPlugin = playChordAfterRead(played, "patch file through the plug-in");
    expectHeard(patchInPlugin, "patch file through the plug-in");
    expectSameSound(inPlugin, patchInPlugin, "patch file played through the plug-in");

    std::filesystem::remove_all(folder);
}
