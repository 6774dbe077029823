#pragma once

#include "effects/models/SubBlockAdapter.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class EffModule;

/**
    A chain of effect slots that processes one stereo block in place. A slot holds
    at most one unit, chosen by type id, and an on/off switch that fades. An empty
    slot passes audio through.

    Threads: process runs on the audio thread and never waits. Type changes and
    resetUnits run on other threads and serialise each other. The unit that leaves
    a slot is parked, so that choosing its type again brings it back; a parked unit
    is deleted (or reused) only after the audio thread has left any process call
    that could still be inside it.

    A unit in a slot is written by one thread at a time: settings, tempo and resets
    are posted to the slot and handed to the unit by the thread that holds the slot's
    hand-over flag. A thread that finds the flag taken leaves its change to the
    holder, which looks again after it lets go, so no thread waits for a setting.
    A new unit is set up whole before it enters the slot.
*/
class EffRack
{
public:
    /** Parameters of one slot in the engine's id space: type, active, P0..P14. */
    static constexpr int kSlotParameterCount = 17;
    /** Slots a rack can hold. */
    static constexpr int kMaxSlots = 8;

    /** A rack of numSlots slots (at most 8). */
    explicit EffRack(int numSlots);
    virtual ~EffRack();
    EffRack(const EffRack&) = delete;
    EffRack& operator=(const EffRack&) = delete;

    int getSlotCount() const { return slotCount; }

    /**
        Builds or restores the unit of a type in a slot (0 empties it); true when the slot's unit
        changed. Choosing the slot's type again resets its unit, except for types that are
        always rebuilt; choosing the parked type brings the parked unit back. prepare, when given,
        gets the new unit before it enters the slot, while no other thread can reach it.
    */
    bool setUnitType(int slot, int typeId, const std::function<void(EffModule&)>& prepare = {});
    /** The type id of a slot, 0 when empty. */
    int getSlotType(int slot) const;
    /** Passes a value to the slot's unit when it has parameter k (at once, or by the thread handing it others). */
    void setUnitParameter(int slot, int k, float value);
    /** Switches a slot on or off with a fade; switching on passes the rack's tempo to the unit. */
    void setSlotActive(int slot, bool on);
    bool isSlotActive(int slot) const;
    /** The unit in a slot, null when empty or out of range. */
    EffModule* getUnit(int slot) const;

    /** Some slot holds a unit and is on. */
    bool hasActiveUnit() const;
    /** No slot holds a unit. */
    bool isEmpty() const;
    /** The largest tail kind (0, 1 or 2) of the units in slots that are on. */
    int getTailKind() const;
    /** Stores the tempo and passes it to the units that are on, unless it moved by less than 0.001. */
    void setTempo(float bpm);
    float getTempo() const { return tempo; }
    /** Passes the rate to every unit present and stores it. */
    void setSampleRate(float hz);
    /** Resets the units of the slots that are on (skipped while a type change runs); realigns the sub-blocks. */
    void resetUnits();

    /**
        Runs the block in place through the slots. mode 1 while the source sounds, 0 after a short
        silence, 2 after a long one: units without a tail stop running in silence.
    */
    void process(XjAudioBuffer& block, int mode);

    /** "%s %s" of a rack-local parameter's value text (with label) and name; nothing for type and active. */
    void getParamText(int flatIndex, float value, XjString& text) const;
    /** The name of parameter k of a slot's unit, the unit's name for k < 0; "" without a unit. */
    void getUnitParamName(int slot, int k, XjString& text) const;
    /** The unit's value text of parameter k at value (its current value for the sentinel), a blank and its label. */
    void getUnitParamDisplay(int slot, int k, XjString& text, float value) const;

    /** Whether the rack runs its slots on 32-frame sub-blocks. */
    void setReblocking(bool on) { reblocking = on; }
    bool isReblocking() const { return reblocking; }
    /** 1 while the rack's output is not delayed by its sub-block buffering, else 0. */
    int getProcessingMode() const { return !reblocking || adapter.isAligned() ? 1 : 0; }

private:
    struct Slot
    {
        std::atomic<EffModule*> unit{nullptr};
        std::atomic<int> typeId{0};
        std::atomic<int> active{0};
        EffModule* parked = nullptr;
        int parkedType = 0;
        /** Render passes completed when the parked unit left the slot, and whether one was running. */
        uint64_t parkedMark = 0;
        bool parkedWhileRendering = false;
        std::atomic<float> fadeTarget{0.0f};
        std::atomic<float> fadeCurrent{0.0f};
        /** 0 steady, 1 fading out, 2 fading in. */
        std::atomic<int> fadeState{0};
        /** Set while a thread writes the unit: only the holder writes it. */
        mutable std::atomic<bool> handing{false};
        /** Changes waiting for the holder: bit k parameter k's value, then kPostTempo and kPostReset. */
        mutable std::atomic<uint32_t> posted{0};
        std::atomic<float> postedValues[kSlotParameterCount - 2]{};
    };
    static constexpr uint32_t kPostTempo = 1u << (kSlotParameterCount - 2);
    static constexpr uint32_t kPostReset = kPostTempo << 1;

    void processSlots(XjAudioBuffer& block, int mode);
    bool shouldProcessUnit(int mode, int tail, EffModule& unit) const;
    void applyFade(Slot& slot, XjAudioBuffer& block);
    /** Parks a unit that has left the slot, remembering whether the audio thread may still be inside it. */
    void parkUnit(Slot& slot, EffModule* leaving, int type);
    /** Waits until the audio thread has left every pass that began before the slot's unit was parked. */
    void waitForParkedUnit(const Slot& slot) const;
    /** Posts changes to the slot and hands them over unless another thread holds the flag. */
    void post(Slot& slot, uint32_t bits);
    /** Hands the posted changes to the unit for as long as some are left and the flag is free. */
    void handPosted(const Slot& slot) const;
    /** Takes the flag, waiting for its short holder to finish; never on the audio thread. */
    static void takeHanding(const Slot& slot);
    /** Lets go of the flag and hands what was posted meanwhile. */
    void releaseHanding(const Slot& slot) const;

    int slotCount = 0;
    Slot slots[kMaxSlots];
    std::atomic<float> tempo{120.0f};
    std::atomic<float> sampleRate{44100.0f};
    bool reblocking = false;
    SubBlockAdapter adapter;
    XjAudioBuffer slice{2};
    XjAudioBuffer dry{2};
    /** Serialises type changes and resets; the audio thread never takes it. */
    std::mutex changeLock;
    std::atomic<int> rendering{0};
    std::atomic<uint64_t> renderPasses{0};
};
