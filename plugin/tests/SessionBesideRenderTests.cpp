// Threads meet as a session in a host has them meet: an audio thread renders notes on eight channels
// and applies host automation to an envelope, while one thread restores whole states, multis and
// patches that hold rack units and a sampled layer (and saves the state between them), another edits
// part parameters (the orb's dice among them), changes rack unit types and the sample variation, and a
// remote-control client sends "set" messages. Every block is clean audio; the threaded build runs this
// under ThreadSanitizer, which fails the test on the first report.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/MasterRemoteControl.h"
#include "plugin/tests/MasterTestSupport.h"
#include "plugin/tests/MultiSinePatch.h"

#include "content/index/ThinningRule.h"
#include "engine/modulation/Stage8.h"
#include "engine/part/PartLayer.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/WellKnownFolders.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kParts = 8;
constexpr int kVariants = 2;
constexpr int kAmpEnvelope = kLayerBase + 166;
constexpr int kSampledOsc = 10000;
/** Each variant's sine library and the rack unit types (chorus, phaser, flanger) its states hold. */
constexpr const char* kLibraries[kVariants] = {"RaceSineA", "RaceSineB"};
constexpr double kLibraryHz[kVariants] = {441.0, 661.5};
constexpr int kRackTypes[3] = {19, 22, 24};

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

/** Writes the sine libraries where the process's sample database finds them when it starts. */
void installSineLibraries()
{
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName + "/HOARD/" +
                               KestrinEngine::kProductName + "/Soundsources";
    for (int v = 0; v < kVariants; ++v)
        sinefixture::writeSineLibrary(folder, kLibraries[v], {{1, 127, kLibraryHz[v]}}, 69);
}

/** Layer A of the part plays variant v's sine library, loaded at once. */
void makeSampledPart(KestrinEngine& part, int v)
{
    part.setParameter(kLayerBase, intToParam(kSampledOsc));
    part.setParameter(kMultisampleBase + 0, 0.75f);
    part.setParameter(kMultisampleBase + 5, 1.0f);
    part.setParameter(kMultisampleBase + 29, 0.5f);
    SoundsourceEntry entry;
    entry.name = (std::string(kLibraries[v]) + "MS").c_str();
    entry.library = kLibraries[v];
    SoundsourceLoadController* loader = part.getSoundsourceLoader();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->loadSoundsource(0, entry, true, 0, ThinningRule(), nullptr), nullptr) << kLibraries[v];
}

/** A multi document cut down to its first part (the master's racks stay), so that restores stay short. */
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

struct VariantSources
{
    std::string state;
    std::string patchFile;
    std::string multiFile;
};

/**
    Variant v: part 1 sampled from the variant's library with an amplitude
    envelope of its own point count, and a rack unit of the variant's type in master slot 1. Variant 0
    also becomes the default multi, so that a new master starts loading a sampled part.
*/
VariantSources writeVariant(const std::filesystem::path& folder, int v)
{
    VariantSources sources;
    auto master = newMaster();
    KestrinEngine& part = partOf(*master, 0);
    makeSinePatch(part);
    makeSampledPart(part, v);
    Stage8* amp = part.getLayer(0).getEnvelopeShape(0);
    amp->setPointCount(3 + v);
    master->setParameter(ZuzavUvivurEngine::kMasterRackId, intToParam(kRackTypes[v]));
    master->setParameter(ZuzavUvivurEngine::kMasterRackId + 1, 1.0f);
    master->waitForBackgroundJobs();
    master->applyDeferredParameters();
    XjString chunk;
    master->getChunk(chunk);
    sources.state = firstPartOnly(chunk);
    sources.patchFile = (folder / ("Variant " + std::to_string(v) + ".prt_nbr")).string();
    EXPECT_EQ(part.savePatchFile(sources.patchFile.c_str(), "Nimbra"), 1);
    sources.multiFile = (folder / ("Variant " + std::to_string(v) + ".mlt_nbr")).string();
    std::ofstream(sources.multiFile, std::ios::binary) << sources.state;
    if (v == 0)
    {
        XjString path;
        master->getDefaultMultiPath(path, 0);
        std::filesystem::create_directories(std::filesystem::path(path.getText()).parent_path());
        std::ofstream(path.getText(), std::ios::binary) << sources.state;
    }
    master->cleanup();
    return sources;
}

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

/** Runs body(i) with i counting up until stop is set. */
template <class Body>
std::thread loopUntil(const std::atomic<bool>& stop, Body body)
{
    return std::thread(
        [&stop, body]() mutable
        {
            for (int i = 0; !stop.load(); ++i)
                body(i);
        });
}
} // namespace

TEST(SessionBesideRender, RestoresEditsRackTypesAndRemoteSetsWhileAudioRuns)
{
    installSineLibraries();
    const auto folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "session-beside-render";
    std::filesystem::create_directories(folder);
    std::vector<VariantSources> sources;
    for (int v = 0; v < kVariants; ++v)
        sources.push_back(writeVariant(folder, v));
    ASSERT_FALSE(HasFailure());

    // The new master starts loading the default multi's sampled part while the host sets the rate.
    auto master = newMaster();
    auto remote = std::make_unique<MasterRemoteControl>(*master, nullptr);
    ASSERT_TRUE(remote->start(0));
    const int client = connectTo(remote->getPort());

    std::atomic<bool> stop{false};
    bool clean = true;
    int blocks = 0;
    std::thread audio = loopUntil(
        stop,
        [&, out = std::make_shared<OutputPairs>(kBlock)](int i)
        {
            if (i % 8 == 0)
            {
                // Each channel's note is struck again; host automation moves part 1's amplitude envelope.
                MasterEventList events;
                for (int c = 0; c < kParts; ++c)
                {
                    events.addMidi(0x80 | c, 57 + 3 * c, 0, 0);
                    events.addMidi(0x90 | c, 57 + 3 * c, 100, 1);
                }
                master->processEvents(events.asVstEvents());
                const int envelope = ZuzavUvivurEngine::partFlatId(0) + kAmpEnvelope;
                master->setParameter(envelope + 19, 0.1f * static_cast<float>(i % 64) / 64.0f);
                master->setParameter(envelope + 1, 1.0f);
            }
            master->processReplacing(nullptr, out->pointers(), kBlock);
            ++blocks;
            for (float x : out->channel(0, 0))
                clean = clean && std::isfinite(x) && std::fabs(x) < 64.0f;
            // A host's audio thread waits for its device between blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
    std::thread editor = loopUntil(
        stop,
        [&](int i)
        {
            KestrinEngine& part = partOf(*master, i % kParts);
            part.setParameter(kLayerBase + 1, 0.5f + 0.25f * static_cast<float>(i % 2));
            if (i % 4 == 0)
            {
                // The orb switched on, then diced with a new seed.
                partOf(*master, 0).setParameter(SynthEngine::kOrbSwitchId, 1.0f);
                partOf(*master, 0).setParameter(SynthEngine::kOrbDiceId, intToParam(1 + (i * 37) % 8000));
            }
            if (i % 4 == 1) master->setParameter(ZuzavUvivurEngine::kMasterRackId, intToParam(kRackTypes[i % 3]));
            if (i % 16 == 2) master->setParameter(289, intToParam(i % 3)); // sample variation
            if (i % 4 == 3)
                master->setParameter(ZuzavUvivurEngine::partFlatId(1) + kLayerBase + 1, 0.6f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    std::thread remoteClient = loopUntil(
        stop,
        [&](int i)
        {
            // "set" of the first master values in the remote table, alternating between two values.
            const float value = i % 2 == 0 ? 1.0f : 0.5f;
            uint8_t message[10] = {0x02, 0x0A, 0x05, static_cast<uint8_t>(i % 4), 0, 0};
            std::memcpy(message + 6, &value, sizeof value);
            send(client, message, sizeof message, MSG_NOSIGNAL);
            uint8_t drain[4096];
            while (recv(client, drain, sizeof drain, MSG_DONTWAIT) > 0)
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });

    // One restore of each kind, the variants in turn (the first state leaves the default multi's rack unit and
    // sampled library), with a save after each. Under ThreadSanitizer a restore takes seconds: three keep it bounded.
    constexpr int kRestores = 3;
    for (int k = 0; k < kRestores; ++k)
    {
        const VariantSources& variant = sources[static_cast<size_t>((k + 1) % kVariants)];
        switch (k % 3)
        {
        case 0:
            EXPECT_EQ(master->setChunk(variant.state.c_str(), static_cast<int>(variant.state.size()) + 1), 1);
            break;
        case 1:
            EXPECT_EQ(partOf(*master, 0).loadPatchFromFile(variant.patchFile.c_str(), "Nimbra", -1), 1);
            break;
        default:
            master->loadMultiFromFile(variant.multiFile.c_str(), "", 0);
            break;
        }
        XjString saved;
        master->getChunk(saved);
        EXPECT_GT(saved.getLength(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    audio.join();
    editor.join();
    remoteClient.join();
    close(client);
    remote.reset();
    master->waitForBackgroundJobs();

    EXPECT_GT(blocks, 0);
    EXPECT_TRUE(clean);
    master->cleanup();
}
