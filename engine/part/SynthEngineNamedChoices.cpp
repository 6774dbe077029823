#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <mutex>

thread_local bool SynthEngine::makingNamedChoice = false;

namespace
{
/** The index of a rack unit's value id within its rack's slots (slot x 17 + which), -1 for other ids. */
int rackLocalOf(int id)
{
    int k = -1;
    if (id >= kPartRackBase && id < kAuxRackBase)
        k = id - kPartRackBase;
    else if (id >= kAuxRackBase && id < kSynthEngineBase)
        k = id - kAuxRackBase;
    for (int layer = 0; layer < SynthEngine::kLayerCount; ++layer)
        if (const int local = id - kLayerBase - kLayerStride * layer - 198; local >= 0 && local <= 68) k = local;
    return k >= 0 && k < 4 * EffRack::kSlotParameterCount ? k : -1;
}
} // namespace

SynthEngine::NamedChoiceKind SynthEngine::namedChoiceKind(int id)
{
    if (id >= kRoutingBase && id < kRoutingBase + 7 * kModSlotCount)
        return (id - kRoutingBase) % 7 <= 1 ? kNamedRoute : kNamedNone;
    if (const int k = rackLocalOf(id); k >= 0) return k % EffRack::kSlotParameterCount >= 2 ? kNamedRackValue : kNamedNone;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int k = id - kLayerBaseId(layer);
        if (k == 0 || k == 81 || k == 93 || (k >= 142 && k <= 145)) return kNamedWaveform;
    }
    return kNamedNone;
}

bool SynthEngine::findRackEntryValue(int id, const char* name, float& value)
{
    const int k = rackLocalOf(id);
    const int which = k % EffRack::kSlotParameterCount;
    if (k < 0 || which < 2) return false;
    const int entry = findEffectFileEntry(stepped(id - which), which - 2, name);
    if (entry < 0) return false;
    value = intToParam(entry);
    return true;
}

void SynthEngine::makeNamedChoices()
{
    namedChoices.takeAll(
        [this](int id, const char* name, auto& stillWanted)
        {
            // Ordered against rack values the editor sets (they take the same lock): the later choice wins.
            const std::lock_guard<std::recursive_mutex> guard(rackBuildLock);
            const NamedChoiceKind kind = namedChoiceKind(id);
            float value = getParameter(id);
            const bool found = kind == kNamedRackValue && findRackEntryValue(id, name, value);
            if (!stillWanted()) return;
            makingNamedChoice = true;
            if (found)
                setParameterAndNotify(id, value, 1);
            else
                // A waveform is chosen by name with no value of its own.
                setParameter(id, kind == kNamedWaveform ? -1.0f : value, name, 1);
            makingNamedChoice = false;
        });
}
