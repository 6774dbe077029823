// One thread renders the master as a host's audio thread does while another
// restores host states, patch files and multi files into it, again and again:
// no block reads a half-restored part (ThreadSanitizer watches the threaded
// build), every block is clean audio, and after each restore a note sounds at
// the pitch that the restored patch plays in an undisturbed master. The
// documents hold part 1 only (the other parts keep what they have), so that
// restores stay short.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"
#include "plugin/tests/MultiSinePatch.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartLayer.h"
#include "engine/part/VelocityCurve.h"
#include "foundation/testing/SignalChecks.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kVariants = 3;
/** The layer's semitone step of each variant (24: no shift). */
constexpr int kSemitoneStep[kVariants] = {24, 36, 31};

std::unique_ptr<KestrinMasterEngine> newMaster()
{
    auto master = std::make_unique<KestrinMasterEngine>(nullptr);
    master->initialize(nullptr);
    master->setSampleRate(kRate);
    return master;
}

KestrinEngine& partOf(KestrinMasterEngine& master, int i)
{
    return *static_cast<KestrinEngine*>(master.getPart(i));
}

/**
    The sine patch shifted by variant v's semitone step; the variants also differ in what a restore
    rewrites beside the pitch: the amplitude envelope's point count, the velocity curve and a
    modulation route (none of which moves the pitch).
*/
void makeVariant(KestrinEngine& part, int v)
{
    makeSinePatch(part);
    part.setParameter(kLayerBase + 9, intToParam(kSemitoneStep[v]));
    part.setParameter(VelocityCurve::kXId, 0.3f + 0.2f * static_cast<float>(v));
    Stage8* amp = part.getLayer(0).getEnvelopeShape(0);
    const int points = 3 + v;
    amp->setPointCount(points);
    for (int i = 0; i <= points; ++i)
    {
        amp->setTime(i, 0.0001f * static_cast<float>(i));
        amp->setLevel(i, i == 0 || i == points ? 0.0f : 1.0f);
    }
    if (v == 2)
    {
        ModMatrix& matrix = part.getModMatrix();
        part.setParameter(kRoutingBase, intToParam(1 + matrix.indexOfSourceName("LFO1")));
        part.setParameter(kRoutingBase + 1, intToParam(1 + matrix.indexOfTargetId(kLayerBase + 11)));
        part.setParameter(kRoutingBase + 3, 0.3f);
    }
}

/** A multi document cut down to its first part: every "SynthSubEngine" element after the first goes. */
std::string firstPartOnly(const XjString& multi)
{
    std::string text(multi.getText());
    const std::string end = "</SynthSubEngine>";
    const size_t first = text.find(end);
    const size_t last = text.rfind(end);
    if (first == std::string::npos || last == first) return text;
    text.erase(first + end.size(), last - first);
    return text;
}

/** What each variant is restored from: a host state, a patch file and a multi file. */
struct VariantSources
{
    std::string state;
    std::string patchFile;
    std::string multiFile;
};

std::vector<VariantSources> writeVariants(const std::filesystem::path& folder)
{
    std::vector<VariantSources> sources(kVariants);
    for (int v = 0; v < kVariants; ++v)
    {
        auto master = newMaster();
        makeVariant(partOf(*master, 0), v);
        master->applyDeferredParameters();
        XjString chunk;
        master->getChunk(chunk);
        sources[v].state = firstPartOnly(chunk);
        sources[v].patchFile = (folder / ("Variant " + std::to_string(v) + ".prt_nbr")).string();
        EXPECT_EQ(partOf(*master, 0).savePatchFile(sources[v].patchFile.c_str(), "Nimbra"), 1);
        sources[v].multiFile = (folder / ("Variant " + std::to_string(v) + ".mlt_nbr")).string();
        std::ofstream(sources[v].multiFile, std::ios::binary) << sources[v].state;
        master->cleanup();
    }
    return sources;
}

int restoreState(KestrinMasterEngine& master, const std::string& state)
{
    return master.setChunk(state.c_str(), static_cast<int>(state.size()) + 1);
}

/**
    The audio thread: renders blocks without pause; when asked to check a restore it strikes A4
    again, lets the block after a patch read and the attack pass, and measures the pitch of the
    next blocks. The note is held until the next check, so restores meet a sounding note.
*/
class ListeningAudioThread
{
public:
    explicit ListeningAudioThread(KestrinMasterEngine& m) : master(m), thread([this] { run(); }) {}
    ~ListeningAudioThread() { stop(); }

    /** Asks for the pitch heard after restore number k; answers it, or -1 when no answer came. */
    double pitchAfter(int k)
    {
        std::unique_lock<std::mutex> lock(mutex);
        request = k;
        const bool answered = changed.wait_for(lock, std::chrono::seconds(60), [&] { return answeredFor == k; });
        return answered ? heard : -1.0;
    }

    void stop()
    {
        done = true;
        if (thread.joinable()) thread.join();
    }

    bool clean = true;
    int blocks = 0;

private:
    static constexpr int kSkipBlocks = 3;
    static constexpr int kMeasuredBlocks = 4;

    void run()
    {
        OutputPairs out(kBlock);
        std::vector<float> measured;
        measured.reserve(kBlock * kMeasuredBlocks);
        int checking = -1, phase = 0;
        while (!done)
        {
            if (checking < 0)
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (request != answeredFor)
                {
                    checking = request;
                    phase = 0;
                    measured.clear();
                }
            }
            if (checking >= 0 && phase == 0)
            {
                MasterEventList events;
                events.addMidi(0x80, 69, 0, 0);
                events.addMidi(0x90, 69, 100, 1);
                master.processEvents(events.asVstEvents());
            }
            master.processReplacing(nullptr, out.pointers(), kBlock);
            ++blocks;
            for (float x : out.channel(0, 0))
                clean = clean && std::isfinite(x) && std::fabs(x) < 16.0f;
            // A host's audio thread waits for its device between blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (checking < 0) continue;
            if (++phase <= kSkipBlocks) continue;
            measured.insert(measured.end(), out.channel(0, 0).begin(), out.channel(0, 0).end());
            if (phase < kSkipBlocks + kMeasuredBlocks) continue;
            std::lock_guard<std::mutex> lock(mutex);
            heard = risingZeroCrossingFrequency(measured, 0, kRate);
            answeredFor = checking;
            checking = -1;
            changed.notify_all();
        }
    }

    KestrinMasterEngine& master;
    std::mutex mutex;
    std::condition_variable changed;
    int request = -1;
    int answeredFor = -1;
    double heard = 0.0;
    std::atomic<bool> done{false};
    std::thread thread;
};
} // namespace

TEST(RestoreBesideRender, StatesPatchesAndMultisRestoreWhileAudioRuns)
{
    const auto folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "restore-beside-render";
    std::filesystem::create_directories(folder);
    const std::vector<VariantSources> sources = writeVariants(folder);

    // What each variant sounds like when nothing else happens.
    double expected[kVariants];
    for (int v = 0; v < kVariants; ++v)
    {
        auto master = newMaster();
        ASSERT_EQ(restoreState(*master, sources[v].state), 1);
        ListeningAudioThread audio(*master);
        expected[v] = audio.pitchAfter(0);
        ASSERT_GT(expected[v], 100.0) << "variant " << v << " is silent";
        audio.stop();
        master->cleanup();
    }

    auto master = newMaster();
    ListeningAudioThread audio(*master);
    // Five rounds of the nine pairs of kind and variant: seconds, also under ThreadSanitizer.
    constexpr int kRestores = 5 * 3 * kVariants;
    int wrong = 0;
    for (int k = 0; k < kRestores; ++k)
    {
        // Consecutive restores differ in variant, and each kind meets each variant.
        const int v = (k + k / kVariants) % kVariants;
        const char* kind = "state";
        switch (k % 3)
        {
        case 0:
            ASSERT_EQ(restoreState(*master, sources[v].state), 1);
            break;
        case 1:
            kind = "patch";
            ASSERT_EQ(partOf(*master, 0).loadPatchFromFile(sources[v].patchFile.c_str(), "Nimbra", -1), 1);
            break;
        default:
            kind = "multi";
            master->loadMultiFromFile(sources[v].multiFile.c_str(), "", 0);
            break;
        }
        const double heard = audio.pitchAfter(k);
        if (std::fabs(heard - expected[v]) > expected[v] * 0.01 && ++wrong <= 5)
            ADD_FAILURE() << "restore " << k << " (" << kind << " of variant " << v << "): heard " << heard
                          << " Hz, expected " << expected[v] << " Hz";
    }
    audio.stop();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(audio.clean);
    master->cleanup();
}
