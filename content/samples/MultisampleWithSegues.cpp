#include "content/samples/MultisampleWithSegues.h"

#include "content/samples/InstrumentMultisample.h"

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
        if (zoneCount != nullptr) *zoneCount = multisample->zoneCount();
        if (pairs == nullptr)
        {
            // One chosen sample's stream: the first pair's primary.
            PlayInfoCrossfadePairsPerLayer found;
            findZones(key, velocity, 0, nullptr, &found, slot, legatoFallback, limitToRange, needReversed);
            SampleWaveform* first = found.at(0).primary.waveform;
            return first != nullptr ? first->spigot : nullptr;
        }
        collectZones(*multisample, key, velocity, *pairs, nearestFallback != 0 && key < 128, needReversed);
        if (fallBack && pairs->isEmpty())
        {
            slot = kMainSlot;
            continue;
        }
        return nullptr;
    }
}

void MultisampleWithSegues::collectZones(InstrumentMultisample& multisample, int key, int velocity,
                                         PlayInfoCrossfadePairsPerLayer& pairs, bool nearestFallback, bool needReversed)
{
    pairs.clear();
    multisample.findZone(key, velocity, nearestFallback, false, &pairs, needReversed, this);
}
