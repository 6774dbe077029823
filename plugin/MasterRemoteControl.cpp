/*
 * Connects the remote-control service to the master engine in both directions. Engine parameter
 * changes and browser list changes go straight to the service, while a client's changes pass
 * through a ring queue that applyQueuedChanges empties into the engine. The queue takes one
 * producer thread and one consumer thread, each of which writes only its own counter. Names,
 * values and browser steps bypass the queue and call the engines directly.
 */
#include "plugin/MasterRemoteControl.h"

#include "engine/part/XjEngineCB.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PreferencesStore.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/ZuzavUvivurEngine.h"

MasterRemoteControl::MasterRemoteControl(ZuzavUvivurEngine& m, std::unique_ptr<DnsSdRegistrar> registrar)
    : master(m), service(*this, std::move(registrar))
{
    master.addParameterListener(this);
    // A browser that comes, goes or lists anew has its list resent, as a change of its list id does.
    master.getBrowserLoaderSlot().setListListener(
        [this] { service.parameterChanged(OrraLiveService::kMultiListChangedId, 1.0f); });
    // Parts without an engine at this moment get no listener.
    for (int p = 0; p < master.getPartCount(); ++p)
        if (XjEngine* part = master.getPart(p))
            part->getBrowserLoaderSlot().setListListener(
                [this, p]
                {
                    // The part's list id is local to the part, so the part's first flat id is
                    // added to tell the service whose list changed.
                    service.parameterChanged(
                        ZuzavUvivurEngine::partFlatId(p) + OrraLiveService::kPartListChangedId, 1.0f);
                });
}

MasterRemoteControl::~MasterRemoteControl()
{
    // No parameter change or browser reaches this object once it starts going: the removal waits for a
    // change being told to it on another thread.
    master.removeParameterListener(this);
    // The listeners hold a pointer to this object, so they are taken off before it goes.
    master.getBrowserLoaderSlot().setListListener(nullptr);
    for (int p = 0; p < master.getPartCount(); ++p)
        if (XjEngine* part = master.getPart(p)) part->getBrowserLoaderSlot().setListListener(nullptr);
    service.stop();
}

// The address comes from the preference at the time of the call; a later change of the preference
// has no effect on a running service.
bool MasterRemoteControl::start(int port)
{
    XjString address;
    getPreference(kAddressScope, kAddressPreference, address, "127.0.0.1");
    TCPServerSettings settings;
    settings.address = address.getText();
    settings.port = port;
    return service.start(settings);
}

int MasterRemoteControl::getPartCount()
{
    return master.getPartCount();
}

int MasterRemoteControl::getParamsPerPart()
{
    return master.getParamsPerPart();
}

float MasterRemoteControl::getParameter(int flatId)
{
    return master.getParameterValue(flatId);
}

void MasterRemoteControl::reportParameterChange(int flatId, float value)
{
    queueChange(false, flatId, value);
}

void MasterRemoteControl::applyControlChange(int id, float value)
{
    queueChange(true, id, value);
}

// The counters run freely and are reduced to a slot only on access. Their unsigned difference is
// the fill level even after they wrap: write 5 and read 4294967290 give 11. The queue size must
// stay a power of two, or the slots would jump at the wrap.
void MasterRemoteControl::queueChange(bool control, int id, float value)
{
    const uint32_t write = queueWrite.load(std::memory_order_relaxed);
    // Acquire pairs with the reader's release, so a slot is reused only after its change has been
    // read.
    if (write - queueRead.load(std::memory_order_acquire) >= kQueueSize)
    {
        logMessage("Remote control: change of %d dropped, the engine is not taking changes", id);
        return;
    }
    queue[write % kQueueSize] = {control, id, value};
    // Stored after the slot is filled; the release makes the whole change visible to a reader that
    // sees the new count.
    queueWrite.store(write + 1, std::memory_order_release);
}

void MasterRemoteControl::applyQueuedChanges()
{
    // Read once, so changes that arrive during the loop wait for the next call and the loop stays
    // bounded.
    const uint32_t write = queueWrite.load(std::memory_order_acquire);
    uint32_t read = queueRead.load(std::memory_order_relaxed);
    for (; read != write; ++read)
    {
        const QueuedChange& change = queue[read % kQueueSize];
        // Control changes go to the live switches as mouse triggers. Others go through the host
        // callback, or straight to the engine when there is none.
        if (change.control)
            master.setControlParameter(InputMapperWithoutGUI::kTriggerMouse, change.id, change.value);
        else if (XjEngineCB* host = master.getHostCallback())
            host->engineParamChanged(change.id, change.value, 1, 1);
        else
            master.setParameter(change.id, change.value);
    }
    // Frees the slots only after the loop, because change refers to the slot itself while it is
    // being applied.
    queueRead.store(read, std::memory_order_release);
}

std::string MasterRemoteControl::getPatchName(int part)
{
    XjString name;
    if (XjEngine* engine = master.getPart(part)) engine->getSourcePatchName(name);
    return name.getText();
}

void MasterRemoteControl::stepMultiBrowser(int step)
{
    master.stepGuiList(step);
}

void MasterRemoteControl::stepPartBrowser(int part, int step)
{
    if (XjEngine* engine = master.getPart(part)) engine->stepGuiList(step);
}

void MasterRemoteControl::collectMultiNames(std::vector<std::string>& names, int maxCount)
{
    master.collectGuiListNames(names, maxCount);
}

void MasterRemoteControl::collectPartBrowserNames(int part, std::vector<std::string>& names, int maxCount)
{
    // Cleared first, so a part without an engine gives an empty list, not the caller's old names.
    names.clear();
    if (XjEngine* engine = master.getPart(part)) engine->collectGuiListNames(names, maxCount);
}

void MasterRemoteControl::parameterChanged(int id, float value, XjEngine* engine, int)
{
    // Ids reported by another engine are dropped, as the service expects the master's flat ids.
    if (engine == &master) service.parameterChanged(id, value);
}
