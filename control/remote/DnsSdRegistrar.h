#pragma once

#include <memory>

/**
    Announces a service on the local network. The server calls it from its own
    thread only: announce once before it serves, processResult whenever the
    registrar's socket becomes readable, withdraw when it ends.
*/
class DnsSdRegistrar
{
public:
    virtual ~DnsSdRegistrar() = default;
    /** Registers type (e.g. "_orra-live._tcp") on port; false when the service stays unannounced. */
    virtual bool announce(const char* type, int port) = 0;
    /** The socket that carries replies, -1 when there is none. */
    virtual int socketFd() const = 0;
    /** Handles the replies waiting on the socket. */
    virtual void processResult() = 0;
    /** Releases the registration (nothing when there is none). */
    virtual void withdraw() = 0;
};

/**
    The registrar of the system's DNS-SD client library (libdns_sd.so.1),
    loaded by name on first use. When the library, one of its functions or its
    daemon is missing, announce answers false.
*/
std::unique_ptr<DnsSdRegistrar> createSystemDnsSdRegistrar();
