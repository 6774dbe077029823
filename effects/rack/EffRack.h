#pragma once

#include "foundation/XjString.h"

#include <atomic>
#include <mutex>

class EffModule;
class XjAudioBuffer;

/**
    A chain of up to four effect units, each with a switched-on flag. An empty
    slot passes audio through. Slot changes come from the owner's threads; the
    rack's busy flag keeps them away from a running process call.
*/
class EffRack
{
public:
    /** Parameters of one slot in the engine's id space: type, active, P0..P14. */
    static constexpr int kSlotParameterCount = 17;
    static constexpr int kMaxSlots = 4;

    explicit EffRack(int slots);
    virtual ~EffRack();
    EffRack(const EffRack&) = delete;
    EffRack& operator=(const EffRack&) = delete;

    int getSlotCount() const { return slotCount; }
    /** Sets the unit type of a slot (0 empties it); waits while a process call runs. */
    void setSlotType(int slot, int type);
    /** The type of the unit in a slot, 0 when empty. */
    int getSlotType(int slot) const;
    /** Passes a normalised value to the slot's unit when it has that parameter. */
    void setSlotParameter(int slot, int index, float value);
    /** Switches a unit on or off; switching on passes the rack's tempo to it. */
    void setSlotActive(int slot, bool on);
    bool isSlotActive(int slot) const;
    /** The unit in a slot, null when empty or out of range. */
    EffModule* getUnit(int slot) const;

    /** Some slot holds a unit that is switched on. */
    bool hasActiveUnit() const;
    /** No slot holds a unit. */
    bool isEmpty() const;
    /** The largest tail state (0, 1 or 2) of the present, switched-on units. */
    int tailState() const;
    /** Stores the tempo and passes it on when it moved by 0.001 or more. */
    void setTempo(float bpm);
    void setSampleRate(float rate);
    /** Resets every occupied, switched-on unit (skipped while busy) and sets processing mode 1. */
    void resetUnits();

    /** Runs the chain in place on a two-channel block; silenceState 1 sound, 0 short, 2 long silence. */
    void process(XjAudioBuffer& block, int silenceState);

    /** The text of a rack-local parameter index (unit x 17 + k): "%s %s" of value text and name; empty
     * without a unit. */
    void getParamText(int index, float value, XjString& text) const;
    /** The name of parameter k of a slot's unit; a negative k gives the unit's name; empty without a unit. */
    void getUnitParamName(int slot, int k, XjString& text) const;

    /** Whether the rack processes in 32-frame sub-blocks. */
    void setReblocking(bool on) { reblocking = on; }
    bool isReblocking() const { return reblocking; }
    /** 1 means no 32-frame alignment delay is needed. */
    int getProcessingMode() const { return processingMode; }
    /** Set by the chain when its blocking delays the output (any value but 1). */
    void setProcessingMode(int mode) { processingMode = mode; }

private:
    bool tryEnter();
    void leave();

    int slotCount = 0;
    EffModule* units[kMaxSlots] = {};
    bool active[kMaxSlots] = {};
    float tempo = 120.0f;
    float sampleRate = 44100.0f;
    bool reblocking = false;
    int processingMode = 1;
    std::mutex lock;
    std::atomic<bool> busy{false};
};
