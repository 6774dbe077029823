#include "engine/part/XjEngine.h"

#include "engine/part/CLocaleFormat.h"
#include "engine/part/XjEngineCB.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
thread_local bool renderedByOwner = false;
} // namespace

void XjEngine::setRenderedByOwner(bool on)
{
    renderedByOwner = on;
}

XjEngine::XjEngine(void* owner, int programs, int parameters)
    : programCount(programs < 0 ? 0 : programs), parameterCount(parameters < 0 ? 0 : parameters),
      values(new std::atomic<float>[static_cast<size_t>(parameterCount)]),
      programNames(static_cast<size_t>(programCount) * kNameLength, 0),
      dirty(new std::atomic<unsigned char>[static_cast<size_t>(parameterCount)]), plug(owner)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        values[i].store(0.0f, std::memory_order_relaxed);
        dirty[i].store(0, std::memory_order_relaxed);
    }
    // A part its owner renders never uses them: 9 pairs of 4096 frames it would only touch once.
    if (!renderedByOwner)
        for (auto& bundle : outputBundles)
        {
            bundle = std::make_unique<XjAudioBufferStereoBundle>();
            bundle->resize(kMaxBlockFrames); // laid out once, so renders never grow it
        }
    bundleChannels.resize(2 * kOutputBundles);
}

XjEngine::~XjEngine() = default;

//==============================================================================
void XjEngine::setParameter(int id, float value)
{
    if (id < 0 || id >= parameterCount) return;
    values[id].store(value, std::memory_order_relaxed);
    dirty[id].store(1, std::memory_order_release);
    pendingUpdates.store(1, std::memory_order_release);
    notifyParameterObservers(id, value);
    pendingUpdates.store(2, std::memory_order_release);
}

void XjEngine::reapplyParameter(int id)
{
    if (id < 0 || id >= parameterCount) return;
    dirty[id].store(1, std::memory_order_release);
    // Two passes, as for a change: one may be under way and have passed the id already.
    pendingUpdates.store(2, std::memory_order_release);
}

void XjEngine::setParameterAndNotify(int id, float value, int notify)
{
    setParameter(id, value);
    notifyParameterListeners(id, value, notify);
}

int XjEngine::getParameterAsInteger(int id)
{
    const float v = std::clamp(getParameter(id), 0.0f, 1.0f);
    return static_cast<int>(v * 100000.0f + 0.5f);
}

const char* XjEngine::getParameterName(int, XjString& text)
{
    text = "";
    return text.getText();
}

void XjEngine::getParameterShortName(int id, char* buffer)
{
    // The engine keeps no short names: every one is empty.
    buffer[0] = 0;
    if (id >= 0 && id < parameterCount) std::memset(buffer, 0, kNameLength);
}

void XjEngine::getParameterLabel(int, XjString& text)
{
    text = "";
}

void XjEngine::getParameterDisplay(int id, XjString& text, float value)
{
    if (value == FLT_MIN) value = getParameter(id);
    text = "";
    appendFormatC(text, "%.3f", static_cast<double>(value));
}

namespace
{
constexpr float kNoNumber = 3.4028235e38f;
} // namespace

float XjEngine::findValueForDisplay(float target, int id, float low, float high)
{
    // A probe whose text reads "OFF" is taken just inside the range instead.
    float probes[3] = {low, (low + high) * 0.5f, high};
    float numbers[3];
    XjString text;
    for (int k = 0; k < 3; ++k)
    {
        getParameterDisplay(id, text, probes[k]);
        if (text.startsWith("OFF", true))
        {
            probes[k] = k == 2 ? 0.996f : 0.004f;
            getParameterDisplay(id, text, probes[k]);
        }
        numbers[k] = text.findFirstFloat();
        if (numbers[k] == kNoNumber) return kNoNumber;
    }
    for (int k = 0; k < 3; ++k)
        if (std::fabs(target - numbers[k]) <= 0.0001f) return probes[k];
    if (std::fabs(high - low) <= 0.000001f) return low;
    auto between = [](float t, float a, float b) { return (t >= a && t <= b) || (t >= b && t <= a); };
    if (between(target, numbers[0], numbers[1])) return findValueForDisplay(target, id, probes[0], probes[1]);
    if (between(target, numbers[1], numbers[2])) return findValueForDisplay(target, id, probes[1], probes[2]);
    return std::fabs(target - numbers[0]) <= std::fabs(target - numbers[2]) ? low : high;
}

NIMBRA_HOT_PATH void XjEngine::applyDeferredParameters()
{
    // Most passes have nothing to apply: they need not take the lock to find that out.
    if (pendingUpdates.load(std::memory_order_acquire) <= 0) return;
    drainDeferredParameters();
}

NIMBRA_OUT_OF_LINE void XjEngine::drainDeferredParameters()
{
    std::unique_lock<std::mutex> guard(deferredLock, std::try_to_lock);
    if (!guard.owns_lock())
    {
        // Counted, not logged: the audio thread does no file I/O. logSkippedDrains reports them.
        skippedDrains.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (pendingUpdates.load(std::memory_order_acquire) <= 0) return;
    int applied = 0;
    for (int id = 0; id < parameterCount; ++id)
    {
        // The flag is cleared before the value is read, so a change that lands meanwhile stays marked.
        if (dirty[id].load(std::memory_order_relaxed) == 0 ||
            dirty[id].exchange(0, std::memory_order_acquire) == 0)
            continue;
        applyParameter(id, values[id].load(std::memory_order_relaxed));
        if (++applied >= kMaxAppliedPerDrain) return;
    }
    pendingUpdates.fetch_sub(1, std::memory_order_acq_rel);
}

int XjEngine::applyControllerValue(int* id, float* value)
{
    setParameter(*id, *value);
    return *id;
}

//==============================================================================
namespace
{
/** A call into a listener slot that runs on this thread: the frames form a list on the thread's stack. */
struct ListenerCallFrame
{
    const XjEngine* engine;
    int slot;
    const ListenerCallFrame* outer;
};

thread_local const ListenerCallFrame* innermostListenerCall = nullptr;

/** The calls into slot of engine that run on this thread (a listener that notifies again nests them). */
int callsOnThisThread(const XjEngine* engine, int slot)
{
    int calls = 0;
    for (const ListenerCallFrame* frame = innermostListenerCall; frame != nullptr; frame = frame->outer)
        if (frame->engine == engine && frame->slot == slot) ++calls;
    return calls;
}
} // namespace

void XjEngine::notifyParameterListeners(int id, float value, int flag)
{
    const int count = listenerCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const size_t slot = static_cast<size_t>(i);
        // Counted before the slot is read (both sequentially consistent): a remover that empties the slot
        // either sees this call counted or this call sees the slot empty.
        listenerCalls[slot].fetch_add(1);
        if (XjEngineParamListener* listener = listeners[slot].load())
        {
            const ListenerCallFrame frame{this, i, innermostListenerCall};
            innermostListenerCall = &frame;
            listener->parameterChanged(id, value, this, flag);
            innermostListenerCall = frame.outer;
        }
        listenerCalls[slot].fetch_sub(1, std::memory_order_release);
    }
}

void XjEngine::notifyParameterObservers(int id, float value)
{
    if (id < 0 || id >= parameterCount) return;
    const std::vector<ObserverEntry>* lists = observerLists.load(std::memory_order_acquire);
    if (lists == nullptr) return;
    for (const ObserverEntry& entry : lists[id])
        if (entry.observer != nullptr) entry.observer->parameterChanged(id, value, entry.data, 1);
}

std::vector<XjEngine::ObserverEntry>& XjEngine::makeObserverList(int id)
{
    std::vector<ObserverEntry>* lists = observerLists.load(std::memory_order_acquire);
    if (lists == nullptr)
    {
        const std::lock_guard<std::mutex> guard(observerStoreLock);
        if (!observerStore) observerStore = std::make_unique<std::vector<ObserverEntry>[]>(size_t(parameterCount));
        lists = observerStore.get();
        observerLists.store(lists, std::memory_order_release);
    }
    return lists[id];
}

void XjEngine::addParameterListener(XjEngineParamListener* listener)
{
    if (listener == nullptr) return;
    const int count = listenerCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (listeners[static_cast<size_t>(i)].load(std::memory_order_acquire) == listener) return;
    for (int i = 0; i < kMaxParameterListeners; ++i)
    {
        XjEngineParamListener* hole = nullptr;
        if (!listeners[static_cast<size_t>(i)].compare_exchange_strong(hole, listener, std::memory_order_acq_rel))
            continue;
        // A new slot counts once its listener is in place.
        int used = listenerCount.load(std::memory_order_acquire);
        while (used < i + 1 && !listenerCount.compare_exchange_weak(used, i + 1, std::memory_order_acq_rel))
        {
        }
        return;
    }
}

int XjEngine::removeParameterListener(XjEngineParamListener* listener)
{
    const int count = listenerCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        XjEngineParamListener* expected = listener;
        if (listener == nullptr || !listeners[static_cast<size_t>(i)].compare_exchange_strong(expected, nullptr))
            continue;
        // The calls that read the slot before it emptied finish before the listener may go; calls that
        // begin now find the slot empty and leave at once.
        const int own = callsOnThisThread(this, i);
        while (listenerCalls[static_cast<size_t>(i)].load() > own)
            std::this_thread::yield();
        return i;
    }
    return count;
}

void XjEngine::addParameterObserver(XjEngineParamObserver* observer, int id, void* data)
{
    if (id < 0 || id >= parameterCount) return;
    auto& list = makeObserverList(id);
    for (ObserverEntry& entry : list)
        if (entry.observer == nullptr)
        {
            entry = {observer, data};
            return;
        }
    list.push_back({observer, data});
}

void XjEngine::removeParameterObserver(XjEngineParamObserver* observer, int id)
{
    if (id < 0 || id >= parameterCount) return;
    std::vector<ObserverEntry>* lists = observerLists.load(std::memory_order_acquire);
    if (lists == nullptr) return;
    for (ObserverEntry& entry : lists[id])
        if (entry.observer == observer) entry = {};
}

void XjEngine::notifyControllerAssignmentObservers(int a, int b)
{
    const std::vector<ObserverEntry>* lists = observerLists.load(std::memory_order_acquire);
    if (parameterCount == 0 || lists == nullptr) return;
    for (const ObserverEntry& entry : lists[0])
        if (entry.observer != nullptr) entry.observer->controllerAssignmentChanged(a, b);
}

void XjEngine::setLoadMaskForArchiveKind(int kind)
{
    switch (kind)
    {
    case 1:
        loadMask = static_cast<int>(0xDFFFFFFFu);
        break;
    case 3:
        loadMask = static_cast<int>(0xEFFFFFFEu);
        break;
    case 4:
        loadMask = static_cast<int>(0xDFFFFFFEu);
        break;
    default:
        loadMask = -1;
        break;
    }
}

//==============================================================================
int XjEngine::enterRenderLock()
{
    renderLock.lock();
    return 1;
}

void XjEngine::leaveRenderLock()
{
    renderLock.unlock();
}

//==============================================================================
bool XjEngine::getProgramNameIndexed(int, int index, XjString& text)
{
    text = "";
    if (index < 0 || index >= programCount) return false;
    char buffer[kNameLength];
    std::memcpy(buffer, &programNames[static_cast<size_t>(index) * kNameLength], kNameLength);
    buffer[kNameLength - 1] = 0;
    text = buffer;
    return true;
}

void XjEngine::setProgramName(int index, const char* text)
{
    if (index < 0 || index >= programCount || text == nullptr) return;
    char* slot = &programNames[static_cast<size_t>(index) * kNameLength];
    std::strncpy(slot, text, kNameLength - 1);
    slot[kNameLength - 1] = 0;
}

void XjEngine::storeProgramName()
{
    setProgramName(currentProgram, currentProgramName);
    selectProgram(currentProgram);
}

int XjEngine::nextProgram()
{
    if (currentProgram >= programCount - 1) return programCount - 1;
    selectProgram(currentProgram + 1);
    return currentProgram;
}

void XjEngine::previousProgram()
{
    if (currentProgram > 0) selectProgram(currentProgram - 1);
}

int XjEngine::getMidiProgramName(int, Vst2::MidiProgramName& record)
{
    const int index = record.thisProgramIndex;
    record.midiProgram = static_cast<char>(index);
    record.midiBankMsb = 0;
    record.midiBankLsb = 0;
    record.reserved = 0;
    record.parentCategoryIndex = -1;
    record.flags = 0;
    XjString name;
    getProgramNameIndexed(0, index, name);
    std::strncpy(record.name, name.getText(), sizeof(record.name) - 1);
    record.name[sizeof(record.name) - 1] = 0;
    return programCount;
}

int XjEngine::getCurrentMidiProgram(int channel, Vst2::MidiProgramName& record)
{
    record.thisProgramIndex = currentProgram;
    getMidiProgramName(channel, record);
    return currentProgram;
}

//==============================================================================
void XjEngine::displayMessage(const char* text, int slot)
{
    messages.post(slot, text);
}

void XjEngine::postRequest(void* object, int slot, int value)
{
    messages.postRecord(slot, object, value);
}

void XjEngine::clientParameterChanged(int index, float value, int base)
{
    // A unit keeps its own values in order (a crossover moved past its neighbour takes the neighbour along)
    // and reports the neighbour it moved. While a document is read its values reach the unit one by one, and
    // a report between two of them would overwrite a saved value: the engine keeps the document's values.
    if (isLoading()) return;
    setParameterAndNotify(base + index, value, 1);
}

void XjEngine::addClient(void* client)
{
    clients.append(&client);
}

void XjEngine::removeClient(void* client)
{
    const int i = clients.indexOfPointer(client);
    if (i >= 0) clients.removeAt(i);
}

int XjEngine::getSongPositionSamples()
{
    int samples = static_cast<int>(sampleRate * (transport.songPosition * 60.0f / transport.tempo));
    if (transport.subBlockIndex >= 1) samples += 128 * transport.subBlockIndex;
    return samples;
}

void XjEngine::collectGuiListNames(std::vector<std::string>& names, int n)
{
    names.clear();
    XjString name;
    // A row past the end reads as an empty name.
    for (int i = 0; i < n && browserLoaderSlot.getEntryName(i, name) && name.getText()[0] != 0; ++i)
        names.emplace_back(name.getText());
}

void XjEngine::stepGuiList(int command)
{
    if (command >= 0)
        browserLoaderSlot.loadEntryAt(command);
    else if (command == -1 || command == -2)
        browserLoaderSlot.stepAndLoad(command == -1);
}

void XjEngine::logSkippedDrains()
{
    const int skipped = skippedDrains.exchange(0, std::memory_order_relaxed);
    if (skipped > 0)
        logMessage("mEngineUpdateParamLock test() failed: this=%p count=%d\n", static_cast<void*>(this),
                   skipped);
}

void XjEngine::applyAllDeferredParameters()
{
    for (int n = getParameterCount() / kMaxAppliedPerDrain + 3; n > 0 && pendingUpdates.load() > 0; --n)
        applyDeferredParameters();
}
