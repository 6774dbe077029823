/*
 * Turns choices made by name into parameter values. makeNamedChoices takes the pending choices out
 * of namedChoices, and namedChoiceKind sorts each parameter id into route, rack value, waveform or
 * none. A rack name is looked up as an entry number; for the other kinds the name itself goes to
 * setParameter.
 */
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <mutex>

thread_local bool SynthEngine::makingNamedChoice = false;

SynthEngine::NamedChoiceKind SynthEngine::namedChoiceKind(int id)
{
    if (id >= kRoutingBase && id < kRoutingBase + 7 * kModSlotCount)
        return (id - kRoutingBase) % 7 <= 1 ? kNamedRoute : kNamedNone;
    if (const int which = rackSlotIndexOf(id); which >= 0) return which >= 2 ? kNamedRackValue : kNamedNone;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int k = id - kLayerBaseId(layer);
        if (k == 0 || k == 81 || k == 93 || (k >= 142 && k <= 145)) return kNamedWaveform;
    }
    return kNamedNone;
}

bool SynthEngine::findRackEntryValue(int id, const char* name, float& value)
{
    const int which = rackSlotIndexOf(id);
    if (which < 2) return false;
    // id - which is the slot's first parameter, whose value gives the effect type. Entries belong
    // to positions from 2 on, so position 3 asks for index 1.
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
            // Asked after the lookup and just before the change, so a choice no longer wanted by
            // then sets nothing.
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
