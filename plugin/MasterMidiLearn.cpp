#include "plugin/MasterMidiLearn.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "plugin/ZuzavUvivurEngine.h"

MasterMidiLearn::MasterMidiLearn(ZuzavUvivurEngine& m) : master(m), learns(*this)
{
    toldSlots.fill(-1);
    learns.addListener(this);
}

MasterMidiLearn::~MasterMidiLearn()
{
    learns.removeListener(this);
}

void MasterMidiLearn::learnAssignmentChanged(int, const MidiParamCtrlTableEntry*, MidiLearnManager& table, int)
{
    bool bindingChanged = false;
    for (int slot = 0; slot < MidiLearnManager::kHostAutomationIds; ++slot)
    {
        const int param = table.getParamForHostAutomationId(slot);
        if (param == toldSlots[static_cast<size_t>(slot)]) continue;
        toldSlots[static_cast<size_t>(slot)] = param;
        bindingChanged = true;
    }
    // A bound slot takes the parameter's title and becomes automatable: the host reads both again.
    if (bindingChanged) master.notifyParameterTitlesChanged();
}

float MasterMidiLearn::learnTargetValue(int param)
{
    return master.getParameterValue(param);
}

int MasterMidiLearn::applyLearn(const MidiLearnAction& action, float& value)
{
    MasterParamLocation where = ZuzavUvivurEngine::locateParameter(action.param);
    int param = action.param;
    if (action.flex > 0 && where.part >= 0)
        if (auto* part = dynamic_cast<SynthEngine*>(master.getPart(where.part)))
        {
            // A flex learn follows its rank: the slot's unit now in place says which parameter holds it.
            EffModule* unit = nullptr;
            int index = -1;
            if (part->locateEffectSlot(where.local, &unit, nullptr, &index, nullptr) != nullptr && unit != nullptr &&
                index >= 2)
            {
                int real = index - 2;
                unit->parameterForRank(action.flex - 1, &real);
                param += real + 2 - index;
                where = ZuzavUvivurEngine::locateParameter(param);
            }
        }
    InputMapperWithoutGUI* mapper = master.getInputMapper();
    if (action.anyChannel && mapper != nullptr && mapper->getLiveMode() == 1)
    {
        // A learn on every channel reaches only the live part (and its mixer strip).
        if (where.part >= 0 && !mapper->isPartLive(where.part)) return -1;
        const int strip = ZuzavUvivurEngine::mixerStripOfParameter(action.param);
        if (strip >= 0 && !mapper->isPartLive(strip)) return -1;
    }
    if (action.text != nullptr)
    {
        // A learn by entry name: the part chooses the named entry (a rack type is built by its job when this
        // runs on the audio thread). A name it does not know leaves the value as it is.
        if (!acceptsLearnText(param)) return -1;
        if (where.rackGroup >= 0 && where.local % EffRack::kSlotParameterCount != 0)
        {
            // A master rack unit's value: the name is an entry of its file menu, looked up by the master's worker.
            if (!master.chooseRackEntryByName(param, action.text)) return -1;
            value = master.getParameterValue(param);
            return param;
        }
        if (where.rackGroup >= 0)
        {
            // A master rack's type: the name is one of the built-in types, and the master's worker builds it.
            const int type = findEffectTypeByName(action.text);
            if (type < 0) return -1;
            value = intToParam(type);
            master.setControlParameter(2, param, value);
            master.notifyParameterListeners(param, value, 0);
            return param;
        }
        auto* part = where.part >= 0 ? dynamic_cast<SynthEngine*>(master.getPart(where.part)) : nullptr;
        if (part == nullptr) return -1;
        part->setParameter(where.local, part->getParameter(where.local), action.text, 1);
        value = part->getParameter(where.local);
        master.notifyParameterListeners(param, value, 0);
        return param;
    }
    if (where.part >= 0 && where.rackGroup < 0)
        if (auto* part = dynamic_cast<SynthEngine*>(master.getPart(where.part)))
            value = part->applyLearnedValue(where.local, value, action.choices);
    int source = 255;
    if (action.kind == 128 || action.kind == 144) source = 1;
    if (action.kind == 176) source = 2;
    if (action.kind == 192) source = 3;
    master.setControlParameter(source, param, value);
    // The editor shows a learned change on its next tick, as it shows host automation (its listener only
    // queues the value, which the audio thread may do).
    master.notifyParameterListeners(param, value, 0);
    return param;
}

bool MasterMidiLearn::learnFlexSlot(int param, XjString& rack, int& slot)
{
    const MasterParamLocation where = ZuzavUvivurEngine::locateParameter(param);
    auto* part = where.part >= 0 ? dynamic_cast<SynthEngine*>(master.getPart(where.part)) : nullptr;
    int kind = -1;
    if (part == nullptr || part->locateEffectSlot(where.local, nullptr, &slot, nullptr, &kind) == nullptr) return false;
    rack = "";
    if (kind == 0)
        rack = "Common";
    else if (kind == 1)
        rack = "Aux";
    else
        rack.appendFormat("Voice %c", 'A' + (kind - 2));
    return true;
}

void MasterMidiLearn::learnTargetText(int param, float value, XjString& text)
{
    master.getParameterDisplay(param, text, value);
}

int MasterMidiLearn::learnTargetCount() const
{
    return ZuzavUvivurEngine::kMasterParameterCount + ZuzavUvivurEngine::kPartCountMax * ZuzavUvivurEngine::kParamsPerPart;
}

void MasterMidiLearn::learnTargetName(int param, XjString& text)
{
    text = "";
    master.getParameterName(param, text);
}

int MasterMidiLearn::learnPartParamId(int part, int localId) const
{
    if (part < 0 || part >= ZuzavUvivurEngine::kPartCountMax || localId < 0
        || localId >= ZuzavUvivurEngine::kParamsPerPart)
        return -1;
    return ZuzavUvivurEngine::partFlatId(part) + localId;
}

void MasterMidiLearn::parameterAttributes(ArchiveElement& element, const char* key, int id, bool writing)
{
    if (writing)
        learns.writePartLearns(element, key, id);
    else
        learns.readPartLearns(element, key, id);
}

void MasterMidiLearn::triggerEntryLearn(int param, int slot, int capture)
{
    master.loadEntryFromMidiEvent(param, slot, capture);
}

bool MasterMidiLearn::acceptsLearnText(int param)
{
    const MasterParamLocation where = ZuzavUvivurEngine::locateParameter(param);
    // A master rack's type, and its units' values (file entries, which the master's worker looks up).
    if (where.rackGroup >= 0)
        return where.local >= 0 && where.local < 4 * EffRack::kSlotParameterCount &&
               where.local % EffRack::kSlotParameterCount != 1;
    if (where.part < 0) return false;
    // The type of a slot of the part rack, the aux rack or a layer rack.
    if (rackSlotIndexOf(where.local) == 0) return true;
    // Routes, rack unit values and waveforms: the part job looks their names up.
    return SynthEngine::namedChoiceKind(where.local) != SynthEngine::kNamedNone;
}

void MasterMidiLearn::learnRefused(const char* text)
{
    constexpr int kErrorSlot = 1;
    master.displayMessage(text, kErrorSlot);
}
