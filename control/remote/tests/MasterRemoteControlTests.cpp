// The service on the product's master engine: a client's change reaches the
// engine, and the engine's changes reach the client.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterRemoteControl.h"
#include "engine/part/XjEngineCB.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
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

std::vector<uint8_t> readBytes(int fd, size_t n)
{
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n)
    {
        const ssize_t r = recv(fd, out.data() + got, n - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

std::vector<uint8_t> readReply(int fd)
{
    std::vector<uint8_t> reply = readBytes(fd, 1);
    if (reply.empty()) return reply;
    const std::vector<uint8_t> rest = readBytes(fd, reply[0] - 1u);
    reply.insert(reply.end(), rest.begin(), rest.end());
    return reply;
}
} // namespace

TEST(MasterRemoteControl, ClientSetsMasterParameterAndSeesTheEngineChange)
{
    // The engine's folders in a fresh place; no announcement on the network.
    const std::string home = testing::TempDir() + "nimbra-remote-master";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    KestrinMasterEngine master(nullptr);
    MasterRemoteControl remote(master, nullptr);
    ASSERT_TRUE(remote.start(0));
    const int fd = connectTo(remote.getPort());
    EXPECT_EQ(readBytes(fd, 4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    for (int i = 0; i < 8 + 406; ++i) // part information, then every value; the engine keeps no lists yet
        ASSERT_FALSE(readReply(fd).empty()) << "reply " << i;

    const uint8_t set146[] = {0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};
    ASSERT_EQ(send(fd, set146, sizeof set146, 0), static_cast<ssize_t>(sizeof set146));
    // The change waits for the audio thread's block start, which this thread stands in for.
    for (int i = 0; i < 300 && master.getParameterValue(146) != 1.0f; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remote.applyQueuedChanges();
    }
    EXPECT_EQ(master.getParameterValue(146), 1.0f);

    master.setParameterAndNotify(132, 0.25f, 0);
    const std::vector<uint8_t> reply = readReply(fd);
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[3], 32); // table index of master 132
    close(fd);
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
    const std::string home = testing::TempDir() + "nimbra-remote-automation";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    FreePortMaster master;
    EXPECT_FALSE(master.isRemoteControlRunning());
    master.setParameter(273, 1.0f, 0, 1);
    ASSERT_TRUE(master.isRemoteControlRunning());
    const int fd = connectTo(master.getRemoteControlPort());
    EXPECT_EQ(readBytes(fd, 4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    for (int i = 0; i < 8 + 406; ++i)
        ASSERT_FALSE(readReply(fd).empty()) << "reply " << i;

    // The plain setter is the road host automation takes: no listener hears it.
    master.setParameter(132, 0.25f);
    const std::vector<uint8_t> reply = readReply(fd);
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[3], 32);
    float value = 0.0f;
    std::memcpy(&value, &reply[7], sizeof value);
    EXPECT_EQ(value, 0.25f);

    master.setParameter(273, 0.0f, 0, 1);
    EXPECT_FALSE(master.isRemoteControlRunning());
    EXPECT_TRUE(readBytes(fd, 1).empty()) << "the client is disconnected";
    close(fd);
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
    const std::string home = testing::TempDir() + "nimbra-remote-audio-thread";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    FreePortMaster master;
    ThreadNotingHost host;
    master.setHostCallback(&host);
    master.setParameter(273, 1.0f, 0, 1);
    ASSERT_TRUE(master.isRemoteControlRunning());
    const int fd = connectTo(master.getRemoteControlPort());
    EXPECT_EQ(readBytes(fd, 4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    for (int i = 0; i < 8 + 406; ++i)
        ASSERT_FALSE(readReply(fd).empty()) << "reply " << i;

    // Table index 5 (master 146) to 1.0, then live switch 2 (master 28).
    const uint8_t messages[] = {0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x0A, 0x82};
    ASSERT_EQ(send(fd, messages, sizeof messages, 0), static_cast<ssize_t>(sizeof messages));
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
    close(fd);
    master.setParameter(273, 0.0f, 0, 1);
    master.setHostCallback(nullptr);
}
