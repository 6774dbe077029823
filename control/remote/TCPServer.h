#pragma once

#include "control/remote/DnsSdRegistrar.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/** What the server tells its owner; every call comes from the server's thread. */
class TCPServerCallback
{
public:
    virtual ~TCPServerCallback() = default;
    /** A block of count bytes arrived from client (0 .. TCPServer::kMaxClients - 1). */
    virtual void dataReceived(int client, const uint8_t* data, int count) = 0;
    /** A client was accepted into slot client. */
    virtual void connected(int client) = 0;
    /** The client of slot client went away (or was dropped); the slot is free again. */
    virtual void disconnected(int client) = 0;
    /** Called every idle interval while any client is connected: the place to send queued replies. */
    virtual void idle() {}
};

/** Where and how the server listens. */
struct TCPServerSettings
{
    /** Numeric IPv4 address to bind; loopback unless the user configures another. */
    std::string address = "127.0.0.1";
    /** 0 picks a free port (tests). */
    int port = 1582;
    /** A client whose replies wait this long without it taking a byte is dropped. */
    int sendTimeoutMs = 2000;
    /** How often idle runs while a client is connected. */
    int idleIntervalMs = 10;
};

/**
    A TCP server on its own thread that serves up to kMaxClients clients side by side, optionally
    announced through DNS-SD. The thread sleeps in poll on its sockets and a wake pipe; replies are
    queued per client and written as each client takes them, so no client waits on another. When
    every slot is taken, a new connection takes the slot of the client that has been silent longest.
*/
class TCPServer
{
public:
    static constexpr int kReceiveSize = 256;
    static constexpr int kMaxClients = 8;
    /** Reply bytes a client may leave untaken before it is dropped. */
    static constexpr size_t kMaxPendingBytes = 1 << 20;

    /** registrar may be null (no announcement). */
    TCPServer(TCPServerCallback& callback, std::unique_ptr<DnsSdRegistrar> registrar);
    /** Stops and joins the thread. */
    ~TCPServer();

    /** Binds, listens and starts the thread; false (logged) when the address cannot be bound. */
    bool start(const TCPServerSettings& settings);
    /** Closes the clients and the listener and joins the thread; safe to call twice. */
    void stop();
    bool isRunning() const { return thread.joinable(); }
    /** The port listened on, 0 when not listening. */
    int getPort() const { return port; }

    /**
        Queues the bytes for a client and writes what it takes now (server thread only). False when the
        client is not connected or is being dropped (it left, or left too much untaken).
    */
    bool send(int client, const uint8_t* bytes, int count);

private:
    struct Client
    {
        int fd = -1;
        bool broken = false;
        /** When the client last sent bytes (or was accepted). */
        std::chrono::steady_clock::time_point lastHeard;
        /** When the client last took reply bytes, or its queue was last empty. */
        std::chrono::steady_clock::time_point lastTaken;
        std::vector<uint8_t> pending;
    };

    void run();
    void acceptClient();
    void receiveFromClient(int client);
    void flush(int client);
    void dropClient(int client);
    void closeAll();

    TCPServerCallback& callback;
    std::unique_ptr<DnsSdRegistrar> registrar;
    TCPServerSettings settings;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int listenFd = -1;
    std::array<Client, kMaxClients> clients;
    int wakePipe[2] = {-1, -1};
    int port = 0;
    uint8_t buffer[kReceiveSize] = {};
};
