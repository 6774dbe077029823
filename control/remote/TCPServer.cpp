#include "control/remote/TCPServer.h"

#include "foundation/DiagnosticsLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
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
    socklen_t length = sizeof address;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    stopping = false;
    thread = std::thread([this] { run(); });
    logMessage("Remote control: listening on %s:%d", settings.address.c_str(), port);
    return true;
}

void TCPServer::stop()
{
    if (thread.joinable())
    {
        stopping = true;
        const char byte = 1;
        [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
        thread.join();
    }
    closeAll();
}

void TCPServer::closeAll()
{
    for (int* fd : {&listenFd, &clientFd, &wakePipe[0], &wakePipe[1]})
    {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    port = 0;
}

//==============================================================================
void TCPServer::run()
{
    if (registrar != nullptr && !registrar->announce("_orra-live._tcp", port)) registrar.reset();
    while (!stopping)
    {
        // A client silent for the timeout no longer keeps a waiting connection out.
        const bool silent = clientFd >= 0 && std::chrono::steady_clock::now() - lastHeard >=
                                                 std::chrono::milliseconds(settings.silentClientTimeoutMs);
        pollfd fds[4] = {};
        fds[0] = {wakePipe[0], POLLIN, 0};
        fds[1] = {clientFd >= 0 ? clientFd : listenFd, POLLIN, 0};
        fds[2] = {registrar != nullptr ? registrar->socketFd() : -1, POLLIN, 0};
        fds[3] = {silent ? listenFd : -1, POLLIN, 0};
        const int ready = poll(fds, 4, clientFd >= 0 ? settings.idleIntervalMs : -1);
        if (stopping) break;
        if (ready < 0 && errno != EINTR) break;
        if (fds[2].revents & POLLIN) registrar->processResult();
        if ((fds[3].revents & POLLIN) && clientFd >= 0)
        {
            logMessage("Remote control: silent client dropped for a waiting connection");
            dropClient();
            acceptClient();
            continue;
        }
        if (fds[1].revents != 0)
        {
            if (clientFd >= 0)
                receiveFromClient();
            else
                acceptClient();
        }
        if (clientFd >= 0) callback.idle();
        if (clientBroken) dropClient();
    }
    if (clientFd >= 0) dropClient();
    if (registrar != nullptr) registrar->withdraw();
}

void TCPServer::acceptClient()
{
    clientFd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (clientFd < 0) return;
    const int yes = 1;
    setsockopt(clientFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    clientBroken = false;
    lastHeard = std::chrono::steady_clock::now();
    callback.connected();
}

void TCPServer::receiveFromClient()
{
    const ssize_t count = recv(clientFd, buffer, sizeof buffer, 0);
    if (count > 0)
    {
        lastHeard = std::chrono::steady_clock::now();
        callback.dataReceived(buffer, static_cast<int>(count));
    }
    else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        clientBroken = true;
}

void TCPServer::dropClient()
{
    close(clientFd);
    clientFd = -1;
    clientBroken = false;
    callback.disconnected();
}

bool TCPServer::send(const uint8_t* bytes, int count)
{
    if (clientFd < 0 || clientBroken) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.sendTimeoutMs);
    while (count > 0)
    {
        const ssize_t sent = ::send(clientFd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (sent > 0)
        {
            bytes += sent;
            count -= static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0 || stopping)
        {
            clientBroken = true;
            return false;
        }
        // The client's window is full: wait for room, the deadline or a stop.
        pollfd fds[2] = {{clientFd, POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
        poll(fds, 2, static_cast<int>(left));
    }
    return true;
}
