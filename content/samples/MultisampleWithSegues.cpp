#include "content/samples/MultisampleWithSegues.h"

InstrumentMultisample* MultisampleWithSegues::getMultisample(int slot) const
{
    return slot >= 0 && slot < kSlots ? multisamples[slot] : nullptr;
}

void MultisampleWithSegues::setMultisample(InstrumentMultisample* multisample, int slot, int low, int high)
{
    if (slot < 0 || slot >= kSlots) return;
    multisamples[slot] = multisample;
    if (multisample == nullptr) return;
    if (low >= 0) keyLow = low;
    if (high >= 0) keyHigh = high;
}

SampleFileSpigot* MultisampleWithSegues::findZones(int key, int velocity, int, int* zoneCount,
                                                   PlayInfoCrossfadePairsPerLayer* pairs, int slot,
                                                   bool legatoFallback, bool limitToRange, bool needReversed)
{
    if (pairs != nullptr) pairs->clear();
    if (slot < 0 || slot >= kSlots) return nullptr;
    for (;;)
    {
        lastPitches[slot] = key;
        lastSlotVelocities[slot] = velocity;
        if (limitToRange && (key < keyLow || key > keyHigh)) return nullptr;
        lastRequestVelocity = velocity;
        // A SoundFont instrument's zones arrive with the SoundFont player.
        if (soundFont != nullptr) return nullptr;
        const bool fallBack = slot == kLegatoSlot && legatoFallback;
        InstrumentMultisample* multisample = multisamples[slot];
        if (multisample == nullptr)
        {
            if (!fallBack) return nullptr;
            slot = kMainSlot;
            continue;
        }
        if (zoneCount != nullptr) *zoneCount = 0;
        if (pairs == nullptr) return nullptr;
        collectZones(*multisample, key, velocity, *pairs, nearestFallback != 0 && key < 128, needReversed);
        if (fallBack && pairs->isEmpty())
        {
            slot = kMainSlot;
            continue;
        }
        return nullptr;
    }
}

void MultisampleWithSegues::collectZones(InstrumentMultisample&, int, int, PlayInfoCrossfadePairsPerLayer& pairs,
                                         bool, bool)
{
    pairs.clear();
}
