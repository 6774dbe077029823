// The service on the product's master engine: a client's change reaches the
// engine, and the engine's changes reach the client.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterRemoteControl.h"
#include "content/index/ObjectLoader.h"
#include "control/remote/tests/RemoteTestClient.h"
#include "engine/part/XjEngineCB.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace
{
/** The engine's folders in a fresh place named name, below the test's temporary folder. */
void useFreshHome(const char* name)
{
    const std::string home = testing::TempDir() + name;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
}

/** Reads the greeting, the part information and the values a client gets first. */
void readGreetingAndValues(RemoteTestClient& client)
{
    ASSERT_TRUE(client.ok);
    EXPECT_EQ(client.read(4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    for (int i = 0; i < 8 + 406; ++i)
        ASSERT_FALSE(client.readReply().empty()) << "reply " << i;
}
} // namespace

TEST(MasterRemoteControl, ClientSetsMasterParameterAndSeesTheEngineChange)
{
    // The engine's folders in a fresh place; no announcement on the network.
    useFreshHome("nimbra-remote-master");
    KestrinMasterEngine master(nullptr);
    MasterRemoteControl remote(master, nullptr);
    ASSERT_TRUE(remote.start(0));
    RemoteTestClient client(remote.getPort());
    readGreetingAndValues(client);
    ASSERT_FALSE(HasFatalFailure());

    const uint8_t set146[] = {0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};
    ASSERT_EQ(::send(client.fd, set146, sizeof set146, 0), static_cast<ssize_t>(sizeof set146));
    // The change waits for the audio thread's block start, which this thread stands in for.
    for (int i = 0; i < 300 && master.getParameterValue(146) != 1.0f; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remote.applyQueuedChanges();
    }
    EXPECT_EQ(master.getParameterValue(146), 1.0f);

    master.setParameterAndNotify(132, 0.25f, 0);
    const std::vector<uint8_t> reply = client.readReply();
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[3], 32); // table index of master 132
}

namespace
{
/** The product's master with its own service on a free port instead of the fixed one. */
class FreePortMaster : public KestrinMasterEngine
{
public:
    FreePortMaster() : KestrinMasterEngine(nullptr) {}

protected:
    bool startRemoteControl() override { return startRemoteControlOn(0); }
};
} // namespace

TEST(MasterRemoteControl, HostAutomationIsMirroredToTheClientAndTheSwitchStopsTheService)
{
    useFreshHome("nimbra-remote-automation");
    FreePortMaster master;
    EXPECT_FALSE(master.isRemoteControlRunning());
    master.setParameter(273, 1.0f, 0, 1);
    ASSERT_TRUE(master.isRemoteControlRunning());
    RemoteTestClient client(master.getRemoteControlPort());
    readGreetingAndValues(client);
    ASSERT_FALSE(HasFatalFailure());

    // The plain setter is the road host automation takes: no listener hears it.
    master.setParameter(132, 0.25f);
    const std::vector<uint8_t> reply = client.readReply();
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[3], 32);
    float value = 0.0f;
    std::memcpy(&value, &reply[7], sizeof value);
    EXPECT_EQ(value, 0.25f);

    master.setParameter(273, 0.0f, 0, 1);
    EXPECT_FALSE(master.isRemoteControlRunning());
    EXPECT_TRUE(client.read(1).empty()) << "the client is disconnected";
}

namespace
{
/** A host that notes which thread hands it each change. */
class ThreadNotingHost : public XjEngineCB
{
public:
    float getTempo() override { return 120.0f; }
    void getTimeSignature(int& numerator, int& denominator) override { numerator = denominator = 4; }
    double getTransport(XjHostTransport&, float) override { return 0.0; }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
    void engineParamChanged(int id, float value, int, int) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        changes.push_back({id, value, std::this_thread::get_id()});
    }
    struct Change
    {
        int id;
        float value;
        std::thread::id thread;
    };
    std::vector<Change> taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return changes;
    }

private:
    std::mutex mutex;
    std::vector<Change> changes;
};
} // namespace

TEST(MasterRemoteControl, ThreadedClientChangesReachTheEngineOnTheAudioThread)
{
    useFreshHome("nimbra-remote-audio-thread");
    FreePortMaster master;
    ThreadNotingHost host;
    master.setHostCallback(&host);
    master.setParameter(273, 1.0f, 0, 1);
    ASSERT_TRUE(master.isRemoteControlRunning());
    RemoteTestClient client(master.getRemoteControlPort());
    readGreetingAndValues(client);
    ASSERT_FALSE(HasFatalFailure());

    // Table index 5 (master 146) to 1.0, then live switch 2 (master 28).
    const uint8_t messages[] = {0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x0A, 0x82};
    ASSERT_EQ(::send(client.fd, messages, sizeof messages, 0), static_cast<ssize_t>(sizeof messages));
    // This thread renders: every change reaches the engine here, none on the service's thread.
    const std::thread::id audio = std::this_thread::get_id();
    for (int i = 0; i < 300 && host.taken().size() < 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        master.render(nullptr, 0, 0, nullptr, 1.0f, 0.5f, 0, 0);
    }
    const std::vector<ThreadNotingHost::Change> changes = host.taken();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, 146);
    EXPECT_EQ(changes[0].value, 1.0f);
    EXPECT_EQ(changes[1].id, 26 + 2);
    EXPECT_GT(changes[1].value, 0.5f);
    for (const auto& change : changes)
        EXPECT_EQ(change.thread, audio) << "change of " << change.id << " applied on another thread";
    master.setParameter(273, 0.0f, 0, 1);
    master.setHostCallback(nullptr);
}

namespace
{
/** A browser standing in for the editor's: fixed rows, and a note of every step it is asked for. */
class FakeBrowser : public ObjectLoader
{
public:
    explicit FakeBrowser(std::vector<std::string> rowNames) : rows(std::move(rowNames)) {}
    void stepAndLoad(bool forward) override { note(forward ? "next" : "previous"); }
    void loadEntryAt(int n) override { note("entry " + std::to_string(n)); }
    void getEntryName(int n, XjString& out) override
    {
        out = n >= 0 && n < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(n)].c_str() : "";
    }
    void stepColumnChoice(bool, int, float) override { note("column"); }

    /** Waits (bounded) until n steps are noted, then takes them. */
    std::vector<std::string> waitSteps(size_t n)
    {
        for (int i = 0; i < 300 && count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(steps, {});
    }

private:
    void note(const std::string& step)
    {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back(step);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return steps.size();
    }
    std::vector<std::string> rows;
    std::mutex mutex;
    std::vector<std::string> steps;
};

/** A list entry's flag and name: type 2 (multi) or 3 (part, whose index must be part). */
std::pair<int, std::string> listEntry(const std::vector<uint8_t>& reply, int type, int part = -1)
{
    if (reply.size() < 5 || reply[1] != type) return {-1, "type " + std::to_string(reply.size() > 1 ? reply[1] : -1)};
    size_t at = 3;
    if (type == 3 && reply[at++] != part) return {-1, "part " + std::to_string(reply[3])};
    const int first = reply[at++];
    return {first, std::string(reinterpret_cast<const char*>(&reply[at]))};
}
} // namespace

TEST(MasterRemoteControl, ListsComeFromTheRegisteredBrowsersAndStepsReachThem)
{
    useFreshHome("nimbra-remote-lists");
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    ASSERT_NE(master.getPart(2), nullptr);
    FakeBrowser multis({"Big Stack", "Quiet Room"});
    FakeBrowser patches({"Warm Pad", "Deep Bass", "Bell"});
    // Only the multi browser and part 3's are open; the other parts have none.
    master.getBrowserLoaderSlot().set(&multis);
    master.getPart(2)->getBrowserLoaderSlot().set(&patches);
    MasterRemoteControl remote(master, nullptr);
    ASSERT_TRUE(remote.start(0));
    RemoteTestClient client(remote.getPort());
    readGreetingAndValues(client);
    ASSERT_FALSE(HasFatalFailure());

    // The multi list, then each part's: only part 3 has one. The first entry is flagged.
    using Entry = std::pair<int, std::string>;
    EXPECT_EQ(listEntry(client.readReply(), 2), (Entry{1, "Big Stack"}));
    EXPECT_EQ(listEntry(client.readReply(), 2), (Entry{0, "Quiet Room"}));
    EXPECT_EQ(listEntry(client.readReply(), 3, 2), (Entry{1, "Warm Pad"}));
    EXPECT_EQ(listEntry(client.readReply(), 3, 2), (Entry{0, "Deep Bass"}));
    EXPECT_EQ(listEntry(client.readReply(), 3, 2), (Entry{0, "Bell"}));

    // Multi: next, previous, entry 1; part 3: next, previous, entry 2; steps of parts without a browser
    // (part 1) or past the last part (9) reach nobody.
    const uint8_t steps[] = {0x03, 0x0A, 0x04, 0x0A, 0x05, 0x0A, 1,    0x06, 0x0A, 0,    0x06, 0x0A, 2, 0x07,
                             0x0A, 2,    0x08, 0x0A, 2,    2,    0x08, 0x0A, 8, 0,    0x06, 0x0A, 0xFF};
    ASSERT_EQ(::send(client.fd, steps, sizeof steps, 0), static_cast<ssize_t>(sizeof steps));
    EXPECT_EQ(multis.waitSteps(3), (std::vector<std::string>{"next", "previous", "entry 1"}));
    EXPECT_EQ(patches.waitSteps(3), (std::vector<std::string>{"next", "previous", "entry 2"}));

    // The service still answers: an engine change is mirrored.
    master.setParameterAndNotify(132, 0.25f, 0);
    const std::vector<uint8_t> reply = client.readReply();
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[3], 32);

    // A browser that comes while the client is there, and one that lists anew, send their lists again.
    FakeBrowser firstPart({"Organ"});
    master.getPart(0)->getBrowserLoaderSlot().set(&firstPart);
    EXPECT_EQ(listEntry(client.readReply(), 3, 0), (Entry{1, "Organ"}));
    master.getBrowserLoaderSlot().listChanged();
    EXPECT_EQ(listEntry(client.readReply(), 2), (Entry{1, "Big Stack"}));
    EXPECT_EQ(listEntry(client.readReply(), 2), (Entry{0, "Quiet Room"}));
    master.getPart(0)->getBrowserLoaderSlot().clear(&firstPart);

    // Browsers that leave (the editor closed) leave empty lists behind.
    master.getBrowserLoaderSlot().clear(&multis);
    master.getPart(2)->getBrowserLoaderSlot().clear(&patches);
    std::vector<std::string> names{"stale"};
    remote.collectMultiNames(names, 75);
    EXPECT_TRUE(names.empty());
    remote.collectPartBrowserNames(2, names, 75);
    EXPECT_TRUE(names.empty());
    remote.stepPartBrowser(2, -1);
    remote.stepMultiBrowser(0);
    EXPECT_TRUE(patches.waitSteps(0).empty());
    EXPECT_TRUE(multis.waitSteps(0).empty());
}
