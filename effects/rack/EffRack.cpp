#include "effects/rack/EffRack.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/SystemHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float kFadeEnd = 0.001f;
constexpr float kFadeCoefficient = 0.001f;
constexpr int kTextSize = 32;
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

bool EffRack::setUnitType(int index, int typeId)
{
    std::lock_guard<std::mutex> guard(changeLock);
    if (index < 0 || index >= slotCount) return false;
    Slot& slot = slots[index];
    const bool rebuild = effectTypeAlwaysRebuilt(typeId) != 0;
    EffModule* current = slot.unit.load();
    if (typeId == slot.typeId.load() && !rebuild)
    {
        if (current != nullptr) current->reset();
        return false;
    }
    const int wasActive = slot.active.load();
    const int leavingType = slot.typeId.load();
    EffModule* unit = nullptr;
    // The parked unit is reused or deleted only once the audio thread has surely left it.
    waitForParkedUnit(slot);
    if (typeId == slot.parkedType && !rebuild)
    {
        unit = slot.parked;
        slot.unit.store(nullptr);
        parkUnit(slot, current, leavingType);
    }
    else
    {
        delete slot.parked;
        slot.fadeState.store(0);
        slot.active.store(0);
        slot.unit.store(nullptr);
        parkUnit(slot, current, leavingType);
        unit = createEffectUnit(typeId);
    }
    if (unit != nullptr)
    {
        unit->setTempo(tempo.load());
        unit->setSampleRate(sampleRate);
        unit->reset();
    }
    slot.typeId.store(typeId);
    slot.unit.store(unit);
    slot.active.store(wasActive);
    return true;
}

int EffRack::getSlotType(int index) const
{
    return index >= 0 && index < slotCount ? slots[index].typeId.load() : 0;
}

void EffRack::setUnitParameter(int index, int k, float value)
{
    EffModule* unit = getUnit(index);
    if (unit != nullptr && k >= 0 && k < unit->getNumParams()) unit->setParameter(k, value);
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
        unit->setTempo(tempo.load());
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

bool EffRack::hasActiveUnit() const
{
    for (int s = 0; s < slotCount; ++s)
        if (slots[s].unit.load() != nullptr && slots[s].active.load() != 0) return true;
    return false;
}

bool EffRack::isEmpty() const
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
    {
        EffModule* unit = slots[s].unit.load();
        if (unit != nullptr && slots[s].active.load() != 0) unit->setTempo(bpm);
    }
}

void EffRack::setSampleRate(float hz)
{
    for (int s = 0; s < slotCount; ++s)
        if (EffModule* unit = slots[s].unit.load()) unit->setSampleRate(hz);
    sampleRate = hz;
}

void EffRack::resetUnits()
{
    if (changeLock.try_lock())
    {
        for (int s = 0; s < slotCount; ++s)
        {
            EffModule* unit = slots[s].unit.load();
            if (unit != nullptr && slots[s].active.load() != 0) unit->reset();
        }
        changeLock.unlock();
    }
    adapter.setAligned();
}

//==============================================================================
void EffRack::process(XjAudioBuffer& block, int mode)
{
    rendering.store(1);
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
    renderPasses.fetch_add(1);
    rendering.store(0);
}

void EffRack::processSlots(XjAudioBuffer& block, int mode)
{
    const int tail = getTailKind();
    for (int s = 0; s < slotCount; ++s)
    {
        Slot& slot = slots[s];
        EffModule* unit = slot.unit.load();
        if (unit == nullptr) continue;
        if (slot.fadeState.load() != 0)
        {
            dry.copyFrom(block);
            const float target = slot.fadeTarget.load();
            if (std::fabs(slot.fadeCurrent.load() - target) < kFadeEnd)
            {
                if (target == 0.0f)
                {
                    slot.active.store(0);
                    unit->reset();
                }
                slot.fadeState.store(0);
            }
        }
        if (slot.active.load() == 0) continue;
        if (shouldProcessUnit(mode, tail, *unit)) unit->processBuffers(block);
        if (slot.fadeState.load() != 0) applyFade(slot, block);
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
    EffModule* unit = getUnit(index);
    if (unit == nullptr) return;
    char display[256] = {};
    if (value != EffModule::kShowCurrentValue)
    {
        const float remembered = unit->getParameter(k);
        unit->setParameter(k, value);
        unit->getParameterDisplay(k, display, EffModule::kShowCurrentValue);
        unit->setParameter(k, remembered);
    }
    else
        unit->getParameterDisplay(k, display, EffModule::kShowCurrentValue);
    char label[256] = {};
    unit->getParameterLabel(k, label);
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
