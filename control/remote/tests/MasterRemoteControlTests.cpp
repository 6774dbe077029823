// The service on the product's master engine: a client's change reaches the
// engine, and the engine's changes reach the client.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterRemoteControl.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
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
    for (int i = 0; i < 300 && master.getParameterValue(146) != 1.0f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
