#include "tools/vst3-host/Vst3HostContext.h"

#include "pluginterfaces/base/ustring.h"

#include <algorithm>

using namespace Steinberg;

void Vst3HostContext::runTimers()
{
    // A timer may unregister itself while it runs: iterate over a copy.
    const std::vector<Linux::ITimerHandler*> current = timers;
    for (Linux::ITimerHandler* handler : current)
        if (std::find(timers.begin(), timers.end(), handler) != timers.end()) handler->onTimer();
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
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    return HostApplication::queryInterface(iid, obj);
}

tresult PLUGIN_API Vst3HostContext::registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3HostContext::unregisterEventHandler(Linux::IEventHandler*)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3HostContext::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval)
{
    if (handler == nullptr) return kInvalidArgument;
    timers.push_back(handler);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostContext::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto it = std::find(timers.begin(), timers.end(), handler);
    if (it == timers.end()) return kResultFalse;
    timers.erase(it);
    return kResultOk;
}

//==============================================================================
std::vector<Vst3HostComponentHandler::Call> Vst3HostComponentHandler::takeCalls()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Call> taken;
    taken.swap(calls);
    return taken;
}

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
    record('r', static_cast<Vst::ParamID>(flags), 0.0);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
