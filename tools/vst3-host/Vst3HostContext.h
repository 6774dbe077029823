#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <mutex>
#include <thread>
#include <vector>

/**
    The host application object handed to a plug-in's initialize: the SDK's
    host application plus a Linux run loop. A headless test runs its timers by
    hand (runTimers, each once); a test with a window runs the loop for a while
    (runFor), which calls each timer at its interval and each event handler
    whose file descriptor is readable. Not reference counted (as the SDK's host
    application): the host owns it and keeps it alive until every plug-in
    object it was given to is released.
*/
class Vst3HostContext : public Steinberg::Vst::HostApplication, public Steinberg::Linux::IRunLoop
{
public:
    Vst3HostContext() = default;

    /** Calls every registered timer once, on the calling thread. */
    void runTimers();
    /**
        Runs the loop on the calling thread for about milliseconds: timers at
        their intervals, event handlers when their descriptor is readable.
    */
    void runFor(int milliseconds);
    int getTimerCount() const { return static_cast<int>(timers.size()); }
    int getEventHandlerCount() const { return static_cast<int>(eventHandlers.size()); }
    /** Timer calls made by this loop since it was created, over all timers. */
    long getTimerCallCount() const { return timerCalls; }
    /** Event handler calls made by this loop since it was created. */
    long getEventCallCount() const { return eventCalls; }

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return HostApplication::addRef(); }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return HostApplication::release(); }

    //--- IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                       Steinberg::Linux::FileDescriptor) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) SMTG_OVERRIDE;

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        int intervalMs;
        /** Milliseconds on the loop's clock when it is due next. */
        long long dueMs;
    };
    struct EventHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    bool hasTimer(Steinberg::Linux::ITimerHandler* handler) const;
    bool hasEventHandler(Steinberg::Linux::IEventHandler* handler, int fd) const;
    static long long nowMs();

    std::vector<Timer> timers;
    std::vector<EventHandler> eventHandlers;
    long timerCalls = 0;
    long eventCalls = 0;
};

/** A component handler that records what the plug-in tells the host, with the calling thread. */
class Vst3HostComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    struct Call
    {
        /** 'b' begin, 'p' perform, 'e' end, 'r' restart. */
        char kind = 0;
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        std::thread::id thread;
    };

    Vst3HostComponentHandler() = default;
    virtual ~Vst3HostComponentHandler() = default;

    std::vector<Call> takeCalls();

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE;

    // Owned by the host object that creates it; reference counting is not used.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    void record(char kind, Steinberg::Vst::ParamID id, double value);

    std::mutex lock;
    std::vector<Call> calls;
};
