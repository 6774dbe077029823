#pragma once

#include "control/remote/DnsSdRegistrar.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

/** What the server tells its owner; every call comes from the server's thread. */
class TCPServerCallback
{
public:
    virtual ~TCPServerCallback() = default;
    /** A block of count bytes arrived from the client. */
    virtual void dataReceived(const uint8_t* data, int count) = 0;
    /** A client was accepted. */
    virtual void connected() = 0;
    /** The client went away (or was dropped). */
    virtual void disconnected() = 0;
    /** Called every idle interval while a client is connected: the place to send queued replies. */
    virtual void idle() {}
};

/** Where and how the server listens. */
struct TCPServerSettings
{
    /** Numeric IPv4 address to bind; loopback unless the user configures another. */
    std::string address = "127.0.0.1";
    /** 0 picks a free port (tests). */
    int port = 1582;
    /** A client that takes no bytes for this long is dropped. */
    int sendTimeoutMs = 2000;
    /** How often idle runs while a client is connected. */
    int idleIntervalMs = 10;
    /**
        A client that has sent nothing for this long gives way to a connection
        that waits: it is dropped and the waiting one accepted.
    */
    int silentClientTimeoutMs = 10000;
};

/**
    A TCP server on its own thread that serves one client at a time (further
    connections wait in the backlog; a silent client gives way to them after
    silentClientTimeoutMs), optionally announced through DNS-SD.
    The thread sleeps in poll on its sockets and a wake pipe.
*/
class TCPServer
{
public:
    static constexpr int kReceiveSize = 256;

    /** registrar may be null (no announcement). */
    TCPServer(TCPServerCallback& callback, std::unique_ptr<DnsSdRegistrar> registrar);
    /** Stops and joins the thread. */
    ~TCPServer();

    /** Binds, listens and starts the thread; false (logged) when the address cannot be bound. */
    bool start(const TCPServerSettings& settings);
    /** Closes the client and the listener and joins the thread; safe to call twice. */
    void stop();
    bool isRunning() const { return thread.joinable(); }
    /** The port listened on, 0 when not listening. */
    int getPort() const { return port; }

    /**
        Sends the bytes to the current client (server thread only). A client that
        has gone or takes nothing for the send timeout is dropped; false then.
    */
    bool send(const uint8_t* bytes, int count);

private:
    void run();
    void acceptClient();
    void receiveFromClient();
    void dropClient();
    void closeAll();

    TCPServerCallback& callback;
    std::unique_ptr<DnsSdRegistrar> registrar;
    TCPServerSettings settings;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int listenFd = -1;
    int clientFd = -1;
    bool clientBroken = false;
    /** When the client last sent bytes (or was accepted). */
    std::chrono::steady_clock::time_point lastHeard;
    int wakePipe[2] = {-1, -1};
    int port = 0;
    uint8_t buffer[kReceiveSize] = {};
};
