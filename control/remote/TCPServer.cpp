/*
 * Runs a non-blocking listener and its clients on one thread built around poll. start opens the
 * sockets and the wake pipe before it launches run; stop sets a flag, wakes the poll and joins
 * before it closes them. Each round of run flushes and reads the clients, accepts at most one new
 * one, calls idle and then drops the clients marked broken. The callbacks run on that thread and
 * answer through send, so the client slots need no lock.
 */
#include "control/remote/TCPServer.h"

#include "foundation/DiagnosticsLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TCPServer::TCPServer(TCPServerCallback& cb, std::unique_ptr<DnsSdRegistrar> reg)
    : callback(cb), registrar(std::move(reg))
{
}

TCPServer::~TCPServer()
{
    stop();
}

bool TCPServer::start(const TCPServerSettings& s)
{
    // A second start keeps the current settings and ignores the new ones until stop has joined the
    // thread.
    if (isRunning()) return true;
    settings = s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings.port));
    if (inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1)
    {
        logMessage("Remote control: \"%s\" is no IPv4 address; not listening", settings.address.c_str());
        return false;
    }
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listenFd >= 0) setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd, 5) != 0 || pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        logMessage("Remote control: cannot listen on %s:%d (errno %d)", settings.address.c_str(), settings.port,
                   errno);
        closeAll();
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back here, before the thread
    // starts and announces it.
    socklen_t length = sizeof address;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Still true after an earlier stop; left so, the new thread would leave its loop at once.
    stopping = false;
    thread = std::thread([this] { run(); });
    logMessage("Remote control: listening on %s:%d", settings.address.c_str(), port);
    return true;
}

void TCPServer::stop()
{
    if (thread.joinable())
    {
        // The flag goes first, so that the thread finds it set when the byte wakes it. Without the
        // byte, a poll with no clients would sleep on with no timeout.
        stopping = true;
        const char byte = 1;
        [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
        thread.join();
    }
    closeAll();
}

void TCPServer::closeAll()
{
    for (int* fd : {&listenFd, &wakePipe[0], &wakePipe[1]})
    {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    for (Client& client : clients)
    {
        if (client.fd >= 0) close(client.fd);
        client = Client();
    }
    port = 0;
}

//==============================================================================
void TCPServer::run()
{
    if (registrar != nullptr && !registrar->announce("_orra-live._tcp", port)) registrar.reset();
    constexpr int kFirstClient = 3;
    while (!stopping)
    {
        pollfd fds[kFirstClient + kMaxClients] = {};
        fds[0] = {wakePipe[0], POLLIN, 0};
        fds[1] = {listenFd, POLLIN, 0};
        // poll skips negative descriptors and leaves their revents at 0, so a missing registrar or
        // an empty slot needs no special case, and registrar is not null where it is used below.
        fds[2] = {registrar != nullptr ? registrar->socketFd() : -1, POLLIN, 0};
        bool anyClient = false;
        for (int c = 0; c < kMaxClients; ++c)
        {
            const Client& client = clients[static_cast<size_t>(c)];
            // POLLOUT is asked for only while replies wait: a socket with room is writable all the
            // time and would keep poll from sleeping.
            const auto events = static_cast<short>(POLLIN | (client.pending.empty() ? 0 : POLLOUT));
            fds[kFirstClient + c] = {client.fd, events, 0};
            anyClient = anyClient || client.fd >= 0;
        }
        const int ready = poll(fds, kFirstClient + kMaxClients, anyClient ? settings.idleIntervalMs : -1);
        if (stopping) break;
        if (ready < 0 && errno != EINTR) break;
        if (fds[2].revents & POLLIN) registrar->processResult();
        for (int c = 0; c < kMaxClients; ++c)
        {
            const short revents = fds[kFirstClient + c].revents;
            if (clients[static_cast<size_t>(c)].fd < 0 || revents == 0) continue;
            if (revents & POLLOUT) flush(c);
            if (revents & (POLLIN | POLLHUP | POLLERR)) receiveFromClient(c);
        }
        // Accepting comes after the client loop, because a new client placed in a slot earlier
        // would be handled with the events polled for the slot's previous state.
        if (fds[1].revents & POLLIN) acceptClient();
        if (anyClient) callback.idle();
        const auto now = std::chrono::steady_clock::now();
        for (int c = 0; c < kMaxClients; ++c)
        {
            Client& client = clients[static_cast<size_t>(c)];
            if (client.fd < 0) continue;
            // A client that has taken nothing of its replies for the send timeout is not reading.
            if (!client.pending.empty() &&
                now - client.lastTaken >= std::chrono::milliseconds(settings.sendTimeoutMs))
                client.broken = true;
            // send and flush only mark a client broken, as they may run inside a callback;
            // dropping it here keeps disconnected from being called in the middle of connected or
            // idle.
            if (client.broken) dropClient(c);
        }
    }
    for (int c = 0; c < kMaxClients; ++c)
        if (clients[static_cast<size_t>(c)].fd >= 0) dropClient(c);
    if (registrar != nullptr) registrar->withdraw();
}

void TCPServer::acceptClient()
{
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int slot = -1;
    for (int c = 0; c < kMaxClients && slot < 0; ++c)
        if (clients[static_cast<size_t>(c)].fd < 0) slot = c;
    if (slot < 0)
    {
        // Every slot is taken: the client silent longest gives way, so that a new client is always served.
        slot = 0;
        for (int c = 1; c < kMaxClients; ++c)
            if (clients[static_cast<size_t>(c)].lastHeard < clients[static_cast<size_t>(slot)].lastHeard) slot = c;
        logMessage("Remote control: the client silent longest gives way to a new connection");
        // This calls disconnected for the slot before connected below, so the owner clears the old
        // client's state before the new one takes over.
        dropClient(slot);
    }
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Client& client = clients[static_cast<size_t>(slot)];
    client.fd = fd;
    client.broken = false;
    client.pending.clear();
    // Without a fresh lastHeard the newcomer would look like the client silent longest and be the
    // next to give way.
    client.lastHeard = client.lastTaken = std::chrono::steady_clock::now();
    callback.connected(slot);
}

void TCPServer::receiveFromClient(int c)
{
    Client& client = clients[static_cast<size_t>(c)];
    if (client.broken) return;
    // One read of at most 256 bytes per round, so a busy client cannot hold up the others; poll
    // reports what is left. A count of 0 means the client closed its side.
    const ssize_t count = recv(client.fd, buffer, sizeof buffer, 0);
    if (count > 0)
    {
        client.lastHeard = std::chrono::steady_clock::now();
        callback.dataReceived(c, buffer, static_cast<int>(count));
    }
    else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        client.broken = true;
}

void TCPServer::dropClient(int c)
{
    Client& client = clients[static_cast<size_t>(c)];
    close(client.fd);
    client.fd = -1;
    client.broken = false;
    client.pending.clear();
    client.pending.shrink_to_fit();
    // Called once fd is -1, so a send to this client from within the callback is refused.
    callback.disconnected(c);
}

bool TCPServer::send(int c, const uint8_t* bytes, int count)
{
    if (c < 0 || c >= kMaxClients) return false;
    Client& client = clients[static_cast<size_t>(c)];
    if (client.fd < 0 || client.broken) return false;
    // A reply is queued whole or not at all, since a cut one would put the client out of step with
    // the length bytes.
    if (client.pending.size() + static_cast<size_t>(std::max(count, 0)) > kMaxPendingBytes)
    {
        client.broken = true;
        return false;
    }
    // An empty queue restarts the clock; otherwise a long quiet spell before this reply would
    // count towards the send timeout.
    if (client.pending.empty()) client.lastTaken = std::chrono::steady_clock::now();
    client.pending.insert(client.pending.end(), bytes, bytes + std::max(count, 0));
    flush(c);
    return !client.broken;
}

void TCPServer::flush(int c)
{
    Client& client = clients[static_cast<size_t>(c)];
    size_t done = 0;
    while (done < client.pending.size() && !client.broken)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t sent = ::send(client.fd, client.pending.data() + done, client.pending.size() - done,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            done += static_cast<size_t>(sent);
            client.lastTaken = std::chrono::steady_clock::now();
        }
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break; // the client's window is full: the rest goes when poll says it has room
        else
            client.broken = true;
    }
    client.pending.erase(client.pending.begin(), client.pending.begin() + static_cast<std::ptrdiff_t>(done));
}
