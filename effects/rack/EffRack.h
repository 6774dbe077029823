#pragma once

#include "effects/models/SubBlockAdapter.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
    are posted to the slot (one value per parameter, so posting never allocates) and
    handed to the unit by the thread that holds the slot's hand-over flag. While audio
    runs, the audio thread holds the flags for each block and hands what was posted at
    the block's start; otherwise the posting thread hands it at once. A thread that
    finds the flag taken leaves its change to the holder, so no thread waits for a
    setting. A new unit is set up whole before it enters the slot; a slot that is on
    crossfades from the leaving unit to the new one over a few milliseconds.

    No sample that is not finite leaves a slot: the rack's input is cleaned, and a
    unit whose block comes out not finite is reset and its block cleaned.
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
    /**
        Posts a value for parameter k of the slot's unit (handed at once, or at the start of the next block).
        A value whose change loads a file or builds memory is prepared first, off the audio thread; posted on
        the audio thread it waits, and the answer is true: the caller then has prepareUnitLoads run elsewhere.
    */
    bool setUnitParameter(int slot, int k, float value);
    /** Not on the audio thread: prepares and posts the loading values that were posted on the audio thread. */
    void prepareUnitLoads();
    /** Whether a change of parameter k of the slot's unit loads a file or builds memory; lock-free, any thread. */
    bool unitParameterLoads(int slot, int k) const;
    /** The value of parameter k of the slot's unit, counting one posted and not yet handed; 0 without a unit. */
    float getUnitParameter(int slot, int k) const;
    /** Switches a slot on or off with a fade; switching on passes the rack's tempo to the unit. */
    void setSlotActive(int slot, bool on);
    bool isSlotActive(int slot) const;
    /** The unit in a slot, null when empty or out of range. */
    EffModule* getUnit(int slot) const;
    /**
        The meter level the slot's unit reported after its last block (its own scale: dB or 0..1);
        0 for an empty slot, a slot that is off, or one out of range. Any thread: the audio thread
        stores it after each block, so an editor never reaches into a unit that may be leaving.
    */
    float getMeterLevel(int slot) const;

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
    /** Keeps the sub-blocks' 32-frame delay on every call, so the rack's timing never depends on block lengths. */
    void setConstantDelay(bool on) { adapter.setConstantDelay(on); }
    /** 1 while the rack's output is not delayed by its sub-block buffering, else 0. */
    int getProcessingMode() const
    {
        return !reblocking || (!adapter.hasConstantDelay() && adapter.isAligned()) ? 1 : 0;
    }
    /**
        Frames by which a block comes out late when the rack runs: its sub-block buffering's and the latencies
        of the units that are on, as the audio thread found them after its last block. Any thread.
    */
    int getLatency() const;
    /** The units' share of getLatency. Any thread. */
    int getUnitLatency() const { return unitLatency.load(std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::atomic<EffModule*> unit{nullptr};
        std::atomic<int> typeId{0};
        std::atomic<int> active{0};
        /** The unit's meter value after its last block (written by the audio thread). */
        std::atomic<float> meterLevel{0.0f};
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
        /** The last value posted for each parameter, or the unit's own when it entered the slot. */
        mutable std::atomic<float> postedValues[kSlotParameterCount - 2]{};
        /** Parameters of the unit whose change loads (and, during a type change, those of the leaving unit). */
        std::atomic<uint32_t> loadingBits{0};
        /** Loading values posted on the audio thread, waiting to be prepared: bit k, value in waitingValues[k]. */
        std::atomic<uint32_t> unprepared{0};
        std::atomic<float> waitingValues[kSlotParameterCount - 2]{};
        /** The unit a slot that is on fades from after a type change (null: from the dry signal). */
        std::atomic<EffModule*> fadeFrom{nullptr};
        /** Set by a type change in a slot that is on: the audio thread starts the crossfade. */
        std::atomic<bool> swapStarted{false};
        /** Audio thread only: frames of the crossfade done and in all, and whether it holds the flag. */
        int swapDone = 0;
        int swapFrames = 0;
        bool heldByAudio = false;
        /** Audio thread only: the unit's latency after the last block the slot was held in (0 when off). */
        int latency = 0;
    };
    static constexpr uint32_t kPostTempo = 1u << (kSlotParameterCount - 2);
    static constexpr uint32_t kPostReset = kPostTempo << 1;

    void processSlots(XjAudioBuffer& block, int mode);
    /** Audio thread: takes each slot's flag it can and hands what was posted to the unit. */
    void takeSlotsForBlock();
    void releaseSlotsAfterBlock();
    /** Runs a slot's unit on the block; a block that comes out not finite resets the unit and is cleaned. */
    void runUnit(EffModule& unit, XjAudioBuffer& block);
    /** Runs the leaving unit on a copy of the slot's input and crossfades it into the new unit's output. */
    void crossfadeSwap(Slot& slot, const XjAudioBuffer& input, XjAudioBuffer& block);
    /** Takes the leaving unit back from the audio thread and waits until no pass can still be inside it. */
    void endSwapFade(Slot& slot);
    /** Whether an audio thread is rendering the rack (a pass within the last quarter second). */
    bool isAudioLive() const;
    bool shouldProcessUnit(int mode, int tail, EffModule& unit) const;
    void applyFade(Slot& slot, XjAudioBuffer& block);
    /** Parks a unit that has left the slot, remembering whether the audio thread may still be inside it. */
    void parkUnit(Slot& slot, EffModule* leaving, int type);
    /** Waits until the audio thread has left every pass that began before the slot's unit was parked. */
    void waitForParkedUnit(const Slot& slot) const;
    /** With changeLock held, off the audio thread: the unit prepares a loading value, then it is posted. */
    void postPrepared(Slot& slot, int k, float value);
    /** The parameters of a unit whose change loads. */
    static uint32_t loadingParameters(const EffModule& unit);
    /** Posts changes to the slot and hands them over unless another thread holds the flag. */
    void post(Slot& slot, uint32_t bits);
    /** Hands the posted changes to the unit for as long as some are left and the flag is free; while audio
        runs, leaves them to the audio thread. */
    void handPosted(const Slot& slot) const;
    /** Hands the changes in bits to the unit; the caller holds the flag. */
    void handBits(const Slot& slot, EffModule& unit, uint32_t bits) const;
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
    XjAudioBuffer slotInput{2};
    XjAudioBuffer leavingOut{2};
    /** A unit of the shown slot's type that value texts are made with, away from the units that play. */
    mutable std::mutex displayLock;
    mutable std::unique_ptr<EffModule> displayUnit;
    mutable int displayType = 0;
    std::atomic<int64_t> lastPassNanos{0};
    /** Serialises type changes and resets; the audio thread never takes it. */
    std::mutex changeLock;
    std::atomic<int> rendering{0};
    std::atomic<uint64_t> renderPasses{0};
    /** The summed latencies of the units that were on in the last block (written by the audio thread). */
    std::atomic<int> unitLatency{0};
};
