#include "control/remote/OrraLiveService.h"
#include "control/remote/tests/RemoteTestClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kPerPart = 2936;
int partId(int part, int local) { return 662 + part * kPerPart + local; }

/** Records what the service asks of the engine; values are a fixed function of the id. */
class FakeHost : public RemoteControlHost
{
public:
    struct Change
    {
        int id;
        float value;
        bool operator==(const Change& o) const { return id == o.id && value == o.value; }
    };

    int getPartCount() override { return 8; }
    int getParamsPerPart() override { return kPerPart; }
    float getParameter(int id) override
    {
        if (id == 302) return listAllParts.load() ? 1.0f : 0.0f;
        if (id >= 27 && id < 35) return id == 29 ? 1.0f : 0.0f;
        if (id >= 662 && (id - 662) % kPerPart == 2546) return 0.0f; // no part held
        return static_cast<float>(id % 1000) / 1000.0f;
    }
    void reportParameterChange(int id, float value) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        changes.push_back({id, value});
    }
    void applyControlChange(int id, float value) override { reportParameterChange(-id, value); }
    std::string getPatchName(int part) override
    {
        return part == 1 ? std::string(300, 'x') : "Patch " + std::to_string(part);
    }
    void stepMultiBrowser(int step) override { reportParameterChange(-1000, static_cast<float>(step)); }
    void stepPartBrowser(int part, int step) override
    {
        reportParameterChange(-2000 - part, static_cast<float>(step));
    }
    void collectMultiNames(std::vector<std::string>& names, int maxCount) override
    {
        for (int i = 0; i < std::min(listLength.load(), maxCount + 5); ++i)
            names.push_back("Multi " + std::to_string(i) + std::string(nameSize.load(), 'm'));
    }
    void collectPartBrowserNames(int part, std::vector<std::string>& names, int) override
    {
        if (part == 0) names = {"First", "Second"};
    }

    std::vector<Change> takeChanges()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(changes, {});
    }
    /** Waits (bounded) until at least n changes are recorded. */
    std::vector<Change> waitChanges(size_t n)
    {
        for (int i = 0; i < 300; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (changes.size() >= n) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return takeChanges();
    }

    std::atomic<int> listLength{3};
    std::atomic<int> nameSize{0};
    std::atomic<bool> listAllParts{false};

private:
    std::mutex mutex;
    std::vector<Change> changes;
};

/** The shared client, with the greeting of the fake host. */
class Client : public RemoteTestClient
{
public:
    using RemoteTestClient::RemoteTestClient;

    /** Reads the whole greeting of an eight-part host with the fake's lists. */
    void readGreeting(int multiEntries)
    {
        ASSERT_EQ(read(4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
        for (int i = 0; i < 8 + 406 + multiEntries + 2; ++i)
            ASSERT_FALSE(readReply().empty()) << "reply " << i;
    }
};

/** The service, counting the bytes it has handled so a test can wait for its reads. */
class CountingService : public OrraLiveService
{
public:
    using OrraLiveService::OrraLiveService;
    /** The thread calls the override: stop it before this part of the object goes. */
    ~CountingService() override { stop(); }
    void dataReceived(int client, const uint8_t* data, int count) override
    {
        OrraLiveService::dataReceived(client, data, count);
        handled += count;
    }
    /** Waits (bounded) until total bytes have been handled. */
    void waitHandled(long total)
    {
        for (int i = 0; i < 500 && handled.load() < total; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::atomic<long> handled{0};
};

const std::vector<uint8_t> kSet146 = {0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};

class OrraLiveServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCPServerSettings settings;
        settings.port = 0;
        settings.sendTimeoutMs = 300;
        ASSERT_TRUE(service.start(settings));
    }

    FakeHost host;
    CountingService service{host, nullptr};
};
} // namespace

TEST_F(OrraLiveServiceTest, NewClientReceivesGreetingPartsValuesAndLists)
{
    Client client(service.getPort());
    ASSERT_TRUE(client.ok);
    EXPECT_EQ(client.read(4), (std::vector<uint8_t>{0x04, 0x04, 0x0A, 0x04}));
    const RemoteParamTable table(kPerPart);
    for (int p = 0; p < 8; ++p)
    {
        const std::vector<uint8_t> info = client.readReply();
        ASSERT_GE(info.size(), 5u);
        EXPECT_EQ(info[1], 0);
        EXPECT_EQ(info[3], p | (p == 2 ? 0x80 : 0)) << "part " << p;
        const std::string name(reinterpret_cast<const char*>(info.data() + 4));
        EXPECT_EQ(name, p == 1 ? std::string(250, 'x') : "Patch " + std::to_string(p));
    }
    for (int i = 0; i < 406; ++i)
    {
        const std::vector<uint8_t> value = client.readReply();
        ASSERT_EQ(value.size(), 11u);
        EXPECT_EQ(value[1], 1);
        EXPECT_EQ(RemoteProtocol::readInt32(value.data() + 3), i);
        EXPECT_EQ(RemoteProtocol::readFloat32(value.data() + 7), host.getParameter(table.tableId(i)));
    }
    for (int k = 0; k < 3; ++k)
    {
        const std::vector<uint8_t> entry = client.readReply();
        EXPECT_EQ(entry[1], 2);
        EXPECT_EQ(entry[3], k == 0 ? 1 : 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(entry.data() + 4), ("Multi " + std::to_string(k)).c_str());
    }
    const std::vector<uint8_t> first = client.readReply();
    EXPECT_EQ(first, (std::vector<uint8_t>{11, 3, 0x0A, 0, 1, 'F', 'i', 'r', 's', 't', 0}));
    EXPECT_EQ(client.readReply()[4], 0);
}

TEST_F(OrraLiveServiceTest, ClientMessagesReachTheHost)
{
    using C = FakeHost::Change;
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> writes;
        std::vector<C> expected;
    };
    auto value = [](int index, float v)
    {
        std::vector<uint8_t> m = {0x02, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(m.data() + 2, &index, 4);
        std::memcpy(m.data() + 6, &v, 4);
        return m;
    };
    const std::vector<uint8_t> touch = {0x09, 0x0A};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"index 5 sets master 146", {kSet146}, {{146, 1.0f}}},
        {"index 406 is ignored", {value(406, 0.5f), kSet146}, {{146, 1.0f}}},
        {"split across reads", {{0x02, 0x0A, 0x05, 0}, {0, 0, 0x00, 0x00}, {0x80, 0x3F}}, {{146, 1.0f}}},
        {"several in one read", {{0x03, 0x0A, 0x05, 0x0A, 0x02, 0x08, 0x0A, 0x01, 0x04}},
         {{-1000, -1.0f}, {-1000, 2.0f}, {-2001, 4.0f}}},
        {"NaN and infinity refused", {value(5, nan), value(6, INFINITY), kSet146}, {{146, 1.0f}}},
        {"values clamped", {value(0, 7.0f)}, {{141, 1.0f}}},
        {"part 0 held", {value(112, 0.5f)}, {{partId(0, 2536), 0.5f}, {partId(0, 2546), 1.0f}}},
        {"live switch slots 1..8 only",
         {{0x01, 0x0A, 0x80, 0x01, 0x0A, 0x89, 0x01, 0x0A, 0xFF, 0x01, 0x0A, 0x03, 0x01, 0x0A, 0x88}},
         {{-34, 1.0f}}},
        {"unknown types skipped", {{0x77, 0x0A, 0x00, 0x0A, 0x06, 0x0A, 0x02}}, {{-2002, -1.0f}}},
        {"browser of a missing part ignored", {{0x07, 0x0A, 0x09, 0x08, 0x0A, 0x63, 0x00}, kSet146}, {{146, 1.0f}}},
        {"bad marker drops the block", {{0x03, 0x0B, 0x03, 0x0A}, kSet146}, {{146, 1.0f}}},
        {"oversized garbage", {std::vector<uint8_t>(1000, 0x02), kSet146}, {{146, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        Client client(service.getPort());
        client.readGreeting(3);
        for (const auto& bytes : c.writes)
        {
            // Each write is handled before the next is sent, so each arrives as its own block.
            const long before = service.handled.load();
            client.write(bytes);
            service.waitHandled(before + static_cast<long>(bytes.size()));
        }
        // A touch ends every case, so its disconnect report marks that all bytes were handled.
        client.write(touch);
        close(client.fd);
        client.fd = socket(AF_INET, SOCK_STREAM, 0);
        std::vector<C> got = host.waitChanges(c.expected.size() + 8);
        ASSERT_EQ(got.size(), c.expected.size() + 8) << c.name;
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(got[c.expected.size() + p], (C{partId(p, 2546), 0.0f})) << c.name;
        got.resize(c.expected.size());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(OrraLiveServiceTest, ParameterChangesAreMirroredFromAnyThread)
{
    Client client(service.getPort());
    client.readGreeting(3);
    std::thread audio([this] { service.parameterChanged(146, 0.25f); });
    audio.join();
    const std::vector<uint8_t> reply = client.readReply();
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(RemoteProtocol::readInt32(reply.data() + 3), 5);
    service.parameterChanged(29, 1.0f);
    const std::vector<uint8_t> info = client.readReply();
    EXPECT_EQ(info[1], 0);
    EXPECT_EQ(info[3], 0x82);
    service.parameterChanged(partId(0, 2691), 0.0f);
    EXPECT_EQ(client.readReply()[1], 3);
    EXPECT_EQ(client.readReply()[1], 3);
}

TEST_F(OrraLiveServiceTest, PartialMessageOfAGoneClientNeverReachesTheNext)
{
    {
        Client first(service.getPort());
        first.readGreeting(3);
        first.write({0x02, 0x0A, 0x05, 0x00});
    }
    Client second(service.getPort());
    second.readGreeting(3);
    // The tail of the first client's message, then a message of the second's own.
    const long before = service.handled.load();
    second.write({0x00, 0x00, 0x00, 0x00, 0x80, 0x3F});
    service.waitHandled(before + 6);
    second.write({0x09, 0x0A});
    close(second.fd);
    second.fd = -1;
    const std::vector<FakeHost::Change> got = host.waitChanges(8);
    ASSERT_EQ(got.size(), 8u);
    for (const auto& change : got)
        EXPECT_EQ(change.value, 0.0f);
}

TEST_F(OrraLiveServiceTest, ClientThatNeverReadsIsDroppedAndOthersAreServed)
{
    host.listLength = 75;
    host.nameSize = 240;
    host.listAllParts = true;
    Client stuck(service.getPort(), 4096);
    ASSERT_TRUE(stuck.ok);
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    // The audio thread keeps reporting changes; none of its calls may wait on the client.
    std::thread audio(
        [&]
        {
            while (!done)
            {
                service.parameterChanged(120, 1.0f);
                service.parameterChanged(partId(0, 2691), 1.0f);
                ++calls;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // The reports go on while the stuck client's replies pile up (a client is served at once, so the
    // reports are counted before the next client comes, not while it waits).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Client next(service.getPort());
    const std::vector<uint8_t> greeting = next.read(4);
    done = true;
    audio.join();
    EXPECT_EQ(greeting, (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    EXPECT_GE(calls.load(), 200);
}

TEST_F(OrraLiveServiceTest, ManyClientsAndConnectStormsLeaveTheServiceWorking)
{
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(service.getPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 50; ++i)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back(fd);
    }
    for (int fd : sockets)
        close(fd);
    // A storm of clients that connect, send half a message or nothing, and leave at once.
    for (int i = 0; i < 200; ++i)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd out{fd, POLLOUT, 0};
        if (i % 2 == 0 && poll(&out, 1, 50) == 1) ::send(fd, kSet146.data(), 5, MSG_NOSIGNAL);
        close(fd);
    }
    Client client(service.getPort());
    client.readGreeting(3);
    client.write(kSet146);
    EXPECT_EQ(host.waitChanges(1).back(), (FakeHost::Change{146, 1.0f}));
}

TEST_F(OrraLiveServiceTest, StopClosesThePortAndDestructionJoins)
{
    const int port = service.getPort();
    {
        Client client(port);
        client.readGreeting(3);
        service.stop();
        EXPECT_TRUE(client.read(1).empty()); // the server closed the connection
    }
    EXPECT_FALSE(service.isRunning());
    Client refused(port);
    EXPECT_FALSE(refused.ok);

    // A service destroyed while a client is connected returns and joins its thread.
    auto other = std::make_unique<OrraLiveService>(host, nullptr);
    TCPServerSettings settings;
    settings.port = 0;
    ASSERT_TRUE(other->start(settings));
    Client client(other->getPort());
    client.readGreeting(3);
    other.reset();
    EXPECT_TRUE(client.read(1).empty());
}

namespace
{
/** A registrar whose socket is a pipe the test can make readable. */
class FakeRegistrar : public DnsSdRegistrar
{
public:
    struct Log
    {
        std::atomic<int> announced{0}, processed{0}, withdrawn{0}, port{0};
        std::string type;
        bool accept = true;
        int pipe[2] = {-1, -1};
    };
    explicit FakeRegistrar(Log& l) : log(l) {}
    bool announce(const char* type, int port) override
    {
        log.type = type;
        log.port = port;
        ++log.announced;
        return log.accept;
    }
    int socketFd() const override { return log.pipe[0]; }
    void processResult() override
    {
        char byte;
        while (read(log.pipe[0], &byte, 1) == 1) {}
        ++log.processed;
    }
    void withdraw() override { ++log.withdrawn; }

private:
    Log& log;
};
} // namespace

TEST(OrraLiveServiceAnnouncement, AnnouncesAndServesWithOrWithoutTheRegistrar)
{
    for (bool accept : {true, false})
    {
        FakeHost host;
        FakeRegistrar::Log log;
        log.accept = accept;
        ASSERT_EQ(pipe2(log.pipe, O_NONBLOCK), 0);
        {
            OrraLiveService service(host, std::make_unique<FakeRegistrar>(log));
            TCPServerSettings settings;
            settings.port = 0;
            ASSERT_TRUE(service.start(settings));
            Client client(service.getPort());
            client.readGreeting(3); // served either way
            EXPECT_EQ(log.type, "_orra-live._tcp");
            EXPECT_EQ(log.port.load(), service.getPort());
            const char byte = 1;
            ASSERT_EQ(write(log.pipe[1], &byte, 1), 1);
            for (int i = 0; i < 300 && accept && log.processed == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(log.processed.load(), accept ? 1 : 0);
        }
        EXPECT_EQ(log.withdrawn.load(), accept ? 1 : 0) << "accept " << accept;
        close(log.pipe[0]);
        close(log.pipe[1]);
    }
}

namespace
{
/** Whether fd has bytes (or its end) to read within ms. */
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}
} // namespace

/** The service on a free port with the default timeouts. */
class OrraLiveServiceSideBySide : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCPServerSettings settings;
        settings.port = 0;
        ASSERT_TRUE(service.start(settings));
    }

    FakeHost host;
    CountingService service{host, nullptr};
};

TEST_F(OrraLiveServiceSideBySide, ThreadedGoodClientIsGreetedWhateverOthersDo)
{
    // Eight clients made before it fill every place: silent ones and one that has sent the first byte
    // of a message. A good client is greeted within a second and served; the one silent longest gives
    // way to it, the others are still served.
    std::vector<std::unique_ptr<Client>> others;
    for (int i = 0; i < 8; ++i)
    {
        others.push_back(std::make_unique<Client>(service.getPort()));
        ASSERT_TRUE(others.back()->ok);
    }
    others[1]->write({0x09}); // the first byte of a message whose rest comes later
    const auto start = std::chrono::steady_clock::now();
    Client good(service.getPort(), 1 << 20);
    ASSERT_TRUE(readable(good.fd, 1000)) << "not greeted within a second";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    good.readGreeting(3);
    good.write(kSet146);
    EXPECT_EQ(host.waitChanges(1).back(), (FakeHost::Change{146, 1.0f}));
    // Every client was greeted; seven besides the good one still hear the changes.
    others[1]->write({0x0A});
    for (auto& other : others)
        other->readGreeting(3);
    service.parameterChanged(132, 0.25f);
    EXPECT_EQ(good.readReply().size(), 11u);
    int served = 0;
    for (auto& other : others)
        served += other->readReply().size() == 11u ? 1 : 0;
    EXPECT_EQ(served, 7);
}

TEST_F(OrraLiveServiceSideBySide, ThreadedEveryClientHearsTheChangesAndTheLastHolderLetsGo)
{
    Client first(service.getPort());
    first.readGreeting(3);
    Client second(service.getPort());
    second.readGreeting(3);
    service.parameterChanged(132, 0.25f);
    for (Client* client : {&first, &second})
    {
        const std::vector<uint8_t> reply = client->readReply();
        ASSERT_EQ(reply.size(), 11u);
        EXPECT_EQ(reply[3], 32); // table index of master 132
    }
    // Both hold the parts: the parts are let go when the second of them goes.
    first.write({0x09, 0x0A});
    second.write({0x09, 0x0A});
    service.waitHandled(4);
    host.takeChanges();
    close(first.fd);
    first.fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(host.takeChanges().empty());
    close(second.fd);
    second.fd = -1;
    EXPECT_EQ(host.waitChanges(8).size(), 8u);
}
