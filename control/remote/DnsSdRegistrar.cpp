/*
 * Announces a network service through the system's DNS-SD library, which is loaded at run time so
 * that the program also starts without it. The function pointers are shared by the whole process,
 * while each registrar owns one registration in ref. A null ref means there is none, and the other
 * methods then do nothing or answer -1. After announce succeeds, the caller watches socketFd and
 * calls processResult, which leads to onRegisterReply.
 */
#include "control/remote/DnsSdRegistrar.h"

#include "foundation/DiagnosticsLog.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace
{
// The few declarations of the DNS-SD client interface that the server uses.
using DNSServiceRef = struct DNSServiceOpaque*;
using DNSServiceErrorType = int32_t;
using DNSServiceFlags = uint32_t;
using RegisterReply = void (*)(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*, const char*,
                               const char*, void*);
using RegisterFn = DNSServiceErrorType (*)(DNSServiceRef*, DNSServiceFlags, uint32_t, const char*, const char*,
                                           const char*, const char*, uint16_t, uint16_t, const void*,
                                           RegisterReply, void*);
using ProcessResultFn = DNSServiceErrorType (*)(DNSServiceRef);
using DeallocateFn = void (*)(DNSServiceRef);
using SockFdFn = int (*)(DNSServiceRef);
constexpr DNSServiceFlags kMoreComing = 0x1;

/** The library and its functions, looked up once per process. */
struct DnsSdLibrary
{
    void* handle = nullptr;
    RegisterFn registerService = nullptr;
    ProcessResultFn processResult = nullptr;
    DeallocateFn deallocate = nullptr;
    SockFdFn sockFd = nullptr;

    // A library that lacks even one of the functions counts as absent, so callers need no check
    // for each pointer.
    bool complete() const { return registerService && processResult && deallocate && sockFd; }

    static const DnsSdLibrary& get()
    {
        static DnsSdLibrary library;
        static std::once_flag once;
        // The lookup runs once even with several threads, and a failed load is not tried again in
        // this process.
        std::call_once(once, [] {
            library.handle = dlopen("libdns_sd.so.1", RTLD_NOW | RTLD_LOCAL);
            if (library.handle == nullptr) return;
            library.registerService = reinterpret_cast<RegisterFn>(dlsym(library.handle, "DNSServiceRegister"));
            library.processResult =
                reinterpret_cast<ProcessResultFn>(dlsym(library.handle, "DNSServiceProcessResult"));
            library.deallocate = reinterpret_cast<DeallocateFn>(dlsym(library.handle, "DNSServiceRefDeallocate"));
            library.sockFd = reinterpret_cast<SockFdFn>(dlsym(library.handle, "DNSServiceRefSockFD"));
        });
        return library;
    }
};

// Runs inside processResult. An error reported here is only logged; the registration stays until
// withdraw.
void onRegisterReply(DNSServiceRef, DNSServiceFlags flags, DNSServiceErrorType error, const char* name,
                     const char* type, const char*, void*)
{
    if ((flags & kMoreComing) == 0) std::fflush(stdout);
    logMessage("Remote control: DNS-SD reply %d for \"%s\" %s", static_cast<int>(error), name ? name : "",
               type ? type : "");
}

class SystemDnsSdRegistrar : public DnsSdRegistrar
{
public:
    ~SystemDnsSdRegistrar() override { withdraw(); }

    bool announce(const char* type, int port) override
    {
        const DnsSdLibrary& library = DnsSdLibrary::get();
        if (!library.complete())
        {
            logMessage("Remote control: DNS-SD library libdns_sd.so.1 not available; the service runs unannounced");
            return false;
        }
        const uint8_t text[1] = {0};
        const DNSServiceErrorType error =
            library.registerService(&ref, 0, 0, nullptr, type, "", nullptr, htons(static_cast<uint16_t>(port)), 0,
                                    text, onRegisterReply, nullptr);
        if (error != 0)
        {
            // Keeps withdraw and socketFd from using a reference that was never set up.
            ref = nullptr;
            logMessage("Remote control: DNS-SD registration failed (%d); the service runs unannounced",
                       static_cast<int>(error));
            return false;
        }
        return true;
    }

    int socketFd() const override { return ref != nullptr ? DnsSdLibrary::get().sockFd(ref) : -1; }

    void processResult() override
    {
        // The library call blocks until a reply arrives, so call this only when the socket is
        // readable. On an error the registration is given up, and socketFd answers -1 from then
        // on.
        if (ref != nullptr && DnsSdLibrary::get().processResult(ref) != 0) withdraw();
    }

    void withdraw() override
    {
        // Releasing the reference also closes its socket, so a descriptor fetched earlier must no
        // longer be used. Clearing ref makes a second call harmless, such as the destructor's.
        if (ref != nullptr) DnsSdLibrary::get().deallocate(ref);
        ref = nullptr;
    }

private:
    DNSServiceRef ref = nullptr;
};
} // namespace

// Creating the registrar does not load the library yet; the first announce does.
std::unique_ptr<DnsSdRegistrar> createSystemDnsSdRegistrar()
{
    return std::make_unique<SystemDnsSdRegistrar>();
}
