#pragma once

#include "control/MidiLearnManager.h"
#include "engine/part/XjEngineListeners.h"

#include <array>
#include <atomic>

class ZuzavUvivurEngine;

/**
    The master's MIDI learn table and the engine side that the table calls:
    learned values go to the master's parameters, filtered by the input
    mapper's live part for learns that listen on every channel.
*/
class MasterMidiLearn : public MidiLearnOwner, public XjParameterAttributeHook, private MidiLearnAssignmentListener
{
public:
    explicit MasterMidiLearn(ZuzavUvivurEngine& master);
    ~MasterMidiLearn() override;

    MidiLearnManager& table() { return learns; }
    /** Whether the table changed since the last call (the editor's idle asks). */
    bool takeChanged() { return changed.exchange(false); }

    float learnTargetValue(int param) override;
    int applyLearn(const MidiLearnAction& action, float& value) override;
    void learnTargetText(int param, float value, XjString& text) override;
    void learnTargetName(int param, XjString& text) override;
    bool learnFlexSlot(int param, XjString& rack, int& slot) override;
    void triggerEntryLearn(int param, int slot, int capture) override;
    /**
        Names are taken by the part's rack slot types, rack unit values, routes and waveforms (the part's job
        makes what needs a look-up) and by the master racks' types.
    */
    bool acceptsLearnText(int param) override;
    /** Shown as the engine's error notice. */
    void learnRefused(const char* text) override;
    void learnsChanged() override { changed.store(true); }
    int learnTargetCount() const override;
    int learnPartParamId(int part, int localId) const override;

    /** The flat id of local id 0 of the engine whose document is archived next (0 the master's). */
    void setArchivedIdBase(int base) { learns.setIdBase(base); }
    /** Writes or reads the learns of one parameter as attributes beside it. */
    void parameterAttributes(ArchiveElement& element, const char* key, int id, bool writing) override;

private:
    /** Tells the host to read the parameter titles and flags again when a host automation binding changed. */
    void learnAssignmentChanged(int param, const MidiParamCtrlTableEntry* record, MidiLearnManager& table,
                                int flag) override;

    ZuzavUvivurEngine& master;
    MidiLearnManager learns;
    std::atomic<bool> changed{false};
    /** The engine parameter of each host automation slot as the host was last told (-1 unbound); guarded by
        the table's lock, under which every change is heard. */
    std::array<int, MidiLearnManager::kHostAutomationIds> toldSlots;
};
