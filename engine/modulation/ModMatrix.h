#pragma once

#include "dsp/LinearRamp.h"
#include "foundation/RelaxedAtomic.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ModMatrix;

/** Number of routing slots of a matrix. */
constexpr int kModSlotCount = 48;
/** Number of voices that carry their own modulation sums. */
constexpr int kModVoiceCount = 64;
/** Pending source ramps a matrix can hold. */
constexpr int kModSourceRampCount = 127;
/** Targets one slot can add into: its target and, with all, the same parameter of each other layer. */
constexpr int kModLinkedTargetCount = 8;

/**
    A modulation source: pushes each new value (global or per voice) through the
    routing slots that take it.
*/
class ModSource
{
public:
    /** Number of slots fed by the source. */
    int routeCount = 0;
    /** Slot indexes, -1 = free entry. */
    int routes[kModSlotCount];
    /** Set when the source is put into a slot. */
    ModMatrix* matrix = nullptr;
    /** Last value. */
    float value = 1.0f;
    /** 1 = swings around 0.5 (rests at 0.5), 0 = unipolar (rests at 0). */
    int bipolar = 0;
    /** 1 = the source sends per-voice values. */
    int perVoice = 0;

    ModSource();

    /** Voice -1 sets the global value, 0..63 one voice's value; switching between the two
        first sends the rest value to the side left behind. Other voices are ignored. */
    void setValue(float newValue, int voice);
    /** 0.5 for a bipolar source, else 0. */
    float restValue() const { return bipolar != 0 ? 0.5f : 0.0f; }

private:
    void sendToRoutes(float v, int voice);
};

/** What a target holds only while routing slots feed it: its sums per voice and which slots feed it. Rows
    come from the matrix's pool, so that the many targets no slot feeds carry none. */
struct ModTargetRow
{
    /** Sum of the contributions per voice. */
    float voiceSums[kModVoiceCount] = {};
    /** The routing slots that add into the target, as indexes into its matrix's slots in the order they came. */
    uint8_t slotIndexes[kModSlotCount] = {};
    /** Next free row while the row is in the pool. */
    ModTargetRow* nextFree = nullptr;
};

/** A modulated parameter: its own value plus the sums of the slots that target it. */
class ModTarget
{
public:
    /** Per-voice sums every unfed target reads: all zero. */
    static const float zeroSums[kModVoiceCount];

    /** The target's own value 0..1; the editor's thread may set it while the audio thread applies a change. */
    RelaxedAtomic<float> base{1.0f};
    /** Sum of the global contributions. */
    float globalSum = 0.0f;
    /** The last per-voice sum written (beside globalSum: part-wide reads touch one cache line). */
    float lastVoiceSum = 0.0f;
    /** Entries of the row's slotIndexes in use (0 without a row). */
    int slotCount = 0;
    /** Sum of the contributions per voice (kModVoiceCount entries): the row's while slots feed the target,
        else zeroSums. Read only. */
    const float* voiceSums = zeroSums;
    /** The row the matrix lent while slots feed the target, else null. */
    ModTargetRow* row = nullptr;
    /** Engine parameter id. */
    int paramId = 0;
    /** 1 after any sum or the base changed; written with the base, so from the editor's thread as well. */
    RelaxedAtomic<int> dirty{0};
    /** Set when a slot targets it. */
    ModMatrix* matrix = nullptr;
    /** Position in the matrix's target list, -1 before registration. */
    int index = -1;
    /** How often its reader needs it: 0 once per note, 1 per block, 2 several times per block. */
    int updateKind = 0;

    ModTarget() = default;
    /** Takes the values; the copy holds no row and no slot feeds it, so its per-voice sums read zero. */
    ModTarget(const ModTarget& other);
    ModTarget& operator=(const ModTarget&) = delete;

    /** clamp(base + global sum + voice sum, 0, 1); voice -1 uses the last per-voice sum. */
    float getValue(int voice) const
    {
        const float voiceSum = voice >= 0 && voice < kModVoiceCount ? voiceSums[voice] : lastVoiceSum;
        return std::clamp(base + globalSum + voiceSum, 0.0f, 1.0f);
    }
    /** Zeroes every sum and marks the target dirty. */
    void clearSums();
};

/** Formats a target parameter's value as text for the editor; the part engine supplies one. */
class ModValueTextConverter
{
public:
    virtual ~ModValueTextConverter() = default;
    virtual void formatValue(int paramId, float value, XjString& text) = 0;
};

/** A slot's routing as the editor reads it: its source's and its target's index, -1 for none. */
struct ModSlotRoute
{
    int source = -1;
    int target = -1;
};

/** One of the matrix's routing slots. */
struct ModSlot
{
    ModTarget* target = nullptr;
    /** Targets the slot adds into: its target and, with all, the same parameter of the other layers (held in
        place, so that routing never allocates). */
    ModTarget* linked[kModLinkedTargetCount] = {};
    /** Entries of linked in use. */
    int linkedCount = 0;
    ModSource* source = nullptr;
    float globalContribution = 0.0f;
    /** The editor draws it while the audio thread writes it. */
    RelaxedAtomic<float> lastContribution{0.0f};
    int dirty = 0;
    /** Depth 0..1; the editor draws it while the audio thread applies automation. */
    RelaxedAtomic<float> hi{1.0f};
    /** 0..1; in range mode above 0.5 inverts. Shared as hi is. */
    RelaxedAtomic<float> lo{0.0f};
    /** 1 = muted. */
    int mt = 0;
    /** 1 = smoothing enabled. */
    int dmp = 0;
    /** Smoothing glides, at LinearRamp's default rate until setSlotSmoothing sets the slot's. */
    LinearRamp globalRamp;
    LinearRamp voiceRamps[kModVoiceCount];
    float voiceContributions[kModVoiceCount] = {};
    /** 1 = also modulates the same parameter of every layer. */
    int all = 0;

    float contributionFor(int voice) const
    {
        return voice < 0 ? globalContribution : voiceContributions[voice];
    }
};

/** Contribution of a source position x at depth d: mode 0 unipolar, 1 bipolar, 2 constant. */
float applyModDepth(float x, int mode, bool invert, float depth);

/** Step sizes of a smoothing amount. */
struct ModSmoothingSteps
{
    bool enabled = false;
    float globalStep = 0.0f;
    float voiceStep = 0.0f;
};
ModSmoothingSteps smoothingSteps(float amount);

/**
    Connects modulation sources to targets through 48 routing slots and keeps, for
    every target, the global sum and one sum per voice of the slots' contributions.

    Registration and routing run on the owner's thread; the owner makes them while
    it holds its render lock, so they never overlap the audio thread's source values,
    ramps and smoothing. getLock() is the matrix's own lock for the owner's use.
    Routing may also change on the audio thread (automation) while the editor looks:
    the queries that answer with slot indexes, source or target indexes and parameter
    ids read each slot's published route, which any thread may read at any time.
*/
class ModMatrix
{
public:
    struct SourceRamp
    {
        ModSource* source = nullptr;
        float step = 0.0f;
        int framesLeft = 0;
        float endValue = 0.0f;
    };

    struct TargetGroup
    {
        int layerCount = 0;
        int first = -1;
        int last = -1;
        int used = 0;
    };

    struct TargetRecord
    {
        ModTarget* target = nullptr;
        /** The matrix's copy of its name. */
        const char* name = "";
        int paramId = 0;
        int hidden = 0;
        ModValueTextConverter* converter = nullptr;
    };

    /** Set while a per-voice smoothing ramp has not reached its target. */
    int voiceRampsPending = 0;
    int sourceCount = 0;
    SourceRamp sourceRamps[kModSourceRampCount];
    int sourceRampCount = 0;
    /** 0 = simple depth mode, 1 = range mode. */
    int polarityMode = 0;
    TargetGroup targetGroups[3];
    int openGroup = -1;

    ModMatrix();
    virtual ~ModMatrix();
    ModMatrix(const ModMatrix&) = delete;
    ModMatrix& operator=(const ModMatrix&) = delete;

    //==============================================================================
    // Registration
    void addSource(ModSource* source, const char* name);
    /** Targets added until endTargetGroup form layerCount equal blocks (at most 3 groups). */
    void beginTargetGroup(int layerCount);
    void endTargetGroup();
    void addTarget(ModTarget* target, const char* name, int paramId, ModValueTextConverter* converter,
                   int hidden);
    /** Makes room for count targets in all, so that adding up to that many allocates no list storage. */
    void reserveTargets(int count);
    void setTargetHidden(int paramId, int hidden);
    /** Renames registered target i; out-of-range indexes are ignored. */
    void setTargetName(int i, const char* name);
    /** Sets the base (clamped to 0..1) of the target with that id; ids <= 0 are ignored. */
    void setTargetBase(int paramId, float x);

    //==============================================================================
    // Routing (owner's thread, under the owner's render lock)
    /** Puts source n into slot s; n < 0 clears the slot's source. */
    void setSlotSource(int n, int s);
    /** Puts target n into slot s; n < 0 clears the slot's target. */
    void setSlotTarget(int n, int s);
    void setSlotDepth(int s, float hi);
    void setSlotLow(int s, float lo);
    void setSlotMute(int s, int on);
    void setSlotAll(int s, int on);
    void setSlotSmoothing(int s, float amount);

    //==============================================================================
    // Queries
    int getSourceCount() const { return sourceCount; }
    ModSource* getSource(int i) const;
    /** The source's name, or an empty text when out of range. */
    const char* getSourceName(int i) const;
    int isSourceBipolar(int i) const;
    int getTargetCount() const { return targets.count; }
    ModTarget* getTarget(int i) const;
    const char* getTargetName(int i) const;
    int getTargetParamId(int i) const;
    /** The first target registered with paramId, -1 when none; constant time (a table that
        registration keeps). */
    int indexOfTargetId(int paramId) const;
    int indexOfVisibleTargetId(int paramId) const;
    /** -1 when absent, or 0 when asked for a default. */
    int indexOfTargetName(const char* name, bool defaultToFirst) const;
    /** 0 when absent. */
    int indexOfSourceName(const char* name) const;
    /** 0 when absent. */
    int indexOfSource(const ModSource* source) const;
    /** Index of the slot's source or target, -1 when none; any thread may ask. */
    int getSlotSource(int s) const;
    int getSlotTarget(int s) const;
    /** Slot s's source and target as one consistent pair (both -1 for an index outside 0..47); any thread
        may ask while the routing changes. */
    ModSlotRoute getSlotRoute(int s) const;
    /** The slot record, or null for an index outside 0..47. */
    const ModSlot* getSlot(int s) const;
    /** The n-th slot whose target has this parameter id, or -1; any thread may ask. */
    int findSlotForParam(int paramId, int n, bool withSourceOnly) const;
    /** Number of slots whose target has this parameter id; any thread may ask. */
    int countSlotsForParam(int paramId, bool withSourceOnly) const;
    /** True when a slot takes the source and has a target; kind becomes the largest update kind of those targets. */
    bool routeKindOfSource(const ModSource* source, int& kind) const;
    /** First unmuted slot with a source whose target is, or is linked to, the target; -1 when none. */
    int findActiveSlotFor(const ModTarget* target) const;
    bool isTargetInAnySlot(const ModTarget* target) const;
    /** First slot without a source, searching down from start, or up from 0 when start < 0; -1 when none. */
    int findFreeSlot(int start) const;
    /** Appends the index of every slot without a source. */
    void getFreeSlots(XjIntArray& out) const;
    /** Largest parameter id reached by the source, or -1. */
    int largestParamIdOf(const ModSource* source) const;
    /** The target name of the slot, "unused" without target. */
    void getSlotTargetName(int s, XjString& text) const;
    /** Appends the target names of every slot fed by the source. */
    void getTargetNamesOfSource(const ModSource* source, XjStringList& names) const;

    /** Display name of a source key, empty when unknown. */
    static const char* sourceDisplayName(const char* key);
    /** Key of the first source with that display name, a layer key moved to layer 0..3. */
    static void sourceKeyForLayer(const char* name, int layer, XjString& key);

    /** Bounds the editor draws for slot s; returns the last contribution. */
    float slotRange(int s, float& lower, float& upper) const;
    /** Text of the target's value at source position x (slots with a source only). */
    void formatSlotValue(int s, float x, float lo, float hi, XjString& text) const;
    /** As formatSlotValue for the first slot fed by the source, range 0..1. */
    void formatSourceValue(const ModSource* source, float x, XjString& text) const;
    /** The value texts of every slot fed by the source, each with its own range, joined by ", ". */
    void formatSourceValues(const ModSource* source, float x, XjString& text) const;

    //==============================================================================
    // Values (audio thread)
    /** A new value of a source for slot s; voice -1 = global; reuse re-adds without a new value. */
    virtual void onSourceValue(ModSource* source, int s, float value, int voice, int reuse);
    /** Glides a source to endValue over frames; a 128th pending ramp is refused (returns false). */
    bool addSourceRamp(ModSource* source, float endValue, int frames);
    void advanceSourceRamps(int frames);
    /** One smoothing step of every smoothed slot that has not arrived; once per block. */
    void advanceSmoothing();
    void clearAllSums();
    /** Counts the changes of its targets' bases and sums and of its routing (which slot takes which source
        and feeds which targets): a reader that keeps what it derived from them compares the count it saw. */
    uint32_t getGeneration() const { return generation.load(std::memory_order_acquire); }
    /** Moves the count on: whoever writes a target's base or sums itself calls it, after the write. */
    void targetsChanged() { generation.fetch_add(1, std::memory_order_release); }

    std::recursive_mutex& getLock() { return lock; }

private:
    XjPointerArray sources;
    XjStringList sourceNames;
    XjPointerArray targets;
    /** The records the target list points to, made kRecordBlock at a time (a part has hundreds). */
    static constexpr int kRecordBlock = 128;
    std::vector<std::unique_ptr<TargetRecord[]>> recordBlocks;
    int recordsUsed = kRecordBlock;
    /** Copies of the targets' names, packed into blocks (a part names about a thousand targets); a rename
        leaves the old text in place, so a name read on another thread stays readable. */
    static constexpr size_t kNameBlock = 8192;
    std::vector<std::unique_ptr<char[]>> nameBlocks;
    size_t nameBlockUsed = kNameBlock;
    /** Per parameter id (0 .. kMaxTableId - 1) the first target index with it, -1 for none. */
    std::vector<int> targetIndexById;
    /** Ids from here on (and negative ones) are searched in the list. */
    static constexpr int kMaxTableId = 1 << 16;
    ModSlot slots[kModSlotCount];
    /** Rows made in blocks (of kRowBlock at most) as targets register, as many as the slots can feed targets
        at once (see fedTargetLimit), so that routing (automation on the audio thread) only takes rows from and
        returns them to the free list. Made zeroed, so the audio thread first touches none of them. */
    static constexpr int kRowBlock = 64;
    std::vector<std::unique_ptr<ModTargetRow[]>> rowBlocks;
    int rowCount = 0;
    /** Free rows, all zero. */
    ModTargetRow* freeRows = nullptr;
    /** Each slot's routing, written after every change of its source or target: what other threads read.
        One word: the source index + 1 in the high half, the target index + 1 in the low half. */
    std::atomic<uint64_t> publishedRoutes[kModSlotCount] = {};
    /** Bit s set while slot s has a source, a target and smoothing: the slots advanceSmoothing visits. */
    uint64_t smoothedSlots = 0;
    static_assert(kModSlotCount <= 64, "one bit per slot");
    std::recursive_mutex lock;
    /** See getGeneration; atomic, as a rack parameter's base may be set from the editor's thread. */
    std::atomic<uint32_t> generation{0};

    /** A copy of name in the name blocks ("" for null or empty). */
    const char* keepName(const char* name);
    TargetRecord* recordAt(int i) const { return static_cast<TargetRecord*>(targets.get(i)); }
    static bool validSlot(int s) { return s >= 0 && s < kModSlotCount; }
    void clearSlotSource(int s);
    void clearSlotTarget(int s);
    /** Publishes slot s's source and target for other threads. */
    void publishRoute(int s);
    /** Brings slot s's bit of smoothedSlots up to date. */
    void updateSmoothedSlot(int s);
    /** Most targets the slots can feed at once: no more than are registered, and each slot feeds its target
        and, with all, the same parameter of the other layers of its group (at most kModLinkedTargetCount). */
    int fedTargetLimit() const;
    /** Makes rows until there are fedTargetLimit. */
    void growRows();
    /** Lends the target a row (false when none is left, which the pool's size rules out). */
    bool takeRow(ModTarget& target);
    /** Zeroes the target's row and puts it back in the pool. */
    void returnRow(ModTarget& target);
    void zeroLinkedSums(const ModSlot& slot, const ModTarget* except);
    /** Unlinks the slot from its targets; those left without a slot return their rows, except the keepCount
        in keep, which the slot links again at once. */
    void dropLinks(ModSlot& slot, ModTarget* const* keep = nullptr, int keepCount = 0);
    /** The targets slot s feeds: its target and, with all, the same parameter of the other layers. */
    int collectLinks(const ModSlot& slot, ModTarget* (&out)[kModLinkedTargetCount]) const;
    void linkTarget(ModSlot& slot, ModTarget* target);
    void relink(int s);
};
