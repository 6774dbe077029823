/*
 * Chooses what a note plays: the stream of a sound font zone if a sound font is set, else samples
 * from the multisample in the requested slot. findZones makes the choice and remembers the
 * request, whose velocity retrieveSpigot uses again. For a multisample, a caller passing pairs
 * gets the samples there and a null return, while one passing none gets a single stream.
 */
#include "content/samples/MultisampleWithSegues.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SoundFont.h"

InstrumentMultisample* MultisampleWithSegues::getMultisample(int slot) const
{
    return slot >= 0 && slot < kSlots ? multisamples[slot] : nullptr;
}

void MultisampleWithSegues::setMultisample(InstrumentMultisample* multisample, int slot, int low, int high)
{
    if (slot < 0 || slot >= kSlots) return;
    multisamples[slot] = multisample;
    if (multisample == nullptr) return;
    // A negative bound keeps the present one. The slots share one key range, so the last call with
    // bounds decides it.
    if (low >= 0) keyLow = low;
    if (high >= 0) keyHigh = high;
}

SampleFileSpigot* MultisampleWithSegues::findZones(int key, int velocity, int instrument, int* zoneCount,
                                                   PlayInfoCrossfadePairsPerLayer* pairs, int slot,
                                                   bool legatoFallback, bool limitToRange, bool needReversed)
{
    if (pairs != nullptr) pairs->clear();
    if (slot < 0 || slot >= kSlots) return nullptr;
    for (;;)
    {
        // Recorded before the range test, so a refused key is still remembered for the slot;
        // lastRequestVelocity changes only for keys that pass.
        lastPitches[slot] = key;
        lastSlotVelocities[slot] = velocity;
        if (limitToRange && (key < keyLow || key > keyHigh)) return nullptr;
        lastRequestVelocity = velocity;
        if (soundFont != nullptr)
        {
            const SoundFontZone* zone = soundFont->findInstrumentZone(instrument, key, velocity);
            return zone != nullptr ? zone->stream : nullptr;
        }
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
            // Passing found makes the inner call take the pairs path, so it does not recurse
            // again; it also handles any switch to the main slot.
            findZones(key, velocity, 0, nullptr, &found, slot, legatoFallback, limitToRange, needReversed);
            SampleWaveform* first = found.at(0).primary.waveform;
            return first != nullptr ? first->spigot : nullptr;
        }
        collectZones(*multisample, key, velocity, *pairs, nearestFallback != 0 && key < 128, needReversed);
        // A legato slot without samples for the note hands over to the main slot, where fallBack
        // is false, so the switch happens once.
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

SampleFileSpigot* MultisampleWithSegues::retrieveSpigot()
{
    return findZones(60, lastRequestVelocity, 0, nullptr, nullptr, kMainSlot, false, true, false);
}

float MultisampleWithSegues::memoryBytes(XjPointerArray* seen) const
{
    XjPointerArray own;
    XjPointerArray& list = seen != nullptr ? *seen : own;
    double bytes = 0.0;
    for (InstrumentMultisample* multisample : multisamples)
    {
        if (multisample == nullptr) continue;
        for (int z = 0; z < multisample->zoneCount(); ++z)
        {
            SoundGroup* group = multisample->zoneAt(z)->names.group;
            if (group == nullptr) continue;
            group->findWaveform(
                [&](SingleSound*, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*, SampleWaveform* w)
                {
                    SampleFileSpigot* spigot = w->spigot;
                    // A waveform counts only when newly inserted, even if several zones share its
                    // group; passing seen extends this over several calls. 48000 frames in 2
                    // channels add 48000 * 2 * 4 = 384000 bytes.
                    if (spigot != nullptr && list.insertSorted(w) == 1)
                        bytes += double(spigot->getFrameCount()) * double(spigot->channels) * 4.0;
                    return false;
                });
        }
    }
    return float(bytes);
}
