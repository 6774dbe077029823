/*
 * Runs a plug-in's timers and file descriptor handlers on whichever thread calls the loop, and
 * logs the edit messages a plug-in sends to its host. Plug-ins fill the two registration lists
 * through the run loop interface; runFor sleeps in poll until a descriptor is ready or the next
 * timer is due, then calls the handlers, while runTimers ignores the clock. Callbacks may change
 * the lists, so the loops look each entry up again before calling it. The lists have no lock,
 * whereas the edit log is guarded by a mutex and emptied by takeCalls.
 */
#include "tools/vst3-host/Vst3HostContext.h"

#include "pluginterfaces/base/ustring.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

using namespace Steinberg;

// Uses the steady clock, so setting the system time can't make timers fire early or stall. The
// value has no calendar meaning; it is only compared with other nowMs results.
long long Vst3HostContext::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Compares the pointer without dereferencing it, so it can be asked about a handler that has
// already been unregistered and destroyed.
bool Vst3HostContext::hasTimer(Linux::ITimerHandler* handler) const
{
    return std::any_of(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; });
}

bool Vst3HostContext::hasEventHandler(Linux::IEventHandler* handler, int fd) const
{
    return std::any_of(eventHandlers.begin(), eventHandlers.end(),
                       [handler, fd](const EventHandler& e) { return e.handler == handler && e.fd == fd; });
}

// Due times are neither read nor moved: a timer due in 500 ms is called now and again at its due
// time in runFor. A timer registered during the pass isn't in the copy and waits for the next
// pass.
void Vst3HostContext::runTimers()
{
    // A timer may unregister itself (or another) while it runs: iterate over a copy.
    const std::vector<Timer> current = timers;
    for (const Timer& timer : current)
        if (hasTimer(timer.handler))
        {
            ++timerCalls;
            timer.handler->onTimer();
        }
}

void Vst3HostContext::runFor(int milliseconds)
{
    // A negative duration counts as 0, so the loop returns at its first check without calling
    // anything.
    const long long end = nowMs() + std::max(0, milliseconds);
    for (;;)
    {
        const long long now = nowMs();
        if (now >= end) return;
        // Sleep until the earliest due time, but not past the end: with now 1000, end 1100 and a
        // timer due at 1016, poll waits at most 16 ms.
        long long wake = end;
        for (const Timer& timer : timers)
            wake = std::min(wake, timer.dueMs);

        // Built anew each round because callbacks can register or unregister descriptors.
        std::vector<pollfd> fds;
        for (const EventHandler& e : eventHandlers)
            fds.push_back({e.fd, POLLIN, 0});
        // An overdue timer makes the difference negative, which poll would take as wait forever; 0
        // makes it return at once.
        const int timeout = static_cast<int>(std::max(0LL, wake - now));
        // With no descriptors this is a plain sleep. A failed or interrupted poll gives -1, which
        // skips the handlers but still lets due timers run.
        const int ready = ::poll(fds.data(), fds.size(), timeout);

        // Handlers and timers may unregister while they run: each is checked before its call.
        if (ready > 0)
            for (size_t i = 0; i < fds.size(); ++i)
            {
                // poll reports hang-up and error without being asked; passing them on lets the
                // handler react to a closed descriptor.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const EventHandler e = eventHandlers[i];
                if (!hasEventHandler(e.handler, e.fd)) continue;
                ++eventCalls;
                e.handler->onFDIsSet(e.fd);
            }

        // Read again, since the wait and the handlers took time.
        const long long after = nowMs();
        const std::vector<Timer> current = timers;
        for (const Timer& timer : current)
        {
            if (timer.dueMs > after) continue;
            auto it = std::find_if(timers.begin(), timers.end(),
                                   [&timer](const Timer& t) { return t.handler == timer.handler; });
            if (it == timers.end()) continue;
            // Counted from the present, so missed intervals aren't made up: a 16 ms timer due at
            // 1000 but reached at 1050 is called once and is next due at 1066. This must come
            // before onTimer, which may change the vector and invalidate the iterator.
            it->dueMs = after + it->intervalMs;
            ++timerCalls;
            timer.handler->onTimer();
        }
    }
}

tresult PLUGIN_API Vst3HostContext::getName(Vst::String128 name)
{
    UString(name, 128).fromAscii("Nimbra Test Host");
    return kResultOk;
}

tresult PLUGIN_API Vst3HostContext::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        // The caller receives a reference, as COM rules ask, even though the host owns the object.
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    return HostApplication::queryInterface(iid, obj);
}

// One handler may be registered for several descriptors, but a repeated pair is refused, so it
// isn't called twice for the same readiness.
tresult PLUGIN_API Vst3HostContext::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    if (hasEventHandler(handler, fd)) return kResultFalse;
    eventHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API Vst3HostContext::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // One handler may watch several descriptors: all of them go.
    const auto before = eventHandlers.size();
    std::erase_if(eventHandlers, [handler](const EventHandler& e) { return e.handler == handler; });
    return eventHandlers.size() < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Vst3HostContext::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr) return kInvalidArgument;
    // Clamped before the cast so that a huge interval can't wrap in int. The minimum of 1 keeps an
    // interval of 0 from being due in every round, which would turn runFor into a busy loop.
    const int interval = static_cast<int>(std::clamp<Linux::TimerInterval>(milliseconds, 1, 60000));
    // The first call comes one full interval after registration.
    timers.push_back({handler, interval, nowMs() + interval});
    return kResultOk;
}

// May be called from inside onTimer, because both timer loops walk a copy.
tresult PLUGIN_API Vst3HostContext::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto it = std::find_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kResultFalse;
    timers.erase(it);
    return kResultOk;
}

//==============================================================================
std::vector<Vst3HostComponentHandler::Call> Vst3HostComponentHandler::takeCalls()
{
    // Swapping under the lock empties the log in the same step, so a call recorded meanwhile lands
    // either in this result or in the next one.
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Call> taken;
    taken.swap(calls);
    return taken;
}

// Runs on the plug-in's calling thread, so the stored thread id tells a test where the call came
// from. The lock allows calls from several threads.
void Vst3HostComponentHandler::record(char kind, Vst::ParamID id, double value)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back({kind, id, value, std::this_thread::get_id()});
}

tresult PLUGIN_API Vst3HostComponentHandler::beginEdit(Vst::ParamID id)
{
    record('b', id, 0.0);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    record('p', id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostComponentHandler::endEdit(Vst::ParamID id)
{
    record('e', id, 0.0);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostComponentHandler::restartComponent(int32 flags)
{
    // The restart flags travel in the id field; cast it back to int32 to test them.
    record('r', static_cast<Vst::ParamID>(flags), 0.0);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*>(this);
        // No reference is added, as addRef and release do no counting here.
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
