#pragma once

#include "foundation/XjString.h"

#include <atomic>

class ArchiveElement;
class XjEngine;

/** The key zone of one part in the stack (keys, velocities or controller values). */
struct StackZone
{
    /** The stack row 0..7, -1 when the part is not stacked. */
    int row = -1;
    /** The zone covers low <= x < high. */
    int low = 0;
    int high = 128;
    /** Widths of the fade-in at the low end and the fade-out at the high end. */
    int lowRamp = 0;
    int highRamp = 0;
};

/**
    The input mapper of a multi: decides which parts receive incoming events in
    the live modes (one live part, two live halves, a stack of key zones, a
    cycle of parts) and with what note gain.

    Its 110 parameters are master parameters 1..110 (parameter k at id 1 + k),
    stored by the master engine; the mapper reads them from the engine it was
    made for. It keeps the stack zones, the row order of the live pages and the
    last value of each controller. The routing queries run on the audio thread
    and take no lock.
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
    /** First index of the behaviour blocks: Live, Dual left, Dual right, Cycle. */
    static constexpr int kBlockFirst[4] = {10, 35, 60, 85};
    static constexpr int kBlockSize = 25;
    // Offsets inside a behaviour block.
    static constexpr int kUseStackOffset = 5;
    static constexpr int kStepNextOffset = 10;
    static constexpr int kStepPreviousOffset = 11;
    static constexpr int kChannelOffset = 14;
    static constexpr int kLivePartOffset = 16;

    /** Values of "Live Mode" (mapMode). */
    enum MapMode
    {
        kModeOff = 0,
        kModeLive = 1,
        kModeDual = 2,
        kModeStack = 3,
        kModeCycle = 4
    };

    /** engine: the master whose parameters 1..110 the mapper reads (not owned). */
    explicit InputMapperWithoutGUI(XjEngine* engine);

    //==============================================================================
    /** Key and shown name of mapper parameter index (0..109); both empty when it has none. */
    static void getParameterNames(int index, XjString& key, XjString& name);
    /** Master parameter 1 + k, k clamped to 0..109. */
    float getMapperParameter(int k) const;
    /** The value of "Live Mode": 0 off, 1 Live, 2 Dual, 3 Stack, 4 Cycle. */
    int getMapMode() const;
    /** 0 when the mapper is off, 1 Live or Dual, 2 Stack, 3 Cycle. */
    int getLiveMode() const;
    /** The controller whose values split the stack ("Stack CC Choice", 0 counts as 1). */
    int getStackCcChoice() const;

    //==============================================================================
    // Routing (audio thread)
    /**
        Whether an event of kind (status & 0xF0) with data1 and velocity reaches
        part. accept starts at 0, gain at 1 and channelFlag at 1; channel is the
        event's channel 0..15, or -1 for any. When the mapper listens on one
        channel and channel is another, channelFlag becomes 0 and the event is
        refused. Otherwise the mode and the part's zone decide; an accepted note
        gets its zone's fade weight as gain (1 in Live and Dual without the stack,
        and when the mapper is off).
    */
    void routeEvent(int kind, int data1, int velocity, int part, int& accept, float& gain, int channel,
                    int& channelFlag) const;
    /** 1.0, except in Cycle mode: the part's level there (0 for a part not in the cycle). */
    float getPartGain(int part) const;
    /** Whether the live switch that covers part is on: the Live block's, else the Dual half's. */
    bool isPartEnabled(int part) const;
    /** Whether part is the selected part of the Live mode; true in every other mode. */
    bool isPartLive(int part) const;

    //==============================================================================
    // Live switches
    /** Whether id is a live part switch (27..34, 52..59, 77..84, 102..109). */
    static bool isLivePartId(int id);
    /** Block (0 Live, 1 Dual left, 2 Dual right, 3 Cycle) and part of a live switch id; false otherwise. */
    static bool decodeLivePartId(int id, int& block, int& part);
    /** Master id of the live switch of part in block. */
    static int livePartId(int block, int part) { return 1 + kBlockFirst[block] + kLivePartOffset + part; }
    /**
        Whether the mapper takes the switch id set to value (a live switch turned
        on); it then selects that part in its block. The caller stores the switch
        as 1 and turns the block's other switches off.
    */
    bool acceptLiveSwitch(int id, float value);
    /** Where the last live switch came from (the control source code of the caller). */
    void setSwitchSource(int source) { switchSource.store(source, std::memory_order_relaxed); }
    int getSwitchSource() const { return switchSource.load(std::memory_order_relaxed); }
    /** The part shown at row position (0..7) of a live page (0 Live, 1 Dual, 2 Cycle); identity by default.
     */
    int partAtPosition(int page, int position) const;
    /** Row position of part on a live page. */
    int positionOfPart(int page, int part) const;
    /** Swaps the parts at two row positions of a live page. */
    void swapPositions(int page, int a, int b);
    /** Recomputes the selected parts and cycle levels from the switches after a mode parameter changed. */
    void updateRouting();

    //==============================================================================
    // Controllers and zones
    /** The last value of controller number (0..127), -1 when none was received. */
    int getControllerValue(int number) const;
    /** Stores a controller's value, bounded to 0..127. */
    void setControllerValue(int number, int value);
    /** Zone of part (0..7); the default zone out of range. */
    StackZone getZone(int part) const;
    void setZone(int part, const StackZone& zone);
    /** Keeps a stacked part's zone inside itself: low below high, the ramps inside the zone. */
    void normaliseZone(int part);
    /** Lets adjacent zones of a row meet over one ramp; except skips that part (-1 none). */
    void alignZones(int except = -1);

    //==============================================================================
    // State
    /** Zones to their defaults, live orders to identity, controller values forgotten. */
    void resetState();
    /** Writes the "InputMapper" element: parameters, "Snapshot", "StackRamps", "LiveSeq0", "LiveSeq1". */
    void writeState(ArchiveElement& element) const;
    /**
        Reads an "InputMapper" element: parameters through the engine, then the
        zones and orders; a zone or order that is out of range is refused and the
        defaults stay. Returns false when element is not an "InputMapper" element.
    */
    bool readState(const ArchiveElement& element);
    /** Writes the "StackRamps" element of the zones with a snapshot number and a name. */
    void writeStackRamps(ArchiveElement& element, int snapshot, const char* name) const;
    /** Reads a "StackRamps" element: all zones reset, then each "SplitPart"; false for another element. */
    bool readStackRamps(const ArchiveElement& element);

private:
    float parameter(int index) const;
    int channelSetting(int mode, int part) const;
    bool switchOn(int block, int part) const;
    static float zoneWeight(const StackZone& zone, int x);
    int stackValue(int kind, int data1, int velocity) const;

    XjEngine* engine;
    StackZone zones[kPartCount];
    int order[3][kPartCount];
    std::atomic<int> controllerValues[128];
    std::atomic<int> selectedPart[4];
    std::atomic<int> switchSource{0};
    int snapshotNumber = 0;
};
