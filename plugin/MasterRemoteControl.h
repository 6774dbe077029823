#pragma once

#include "control/remote/OrraLiveService.h"
#include "engine/part/XjEngineListeners.h"

#include <array>
#include <atomic>
#include <cstdint>

class ZuzavUvivurEngine;

/**
    The master engine's side of the remote-control service: answers the
    service's requests from the engine and tells it of every parameter change.
    A client's changes are queued on the service's thread (lock-free, one
    producer) and applied on the audio thread at the start of a block
    (applyQueuedChanges): through the host callback, the road the editor's
    edits take, so the host applies and records them.
*/
class MasterRemoteControl : public RemoteControlHost, public XjEngineParamListener
{
public:
    /** Scope and name of the preference holding the address to listen on ("127.0.0.1" when unset). */
    static constexpr const char* kAddressScope = "General";
    static constexpr const char* kAddressPreference = "RemoteControlAddress";

    /** registrar announces the service on the network; null for none. */
    MasterRemoteControl(ZuzavUvivurEngine& master, std::unique_ptr<DnsSdRegistrar> registrar);
    /** Stops the service, then stops listening to the engine. */
    ~MasterRemoteControl() override;

    /** Listens on the preference's address and port (0: any free port); false when that fails. */
    bool start(int port = 1582);
    /** The port listened on, 0 when not listening. */
    int getPort() const { return service.getPort(); }

    int getPartCount() override;
    int getParamsPerPart() override;
    float getParameter(int flatId) override;
    void reportParameterChange(int flatId, float value) override;
    void applyControlChange(int id, float value) override;
    std::string getPatchName(int part) override;
    /**
        The browsers are the editor's: they act through the engines' browser slots (at the editor's next
        idle); without an open editor stepping does nothing and the lists are empty.
    */
    void stepMultiBrowser(int step) override;
    void stepPartBrowser(int part, int step) override;
    void collectMultiNames(std::vector<std::string>& names, int maxCount) override;
    void collectPartBrowserNames(int part, std::vector<std::string>& names, int maxCount) override;

    /**
        Audio thread, at the start of a block: applies the client's changes queued
        since the last call, in the order they came.
    */
    void applyQueuedChanges();

    /** Any thread: hands the change (flat id) to the service, which only marks it. */
    void parameterChanged(int id, float value, XjEngine* engine, int flag) override;

private:
    /** A client's change: a control change (the live switches) or a reported parameter change. */
    struct QueuedChange
    {
        bool control;
        int id;
        float value;
    };
    static constexpr int kQueueSize = 1024;

    /** Server thread: queues a change; a full queue drops it (logged). */
    void queueChange(bool control, int id, float value);

    ZuzavUvivurEngine& master;
    std::array<QueuedChange, kQueueSize> queue{};
    /** Written by the server thread (write) and the audio thread (read) only. */
    std::atomic<uint32_t> queueWrite{0}, queueRead{0};
    OrraLiveService service;
};
