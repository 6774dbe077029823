#include "effects/rack/EffRack.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/voice/XjAudioBuffer.h"

#include <chrono>
#include <cmath>
#include <thread>

EffRack::EffRack(int slots) : slotCount(slots < 0 ? 0 : (slots > kMaxSlots ? kMaxSlots : slots)) {}

EffRack::~EffRack()
{
    for (EffModule* unit : units)
        delete unit;
}

bool EffRack::tryEnter()
{
    bool expected = false;
    return busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void EffRack::leave()
{
    busy.store(false, std::memory_order_release);
}

void EffRack::setSlotType(int slot, int type)
{
    if (slot < 0 || slot >= slotCount) return;
    if (getSlotType(slot) == type) return;
    // Made before the rack is entered, so the audio thread never waits on an allocation.
    EffModule* unit = createEffectUnit(type);
    if (unit != nullptr)
    {
        unit->setSampleRate(sampleRate);
        unit->setTempo(tempo);
    }
    while (!tryEnter())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EffModule* old = units[slot];
    units[slot] = unit;
    leave();
    delete old;
}

int EffRack::getSlotType(int slot) const
{
    EffModule* unit = getUnit(slot);
    return unit != nullptr ? unit->getType() : 0;
}

void EffRack::setSlotParameter(int slot, int index, float value)
{
    EffModule* unit = getUnit(slot);
    if (unit != nullptr && index >= 0 && index < unit->getParameterCount()) unit->setParameter(index, value);
}

void EffRack::setSlotActive(int slot, bool on)
{
    if (slot < 0 || slot >= slotCount) return;
    if (on && !active[slot] && units[slot] != nullptr) units[slot]->setTempo(tempo);
    active[slot] = on;
}

bool EffRack::isSlotActive(int slot) const
{
    return slot >= 0 && slot < slotCount && active[slot];
}

EffModule* EffRack::getUnit(int slot) const
{
    return slot >= 0 && slot < slotCount ? units[slot] : nullptr;
}

bool EffRack::hasActiveUnit() const
{
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr && active[s]) return true;
    return false;
}

bool EffRack::isEmpty() const
{
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr) return false;
    return true;
}

int EffRack::tailState() const
{
    int state = 0;
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr && active[s] && units[s]->tailState() > state) state = units[s]->tailState();
    return state;
}

void EffRack::setTempo(float bpm)
{
    if (std::fabs(bpm - tempo) < 0.001f) return;
    tempo = bpm;
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr && active[s]) units[s]->setTempo(bpm);
}

void EffRack::setSampleRate(float rate)
{
    sampleRate = rate;
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr) units[s]->setSampleRate(rate);
}

void EffRack::resetUnits()
{
    std::lock_guard<std::mutex> guard(lock);
    if (tryEnter())
    {
        for (int s = 0; s < slotCount; ++s)
            if (units[s] != nullptr && active[s]) units[s]->reset();
        leave();
    }
    processingMode = 1;
}

void EffRack::process(XjAudioBuffer& block, int silenceState)
{
    (void)silenceState;
    if (!tryEnter()) return;
    float* channels[2] = {block.left(), block.right()};
    for (int s = 0; s < slotCount; ++s)
        if (units[s] != nullptr && active[s]) units[s]->process(channels, static_cast<int>(block.frameCount));
    leave();
}

void EffRack::getParamText(int index, float value, XjString& text) const
{
    text = "";
    EffModule* unit = getUnit(index / kSlotParameterCount);
    if (unit == nullptr || index < 0) return;
    const int k = index % kSlotParameterCount - 2;
    XjString valueText, name;
    unit->getParameterText(k, value, valueText);
    unit->getParameterName(k, name);
    text.appendFormat("%s %s", valueText.getText(), name.getText());
}

void EffRack::getUnitParamName(int slot, int k, XjString& text) const
{
    text = "";
    EffModule* unit = getUnit(slot);
    if (unit == nullptr) return;
    if (k < 0)
        unit->getName(text);
    else
        unit->getParameterName(k, text);
}
