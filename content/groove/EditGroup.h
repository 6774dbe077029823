#pragma once

#include "content/groove/GrooveSettings.h"
#include "engine/modulation/Stage8.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

/** A slice's stutter: the head of length frames repeats, shrinking by factor each time. */
struct RepeatDecision
{
    int on = 0;
    int length = 0;
    float factor = 0.0f;
    float gain = 1.0f;
};

class ArchiveElement;

/** The channel matrix of a pan position: centre passes both sides, towards a side the other side folds in. */
struct PanMatrix
{
    float ll = 1.0f, rl = 0.0f, lr = 0.0f, rr = 1.0f;

    /** o = 2 x pan: rr = min(o, 1), ll = min(2 - o, 1), rl = 1 - rr, lr = 1 - ll. */
    static PanMatrix fromPan(float pan);
    float leftOf(float l, float r) const { return l * ll + r * rl; }
    float rightOf(float l, float r) const { return l * lr + r * rr; }
};

/** The settings of an edit group (0..1 unless noted; the defaults keep every decision neutral). */
struct EditGroupSettings
{
    float level = 0.75f, pan = 0.5f, sendA = 0.75f, sendB = 0.75f;
    float ampEnvShape = 0.5f, pitchEnvShape = 0.5f, env3Shape = 0.0f;
    float ampEnvDepth = 0.0f, pitchEnvDepth = 0.0f, env3Depth = 0.0f;
    float coarseTune = 0.5f, fineTune = 0.5f, startOffset = 0.0f;
    float randomize = 0.0f, alwaysReverse = 0.0f, reverseChance = 0.0f, previousSliceChance = 0.0f;
    float pitchChance = 0.0f, pitchRange = 0.0f, pitchUpBias = 0.0f;
    float shiftChance = 0.0f, shiftRange = 0.0f, shiftBias = 0.0f;
    float velocityChance = 0.0f, velocityRange = 0.0f, velocityBias = 0.0f;
    float repeatChance = 0.0f, repeatRate = 0.5f, repeatRateRange = 0.0f, repeatDecay = 0.5f;
    float repeatDecayRange = 0.0f, repeatGain = 1.0f, tone = 0.5f, randomSliceChance = 0.0f;
    int forcedSlice = 0;

    /** Every setting as an attribute of an open element ("level", "coarseTune", ...). */
    void write(ArchiveElement& element) const;
    /** The attributes that write gives; an absent one keeps its setting. */
    void read(const ArchiveElement& element);
    bool operator==(const EditGroupSettings&) const = default;
};

/**
    The playback settings and the two-channel block shared by one group of slices:
    it answers the per-slice decisions (envelopes, pitch, reverse, stutter,
    velocity, timing and slice swaps) and collects what its slices render.
*/
class EditGroup : public EditGroupSettings
{
public:
    static constexpr int kBlockFrames = 128;

    EditGroup();
    virtual ~EditGroup() = default;

    void markNoteStart(float value);
    void markSecond() { secondMark = framePos; }
    int decideReverse(int allowVariation);
    float getStartOffset() const;
    /** The amplitude envelope of a slice for the start value (velocity), in frames at the group's rate. */
    void buildAmpEnvelope(Stage8& out, float value) const;
    void buildPitchEnvelope(Stage8& out, float value) const;
    /** The tuning ratio from coarse and fine tune, with the random pitch move when allowed. */
    float getPitchRatio(int allowVariation);
    float getPitchEnvShape() const;
    RepeatDecision decideRepeat(int allowVariation);
    float varyVelocity(float velocity, int allowVariation);
    int decideRandomSlice(int allowVariation);
    int decidePreviousSlice(int allowVariation);
    /** A timing spread -1..1 for the step; 0 for none. */
    float varyShift(int allowVariation);
    int getForcedSlice() const { return forcedSlice; }

    /** Empties the first frames of the block; position 0, no marks. */
    void clearBlock(int frames);
    /** The block's frame at the position; 1 when a slice started in this block. */
    int readFrame(float& left, float& right) const;
    /** Adds a frame at the position and marks the group sounding. */
    void addFrame(float left, float right);
    /** The group (or its master) that receives its slices' output. */
    EditGroup& outputGroup() { return master != nullptr ? *master : *this; }

    /**
        Adds the block's frames into left and right at the group's output level
        (level x 4/3, so 0.75 is unity). A full group runs its processing chain first.
    */
    virtual void mixBlock(float* left, float* right);

    void activate();
    void deactivate();
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    /** Times 0, 1, 2 and 7 of the amplitude template from envTime of a, b, c and d. */
    void setAmpEnvTimes(float a, float b, float c, float d);
    void setAlwaysReverse(int flag) { alwaysReverse = static_cast<float>(flag); }

    /** Frames at 44100 Hz of an envelope-time knob position. */
    static int envTime(float x);

    float left[kBlockFrames] = {};
    float right[kBlockFrames] = {};
    int blockFrames = 0;
    int framePos = 0;
    int noteStartMark = INT_MAX;
    int secondMark = INT_MAX;
    float lastVelocity = 0.0f;
    int sounding = 0;
    Stage8 ampEnvTemplate{8};
    Stage8 pitchEnvTemplate{8};
    GrooveSettings grooveSettings;
    EditGroup* master = nullptr;
    int active = 0;
    /** Set by activate: a full group clears its chain's state before it next runs. */
    int resetPending = 0;
    float sampleRate = 44100.0f;


protected:
    /** Levels 0, 1, 1, 0 ..., times 1, 1, 100000, 1, 1, 1, 1, 100000 frames at 44100 Hz, all shapes 0. */
    static void initTemplate(Stage8& s);
    /** out from a template, its times rescaled to the group's rate and its levels from the shape and x. */
    void buildEnvelope(Stage8& out, const Stage8& from, float shape, float x, bool amplitude) const;

private:
    const EditGroup& top() const;
    bool mayVary(int allowVariation) const { return randomize > 0.5f && allowVariation != 0; }
};

/** The edit groups of one user and the map from slice classes to them. */
class EditGroupBundle
{
public:
    /**
        groupCount groups, each inactive; class 0 maps to group 0. With full set
        the groups are full edit groups, each with its own processing chain.
    */
    explicit EditGroupBundle(int groupCount = 1, bool full = false);
    virtual ~EditGroupBundle() = default;

    /** The group index a class maps to; -1 when it maps past the groups. */
    int lookupKey(int key) const;
    /** Maps a class to a group (a free one when not yet assigned) and activates it. */
    int assignGroup(int key, int& created, bool strict);
    /** The key's map entry, which then becomes 0. */
    int releaseKey(int key);
    EditGroup* getGroup(int index) const;
    /** The group of a class; group 0 when the class maps to none. */
    EditGroup* getGroupForKey(int key) const;
    /** The first positive, then negative key that maps to group g; 0 when none. */
    int findKeyOfGroup(int g) const;
    /** Every negative key is released: both negative lists hold their two placeholders. */
    void clearNegativeKeys();
    /** clearNegativeKeys; groups from 1 on are deactivated and positive keys from 1 on unassigned. */
    void resetAssignments();
    void setSampleRate(float rate);
    int getGroupCount() const { return static_cast<int>(groups.size()); }
    int getPositiveKeyCount() const { return static_cast<int>(positiveMap.size()); }
    int getNegativeKeyCount() const { return static_cast<int>(negativeMap.size()); }
    static bool isGroupIndex(int i) { return i < 16; }

    /** One name per non-negative key; key 0 maps to group 0, the others to none. */
    void setPositiveNames(const std::vector<std::string>& names);
    /** The key's name; empty for a key out of range. */
    std::string getKeyName(int key) const;
    /** The first non-negative key with the name, else the negative key -k (k from 2) with it, else 0. */
    int findKeyByName(const std::string& name) const;
    /** Names negative key; a name another key already has gets a random number appended until unique. */
    void setNegativeName(int key, const std::string& name);
    /** Stores the name of a negative key, growing both negative lists with free entries until it fits. */
    void setNegativeNameAt(int key, const std::string& name);
    /**
        Reserves n consecutive negative keys (a free run, else appended ones), named
        name (or "Edit Group %d"), with "_%d" appended from the second on; returns the first.
    */
    int createNegativeKeys(const char* name, int n);
    /** The active groups among the first min(n, groupCount) and their indexes; n becomes their number. */
    void listActiveGroups(EditGroup** outGroups, int* outIndexes, int& n) const;
    /** Appends every active group. */
    void collectActiveGroups(std::vector<EditGroup*>& list) const;

private:
    std::vector<int>& mapOf(int key) { return key < 0 ? negativeMap : positiveMap; }
    /** Grows a key's map (with fill) and its names until the key fits. */
    void ensureKey(int key, int fill);

    std::vector<std::unique_ptr<EditGroup>> groups;
    std::vector<int> positiveMap{0};
    std::vector<int> negativeMap;
    std::vector<std::string> positiveNames{""};
    std::vector<std::string> negativeNames;
};

/** A slice's transposition ratio: 1 within 0.499..0.501, else 2^(s/12) for s = int(pitch x 48 + 0.5) - 24. */
float sliceSemitoneRatio(float pitch);
