#include "effects/rack/EffRack.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/FaultySamples.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/SystemHelpers.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr float kFadeEnd = 0.001f;
constexpr float kFadeCoefficient = 0.001f;
constexpr int kTextSize = 32;
/** Length of the crossfade from a leaving unit to the new one. */
constexpr float kSwapFadeSeconds = 0.005f;
/** Without a pass for this long the rack counts as not rendering. */
constexpr int64_t kLiveNanos = 250'000'000;

int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

EffRack::EffRack(int numSlots) : slotCount(numSlots < 0 ? 0 : (numSlots > kMaxSlots ? kMaxSlots : numSlots))
{
    adapter.setChannels(2);
}

EffRack::~EffRack()
{
    for (Slot& slot : slots)
    {
        delete slot.unit.load();
        delete slot.parked;
    }
}

//==============================================================================
void EffRack::parkUnit(Slot& slot, EffModule* leaving, int type)
{
    slot.parked = leaving;
    slot.parkedType = type;
    // Taken after the slot stopped pointing at the unit: a pass that began later cannot see it.
    slot.parkedMark = renderPasses.load();
    slot.parkedWhileRendering = rendering.load() != 0;
}

void EffRack::waitForParkedUnit(const Slot& slot) const
{
    if (slot.parked == nullptr || !slot.parkedWhileRendering) return;
    while (renderPasses.load() == slot.parkedMark)
        sleepMicroseconds(50);
}

void EffRack::post(Slot& slot, uint32_t bits)
{
    slot.posted.fetch_or(bits);
    handPosted(slot);
}

bool EffRack::isAudioLive() const
{
    if (rendering.load() != 0) return true;
    return renderPasses.load() != 0 && nowNanos() - lastPassNanos.load() < kLiveNanos;
}

void EffRack::handPosted(const Slot& slot) const
{
    while (slot.posted.load() != 0)
    {
        // While audio runs, the audio thread hands them at the start of its next block.
        if (isAudioLive()) return;
        // A holder looks again after it lets go: a change left to it is never lost.
        bool taken = false;
        if (!slot.handing.compare_exchange_strong(taken, true)) return;
        const uint32_t bits = slot.posted.exchange(0);
        if (EffModule* unit = slot.unit.load()) handBits(slot, *unit, bits);
        slot.handing.store(false);
    }
}

void EffRack::takeSlotsForBlock()
{
    for (int s = 0; s < slotCount; ++s)
    {
        Slot& slot = slots[s];
        bool taken = false;
        slot.heldByAudio = slot.handing.compare_exchange_strong(taken, true);
        if (!slot.heldByAudio) continue;
        const uint32_t bits = slot.posted.exchange(0);
        EffModule* unit = slot.unit.load();
        if (bits != 0 && unit != nullptr) handBits(slot, *unit, bits);
    }
}

void EffRack::handBits(const Slot& slot, EffModule& unit, uint32_t bits) const
{
    const int count = std::min(unit.getNumParams(), kSlotParameterCount - 2);
    for (int k = 0; k < count; ++k)
    {
        if ((bits & (1u << k)) == 0) continue;
        float value = slot.postedValues[k].load();
        unit.setParameter(k, value);
        // The unit may keep another value (a range, a step): that is the one it answers, unless a newer one came.
        slot.postedValues[k].compare_exchange_strong(value, unit.getParameter(k));
    }
    if ((bits & kPostTempo) != 0) unit.setTempo(tempo.load());
    if ((bits & kPostReset) != 0) unit.reset();
}

void EffRack::releaseSlotsAfterBlock()
{
    // What was posted meanwhile waits for the next block.
    for (int s = 0; s < slotCount; ++s)
    {
        if (slots[s].heldByAudio) slots[s].handing.store(false);
        slots[s].heldByAudio = false;
    }
}

void EffRack::takeHanding(const Slot& slot)
{
    bool taken = false;
    while (!slot.handing.compare_exchange_weak(taken, true))
    {
        taken = false;
        std::this_thread::yield();
    }
}

void EffRack::releaseHanding(const Slot& slot) const
{
    slot.handing.store(false);
    handPosted(slot);
}

void EffRack::endSwapFade(Slot& slot)
{
    slot.swapStarted.store(false);
    if (slot.fadeFrom.exchange(nullptr) == nullptr) return;
    // A pass that began before the exchange may still run the unit: wait for it to end.
    const uint64_t mark = renderPasses.load();
    if (rendering.load() == 0) return;
    while (renderPasses.load() == mark)
        sleepMicroseconds(50);
}

bool EffRack::setUnitType(int index, int typeId, const std::function<void(EffModule&)>& prepare)
{
    std::lock_guard<std::mutex> guard(changeLock);
    if (index < 0 || index >= slotCount) return false;
    Slot& slot = slots[index];
    const bool rebuild = effectTypeAlwaysRebuilt(typeId) != 0;
    EffModule* current = slot.unit.load();
    const int leavingType = slot.typeId.load();
    if (typeId == leavingType && !rebuild)
    {
        if (current != nullptr) post(slot, kPostReset);
        return false;
    }
    // The parked unit is reused or deleted only once the audio thread has surely left it.
    endSwapFade(slot);
    waitForParkedUnit(slot);
    const bool reused = typeId == slot.parkedType && !rebuild;
    EffModule* unit = reused ? slot.parked : nullptr;
    if (!reused)
    {
        delete slot.parked;
        unit = createEffectUnit(typeId);
    }
    slot.parked = nullptr;
    // Set up whole before it enters the slot: until then no other thread can reach it.
    const float rate = sampleRate.load();
    if (unit != nullptr)
    {
        unit->setTempo(tempo.load());
        unit->setSampleRate(rate);
        unit->reset();
        if (prepare) prepare(*unit);
    }
    // From here values the new unit loads on are posted through changeLock, after this change; those posted
    // before and still waiting are prepared now, so that the audio thread never hands it one unprepared.
    const uint32_t loading = unit != nullptr ? loadingParameters(*unit) : 0;
    slot.loadingBits.fetch_or(loading);
    if (unit != nullptr && !prepare)
    {
        const uint32_t waiting = slot.posted.load() & loading;
        for (int k = 0; k < kSlotParameterCount - 2; ++k)
            if ((waiting & (1u << k)) != 0) unit->prepareParameter(k, slot.postedValues[k].load());
    }
    takeHanding(slot);
    // Values posted for the leaving unit are dropped when the new one took its settings from the caller.
    constexpr uint32_t kParameterBits = kPostTempo - 1;
    if (prepare) slot.posted.fetch_and(~kParameterBits);
    if (unit != nullptr)
    {
        const uint32_t pending = slot.posted.load();
        const int count = std::min(unit->getNumParams(), kSlotParameterCount - 2);
        for (int k = 0; k < count; ++k)
            if ((pending & (1u << k)) == 0) slot.postedValues[k].store(unit->getParameter(k));
    }
    if (!reused) slot.fadeState.store(0);
    slot.typeId.store(typeId);
    slot.unit.store(unit);
    slot.loadingBits.store(loading);
    parkUnit(slot, current, leavingType);
    if (slot.active.load() != 0 && current != unit)
    {
        // The audio thread fades from the leaving unit (or the dry signal) to the new one.
        slot.fadeFrom.store(current);
        slot.swapStarted.store(true);
    }
    if (unit != nullptr)
    {
        // A rate or tempo that changed while the unit was set up passed it by.
        if (sampleRate.load() != rate) unit->setSampleRate(sampleRate.load());
        slot.posted.fetch_or(kPostTempo);
    }
    releaseHanding(slot);
    return true;
}

int EffRack::getSlotType(int index) const
{
    return index >= 0 && index < slotCount ? slots[index].typeId.load() : 0;
}

bool EffRack::setUnitParameter(int index, int k, float value)
{
    if (index < 0 || index >= slotCount || k < 0 || k >= kSlotParameterCount - 2) return false;
    if (std::isnan(value)) return false;
    Slot& slot = slots[index];
    const uint32_t bit = 1u << k;
    if ((slot.loadingBits.load() & bit) == 0)
    {
        slot.postedValues[k].store(value);
        post(slot, bit);
        return false;
    }
    if (isOnAudioThread())
    {
        // A load cannot start here: the value waits for prepareUnitLoads on another thread.
        slot.waitingValues[k].store(value);
        slot.unprepared.fetch_or(bit);
        return true;
    }
    std::lock_guard<std::mutex> guard(changeLock);
    postPrepared(slot, k, value);
    return false;
}

void EffRack::prepareUnitLoads()
{
    std::lock_guard<std::mutex> guard(changeLock);
    for (int s = 0; s < slotCount; ++s)
    {
        Slot& slot = slots[s];
        const uint32_t bits = slot.unprepared.exchange(0);
        for (int k = 0; k < kSlotParameterCount - 2; ++k)
            if ((bits & (1u << k)) != 0) postPrepared(slot, k, slot.waitingValues[k].load());
    }
}

void EffRack::postPrepared(Slot& slot, int k, float value)
{
    // The unit cannot leave the slot meanwhile (a type change takes changeLock), and the value is posted only
    // once what it needs is under way: the audio thread's setParameter then only switches to it.
    EffModule* unit = slot.unit.load();
    if (unit != nullptr && k < unit->getNumParams() && unit->parameterLoads(k)) unit->prepareParameter(k, value);
    slot.postedValues[k].store(value);
    post(slot, 1u << k);
}

bool EffRack::unitParameterLoads(int index, int k) const
{
    if (index < 0 || index >= slotCount || k < 0 || k >= kSlotParameterCount - 2) return false;
    return (slots[index].loadingBits.load() & (1u << k)) != 0;
}

uint32_t EffRack::loadingParameters(const EffModule& unit)
{
    uint32_t bits = 0;
    const int count = std::min(unit.getNumParams(), kSlotParameterCount - 2);
    for (int k = 0; k < count; ++k)
        if (unit.parameterLoads(k)) bits |= 1u << k;
    return bits;
}

float EffRack::getUnitParameter(int index, int k) const
{
    if (index < 0 || index >= slotCount || k < 0 || k >= kSlotParameterCount - 2) return 0.0f;
    const Slot& slot = slots[index];
    EffModule* unit = slot.unit.load();
    if (unit == nullptr || k >= unit->getNumParams()) return 0.0f;
    return slot.postedValues[k].load();
}

void EffRack::setSlotActive(int index, bool on)
{
    if (index < 0 || index >= slotCount) return;
    Slot& slot = slots[index];
    EffModule* unit = slot.unit.load();
    if (unit == nullptr)
    {
        slot.active.store(0);
        slot.fadeState.store(0);
        return;
    }
    if (!on)
    {
        if (slot.active.load() == 0)
            slot.fadeState.store(0);
        else if (slot.fadeState.load() != 1)
        {
            // A fade-out always starts from full level.
            slot.fadeCurrent.store(1.0f);
            slot.fadeTarget.store(0.0f);
            slot.fadeState.store(1);
        }
        return;
    }
    if (slot.active.load() == 0 || slot.fadeState.load() == 1)
    {
        slot.fadeCurrent.store(0.0f);
        slot.fadeTarget.store(1.0f);
        slot.fadeState.store(2);
        slot.active.store(1);
        post(slot, kPostTempo);
    }
}

bool EffRack::isSlotActive(int index) const
{
    return index >= 0 && index < slotCount && slots[index].active.load() != 0;
}

EffModule* EffRack::getUnit(int index) const
{
    return index >= 0 && index < slotCount ? slots[index].unit.load() : nullptr;
}

float EffRack::getMeterLevel(int index) const
{
    return index >= 0 && index < slotCount ? slots[index].meterLevel.load(std::memory_order_relaxed) : 0.0f;
}

NIMBRA_HOT_PATH bool EffRack::hasActiveUnit() const
{
    for (int s = 0; s < slotCount; ++s)
        if (slots[s].unit.load() != nullptr && slots[s].active.load() != 0) return true;
    return false;
}

NIMBRA_HOT_PATH bool EffRack::isEmpty() const
{
    for (int s = 0; s < slotCount; ++s)
        if (slots[s].unit.load() != nullptr) return false;
    return true;
}

int EffRack::getTailKind() const
{
    int kind = 0;
    for (int s = 0; s < slotCount; ++s)
    {
        EffModule* unit = slots[s].unit.load();
        if (unit != nullptr && slots[s].active.load() != 0 && unit->getTailKind() > kind) kind = unit->getTailKind();
    }
    return kind;
}

void EffRack::setTempo(float bpm)
{
    const float current = tempo.load();
    if (bpm > current - 0.001f && bpm < current + 0.001f) return;
    tempo.store(bpm);
    for (int s = 0; s < slotCount; ++s)
        if (slots[s].unit.load() != nullptr && slots[s].active.load() != 0) post(slots[s], kPostTempo);
}

void EffRack::setSampleRate(float hz)
{
    // A unit may allocate for a new rate: this thread sets it, never a holder on the audio thread.
    sampleRate.store(hz);
    for (int s = 0; s < slotCount; ++s)
    {
        takeHanding(slots[s]);
        if (EffModule* unit = slots[s].unit.load()) unit->setSampleRate(hz);
        releaseHanding(slots[s]);
    }
}

void EffRack::resetUnits()
{
    if (changeLock.try_lock())
    {
        for (int s = 0; s < slotCount; ++s)
            if (slots[s].unit.load() != nullptr && slots[s].active.load() != 0) post(slots[s], kPostReset);
        changeLock.unlock();
    }
    adapter.setAligned();
}

//==============================================================================
void EffRack::process(XjAudioBuffer& block, int mode)
{
    rendering.store(1);
    takeSlotsForBlock();
    if (!holdsOnlyAudio(block)) clearFaultySamples(block);
    if (!reblocking)
        processSlots(block, mode);
    else
    {
        float* channels[2] = {block.left(), block.right()};
        if (adapter.begin(channels, channels, static_cast<int>(block.frameCount)))
        {
            do
            {
                const float* work[2] = {adapter.workBlock(0), adapter.workBlock(1)};
                slice.copyFromChannels(work, 2, SubBlockAdapter::kBlock);
                processSlots(slice, mode);
                std::memcpy(adapter.outBlock(0), slice.left(), sizeof(float) * SubBlockAdapter::kBlock);
                std::memcpy(adapter.outBlock(1), slice.right(), sizeof(float) * SubBlockAdapter::kBlock);
            } while (adapter.next());
        }
    }
    // A slot another thread holds this block keeps the latency it had.
    int latency = 0;
    for (int s = 0; s < slotCount; ++s)
    {
        Slot& slot = slots[s];
        EffModule* unit = slot.unit.load();
        if (slot.heldByAudio)
            slot.latency = unit != nullptr && slot.active.load() != 0 ? std::max(0, unit->getLatency()) : 0;
        latency += slot.latency;
    }
    unitLatency.store(latency, std::memory_order_relaxed);
    releaseSlotsAfterBlock();
    lastPassNanos.store(nowNanos());
    renderPasses.fetch_add(1);
    rendering.store(0);
}

int EffRack::getLatency() const
{
    return (getProcessingMode() == 1 ? 0 : SubBlockAdapter::kBlock) + unitLatency.load(std::memory_order_relaxed);
}

void EffRack::processSlots(XjAudioBuffer& block, int mode)
{
    const int tail = getTailKind();
    for (int s = 0; s < slotCount; ++s)
    {
        Slot& slot = slots[s];
        // A slot another thread writes this moment (a rate or type change) passes the block unchanged.
        if (!slot.heldByAudio) continue;
        if (slot.swapStarted.exchange(false))
        {
            slot.swapDone = 0;
            slot.swapFrames = std::max(1, static_cast<int>(kSwapFadeSeconds * sampleRate.load()));
        }
        const bool swapping = slot.swapDone < slot.swapFrames && slot.active.load() != 0;
        if (swapping) slotInput.copyFrom(block);
        EffModule* unit = slot.unit.load();
        if (unit != nullptr)
        {
            if (slot.fadeState.load() != 0)
            {
                dry.copyFrom(block);
                const float target = slot.fadeTarget.load();
                if (std::fabs(slot.fadeCurrent.load() - target) < kFadeEnd)
                {
                    if (target == 0.0f)
                    {
                        slot.active.store(0);
                        post(slot, kPostReset);
                    }
                    slot.fadeState.store(0);
                }
            }
            if (slot.active.load() != 0)
            {
                if (shouldProcessUnit(mode, tail, *unit)) runUnit(*unit, block);
                if (slot.fadeState.load() != 0) applyFade(slot, block);
                slot.meterLevel.store(unit->getMeterValue(), std::memory_order_relaxed);
            }
            else
                slot.meterLevel.store(0.0f, std::memory_order_relaxed);
        }
        else
            slot.meterLevel.store(0.0f, std::memory_order_relaxed);
        if (swapping) crossfadeSwap(slot, slotInput, block);
    }
}

void EffRack::runUnit(EffModule& unit, XjAudioBuffer& block)
{
    unit.processBuffers(block);
    if (holdsOnlyAudio(block)) return;
    // A unit left holding a value that is not finite, or far beyond full scale, would never sound right again.
    unit.reset();
    clearFaultySamples(block);
}

void EffRack::crossfadeSwap(Slot& slot, const XjAudioBuffer& input, XjAudioBuffer& block)
{
    leavingOut.copyFrom(input);
    if (EffModule* leaving = slot.fadeFrom.load())
    {
        leaving->processBuffers(leavingOut);
        if (!holdsOnlyAudio(leavingOut)) clearFaultySamples(leavingOut);
    }
    const int frames = static_cast<int>(block.frameCount);
    const int channels = block.isMono() ? 1 : 2;
    const float total = static_cast<float>(slot.swapFrames);
    for (int c = 0; c < channels; ++c)
    {
        float* out = c == 0 ? block.left() : block.right();
        const float* old = c == 0 ? leavingOut.left() : leavingOut.right();
        for (int i = 0; i < frames; ++i)
        {
            const float gain = std::min(1.0f, static_cast<float>(slot.swapDone + i + 1) / total);
            out[i] = old[i] + (out[i] - old[i]) * gain;
        }
    }
    slot.swapDone += frames;
    if (slot.swapDone >= slot.swapFrames)
    {
        // Done: the leaving unit goes back to its parked place untouched by this thread.
        EffModule* leaving = slot.fadeFrom.load();
        slot.fadeFrom.compare_exchange_strong(leaving, nullptr);
    }
}

bool EffRack::shouldProcessUnit(int mode, int tail, EffModule& unit) const
{
    if (tail == 2) return true;
    unsigned char* flag = unit.getTailFlag();
    if (flag != nullptr && !(unit.getParameter(0) > 0.0f))
    {
        if (*flag == 0) return false;
        if (mode != 2) return true;
        *flag = 0;
        return false;
    }
    return mode == 1 || (mode == 0 && tail == 1);
}

void EffRack::applyFade(Slot& slot, XjAudioBuffer& block)
{
    const int frames = static_cast<int>(block.frameCount);
    const float start = slot.fadeCurrent.load();
    const float target = slot.fadeTarget.load();
    float end = start;
    for (int i = 0; i < frames; ++i)
        end += (target - end) * kFadeCoefficient;
    const int channels = block.isMono() ? 1 : 2;
    const float step = frames > 0 ? (end - start) / static_cast<float>(frames) : 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        float* wet = c == 0 ? block.left() : block.right();
        const float* dryIn = c == 0 ? dry.left() : dry.right();
        for (int i = 0; i < frames; ++i)
        {
            const float gain = start + step * static_cast<float>(i);
            wet[i] = wet[i] * gain + dryIn[i] * (1.0f - gain);
        }
    }
    slot.fadeCurrent.store(end);
}

//==============================================================================
void EffRack::getUnitParamName(int index, int k, XjString& text) const
{
    text = "";
    EffModule* unit = getUnit(index);
    if (unit == nullptr) return;
    char name[256] = {};
    if (k < 0)
        unit->getEffectName(name);
    else
        unit->getParameterName(k, name);
    text = name;
}

void EffRack::getUnitParamDisplay(int index, int k, XjString& text, float value) const
{
    text = "";
    if (getUnit(index) == nullptr) return;
    // Texts come from a unit of the same type holding the slot's values: the unit that plays is not touched.
    std::lock_guard<std::mutex> guard(displayLock);
    const int type = getSlotType(index);
    if (displayUnit == nullptr || displayType != type)
    {
        displayUnit.reset(createEffectUnit(type));
        displayType = type;
        if (displayUnit != nullptr) displayUnit->setSampleRate(sampleRate.load());
    }
    if (displayUnit == nullptr) return;
    if (displayUnit->getSampleRate() != sampleRate.load()) displayUnit->setSampleRate(sampleRate.load());
    const int count = std::min(displayUnit->getNumParams(), kSlotParameterCount - 2);
    for (int j = 0; j < count; ++j)
        displayUnit->setParameter(j, getUnitParameter(index, j));
    if (value != EffModule::kShowCurrentValue) displayUnit->setParameter(k, value);
    char display[256] = {};
    displayUnit->getParameterDisplay(k, display, EffModule::kShowCurrentValue);
    char label[256] = {};
    displayUnit->getParameterLabel(k, label);
    text = display;
    text.appendFormat(" %s", label);
}

void EffRack::getParamText(int flatIndex, float value, XjString& text) const
{
    text = "";
    if (flatIndex < 0) return;
    const int k = flatIndex % kSlotParameterCount;
    const int slot = flatIndex / kSlotParameterCount;
    if (k < 2 || getUnit(slot) == nullptr) return;
    XjString name, display;
    getUnitParamName(slot, k - 2, name);
    getUnitParamDisplay(slot, k - 2, display, value);
    // Both parts are cut to the 32-byte buffers their texts are built in.
    char nameText[kTextSize], displayText[kTextSize];
    std::snprintf(nameText, sizeof(nameText), "%s", name.getText());
    std::snprintf(displayText, sizeof(displayText), "%s", display.getText());
    text.appendFormat("%s %s", displayText, nameText);
}
