#pragma once

#include "foundation/XjString.h"
#include "plugin/InputMapperBehavior.h"
#include "plugin/StackZoneSet.h"

#include <array>
#include <atomic>
#include <chrono>

class ArchiveElement;
class MidiLearnTable;
class XjEngine;


/**
    The input mapper of a multi: decides which parts receive incoming events
    when the multi is played live (parts switched on and off on the single or
    the dual live page, parts laid out as zones of a stack, a cycle that passes
    everything) and with what weight a note reaches a part.

    Its 110 parameters are master parameters 1..110 (index k at id 1 + k),
    stored by the master engine; the mapper reads them from the engine it was
    made for. Three behaviours ("Simple", "DualLeft", "DualRight") own the
    blocks of the live pages. The mapper keeps the stack zones, the slot maps
    of the live pages, the selected slots and the last value of each
    controller. The routing queries run on the audio thread, take no lock and
    never allocate.
*/
class InputMapperWithoutGUI
{
public:
    static constexpr int kParameterCount = 110;
    static constexpr int kPartCount = 8;

    // Mapper parameter indexes (master id = index + 1).
    static constexpr int kLiveModeIndex = 4;
    static constexpr int kStackSplitIndex = 5;
    static constexpr int kStackCcIndex = 6;
    static constexpr int kStackChannelIndex = 8;
    /** First index of the blocks: Simple, DualLeft, DualRight, and the unnamed cycle block. */
    static constexpr int kBlockFirst[4] = {10, 35, 60, 85};
    static constexpr int kBlockSize = 25;
    static constexpr int kCycleChannelIndex = 99;
    static constexpr int kCycleSwitchIndex = 101;

    /** Values of "Live Mode" (mapMode). */
    enum MapMode
    {
        kModeOff = 0,
        kModeLive = 1,
        kModeDual = 2,
        kModeStack = 3,
        kModeCycle = 4
    };

    /** Where a live switch change came from. */
    enum TriggerSource
    {
        kTriggerNone = -1,
        kTriggerMouse = 0,
        kTriggerNote = 1,
        kTriggerController = 2,
        kTriggerProgramChange = 3
    };

    /** engine: the master whose parameters 1..110 the mapper reads (not owned). */
    explicit InputMapperWithoutGUI(XjEngine* engine);

    /** The learn table whose switch learns the mapper consults (not owned; may be null). */
    void setLearnTable(MidiLearnTable* table) { learnTable = table; }
    /** Behaviour 0 "Simple", 1 "DualLeft", 2 "DualRight". */
    const InputMapperBehavior& getBehavior(int i) const { return *behaviors[static_cast<size_t>(i)]; }
    /** Every behaviour back to its defaults, and the stack split to notes, controller 1. */
    void resetParameters();

    //==============================================================================
    /** Key and shown name of mapper parameter index (0..109); both empty when it has none. */
    static void getParameterNames(int index, XjString& key, XjString& name);
    /** Master parameter 1 + k, k clamped to 0..109. */
    float getMapperParam(int k) const;
    /** The value of "Live Mode": 0 off, 1 Live, 2 Dual, 3 Stack, 4 Cycle. */
    int getMapMode() const;
    /** 0 when the mapper is off, 1 Live or Dual, 2 Stack, 3 Cycle. */
    int getLiveMode() const;
    /** What the stack splits: 0 note number, 1 velocity, 2 a controller's value. */
    int getSplitSource() const;
    /** The controller of split source 2, 0..127. */
    int getStackCcChoice() const;

    //==============================================================================
    // Routing (audio thread)
    /**
        Whether an event of kind (status & 0xF0) with value1 and value2 on
        channel (0..15, -1 any) reaches part, with what weight (1 unless the
        stack zone of a note says otherwise) and whether the channel matched.
    */
    void acceptEvent(int kind, int channel, int value1, int value2, int part, bool& accepted, float& weight,
                     bool& channelOk) const;
    /** acceptEvent in the form the part engine asks it: accept 0/1, gain, channelFlag 0/1. */
    void routeEvent(int kind, int data1, int velocity, int part, int& accept, float& gain, int channel,
                    int& channelFlag) const;
    /** With the stack split by a controller: the part's zone weight for its current value; else 1. */
    float partVelocityWeight(int part) const;
    /** The part's level in the render: its controller crossfade weight. */
    float getPartGain(int part) const { return partVelocityWeight(part); }
    /** Whether the live switch that covers part is on: the single page's, else the dual half's. */
    bool isPartEnabled(int part) const;
    /** True unless a live mode is on and the part's live switch is off. */
    bool isPartLive(int part) const;

    //==============================================================================
    // Live switches
    /** Whether id is a live switch (27..34, 52..59, 77..84, or a cycle switch 102..109). */
    static bool isLivePartId(int id);
    /** Block (0 Simple, 1 DualLeft, 2 DualRight, 3 cycle) and slot of a live switch id; false otherwise. */
    static bool decodeLivePartId(int id, int& block, int& slot);
    /** Master id of the switch of slot in block. */
    static int livePartId(int block, int slot) { return 1 + kBlockFirst[block] + InputMapperBehavior::kFirstSwitch + slot; }
    /**
        A live switch is being set to value: updates the block's selected slots
        by the switch's trigger source and mode, sets the block's switches
        through the engine, and answers whether the change is accepted (the
        caller then stores 1). Re-entrant calls are refused.
    */
    bool handleLiveSwitch(int id, float value);
    /** The master's name for handleLiveSwitch. */
    bool acceptLiveSwitch(int id, float value) { return handleLiveSwitch(id, value); }
    /** Where the next live switch change comes from (a TriggerSource; other codes count as none). */
    void setTriggerSource(int source);
    int getTriggerSource() const { return triggerSource.load(std::memory_order_relaxed); }
    /** The part at slot (0..7) of a live page (0 single, 1 dual, 2 cycle); identity by default. */
    int partAtPosition(int page, int position) const;
    /** The slot of part on a live page. */
    int positionOfPart(int page, int part) const;
    /** Swaps the parts at two slots of a live page. */
    void swapPositions(int page, int a, int b);
    /** After a mode or switch change: the switch learns follow the note switches of the live mode. */
    void updateRouting() { updateSwitchLearns(); }
    /** The note learns of each behaviour's switches act only when its "Note On-Off" is on in the live mode. */
    void updateSwitchLearns();
    /** Switches the first learn of kind of count parameters from master id firstId on or off. */
    void setLearnsEnabled(int firstId, int count, bool enabled, int kind);
    /** The slots selected on a behaviour's page, in the order they were selected. */
    int getSelection(int behavior, int* slots) const;

    //==============================================================================
    // Controllers and zones
    /** The last value of controller number (0..127), -1 when none was received. */
    int getControllerValue(int number) const;
    /** Stores a controller's value, bounded to 0..127. */
    void setControllerValue(int number, int value);
    /** Zone of part (0..7); the reset zone out of range. */
    StackZone getZone(int part) const;
    void setZone(int part, const StackZone& zone);
    /** Keeps a stacked part's zone inside itself: left below right, the ramps inside the zone. */
    void clampZone(int part);
    /** All eight zones as the audio thread sees them. */
    StackZoneSet::Zones getZones() const { return zoneSet.read(); }
    /**
        Replaces all eight zones at once (each bounded as setZone does, and
        clampZone'd when normalise is set): the set is built apart and swapped
        in, so a render beside it routes by the old set or the new one.
    */
    void setZones(const StackZoneSet::Zones& zones, bool normalise);
    /** Overlapping zones of one bar meet in a crossfade: each zone, in part order, gives way to the others. */
    static void resolveOverlaps(std::array<StackZone, kPartCount>& zones);
    /** The name of the zone set. */
    const XjString& getZoneSetName() const { return zoneSetName; }

    //==============================================================================
    // State
    /** Zones reset, slot maps to identity, selections emptied, controller values forgotten. */
    void resetState();
    /** Writes the "InputMapper" element. */
    void writeState(ArchiveElement& element) const;
    /**
        Reads an "InputMapper" element: parameters through the engine, zones
        and slot maps (reset first); then the selections are emptied. Returns
        false when element is not an "InputMapper" element.
    */
    bool readState(const ArchiveElement& element);
    /** Writes the "StackRamps" element of the zones in the stack. */
    void writeStackRamps(ArchiveElement& element) const;
    /** Reads a "StackRamps" element of zone set 0; false for another element or another set. */
    bool readStackRamps(const ArchiveElement& element);

private:
    struct Selection
    {
        std::array<int, kPartCount> slots{};
        int count = 0;
        bool contains(int slot) const;
        void add(int slot);
        void remove(int slot);
        void only(int slot) { count = 0, add(slot); }
    };

    float parameter(int index) const;
    bool on(int index) const { return parameter(index) > 0.5f; }
    /** The live test: whether part is live in mode; channelOk false on a channel mismatch. */
    bool liveTest(int channel, int part, int mode, bool& channelOk) const;
    /** The stack zone test. */
    void zoneTest(int kind, int channel, int value1, int value2, int part, bool& accepted, float& weight,
                  bool& channelOk) const;
    static float zoneWeight(const StackZone& zone, int v);
    const InputMapperBehavior& behaviorOfPart(int mode, int part) const;
    /** Index of the selection list of behaviour b: 0 Simple, 2 DualLeft, 3 DualRight. */
    static int selectionOf(int b) { return b == 0 ? 0 : b + 1; }
    void writeSwitches(int b);

    XjEngine* engine;
    MidiLearnTable* learnTable = nullptr;
    InputMapperLiveSinglePaneBehavior simple;
    InputMapperDualLeftPaneBehavior dualLeft;
    InputMapperDualRightPaneBehavior dualRight;
    std::array<const InputMapperBehavior*, 3> behaviors{&simple, &dualLeft, &dualRight};
    /** Edited on a copy and published whole; the audio thread reads it without a lock. */
    StackZoneSet zoneSet;
    XjString zoneSetName;
    /** Slot of each part: "LiveSeq0", "LiveSeq1" and the cycle map. */
    int order[3][kPartCount];
    std::array<Selection, 4> selections;
    std::atomic<int> controllerValues[128];
    std::atomic<int> triggerSource{kTriggerNone};
    std::atomic<bool> switching{false};
    bool reading = false;
    std::chrono::steady_clock::time_point lastClick{};
};
