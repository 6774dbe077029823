#pragma once

// A loopback client of the remote-control service for tests: raw reads and writes, and one reply at a time.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

/** A loopback client whose reads give up after a few seconds. */
class RemoteTestClient
{
public:
    explicit RemoteTestClient(int port, int receiveBuffer = 0)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RemoteTestClient() { close(fd); }
    RemoteTestClient(const RemoteTestClient&) = delete;
    RemoteTestClient& operator=(const RemoteTestClient&) = delete;

    void write(const std::vector<uint8_t>& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    /** Exactly n bytes, or fewer when the server closes or the read times out. */
    std::vector<uint8_t> read(size_t n)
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
    /** The greeting and the product's first replies, the eight parts' information and the 406 values. */
    void readGreetingAndValues()
    {
        ASSERT_TRUE(ok);
        ASSERT_EQ(read(4), (std::vector<uint8_t>{4, 4, 0x0A, 4}));
        for (int i = 0; i < 8 + 406; ++i)
            ASSERT_FALSE(readReply().empty()) << "reply " << i;
    }
    /** One reply: its length byte, then the rest. */
    std::vector<uint8_t> readReply()
    {
        std::vector<uint8_t> reply = read(1);
        if (reply.empty()) return reply;
        const std::vector<uint8_t> rest = read(reply[0] - 1u);
        reply.insert(reply.end(), rest.begin(), rest.end());
        return reply;
    }

    int fd = -1;
    bool ok = false;
};
