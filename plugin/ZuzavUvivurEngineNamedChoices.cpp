#include "plugin/ZuzavUvivurEngine.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"

thread_local bool ZuzavUvivurEngine::makingNamedChoice = false;

bool ZuzavUvivurEngine::findRackEntryValue(int id, const char* name, float& value)
{
    const MasterParamLocation where = locateParameter(id);
    constexpr int slotSize = EffRack::kSlotParameterCount;
    if (where.rackGroup < 0 || where.local < 0 || where.local >= 4 * slotSize) return false;
    const int k = where.local % slotSize;
    if (k < 2) return false;
    // The menu of the type the slot's value names (the worker may not have built that unit yet).
    const int entry = findEffectFileEntry(paramToInt(getParameterValue(id - k)), k - 2, name);
    if (entry < 0) return false;
    value = intToParam(entry);
    return true;
}

bool ZuzavUvivurEngine::chooseRackEntryByName(int id, const char* name)
{
    if (isOnAudioThread())
    {
        // The menu is read from files: the worker looks the name up.
        if (!namedChoices.post(id, name)) return false;
        queueDeferred(kJobNamedChoices);
        return true;
    }
    float value = 0.0f;
    if (!findRackEntryValue(id, name, value)) return false;
    setParameter(id, value, 2, 0);
    notifyParameterListeners(id, value, 0);
    return true;
}

void ZuzavUvivurEngine::makeNamedChoices()
{
    namedChoices.takeAll(
        [this](int id, const char* name, auto& stillWanted)
        {
            float value = 0.0f;
            // A name the menu lacks leaves the value as it is.
            if (!findRackEntryValue(id, name, value) || !stillWanted()) return;
            makingNamedChoice = true;
            setParameter(id, value, 2, 0);
            makingNamedChoice = false;
            notifyParameterListeners(id, value, 0);
        });
}
