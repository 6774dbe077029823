#pragma once

#include "content/groove/GrooveValueSettings.h"
#include "content/groove/Slicer.h"
#include "content/groove/SliceSequence.h"
#include "foundation/XjString.h"

#include <memory>
#include <vector>

class AudioClip;
class ArchiveElement;

/** One slice of a loop's audio with its own playback settings. */
struct LoopSlice
{
    int32_t begin = 0;
    int32_t end = 0;
    /** Selects the edit group; may be negative. */
    int32_t sliceClass = 0;
    int32_t locked = 0;
    /** Zero: steps naming the slice stay silent. */
    int32_t active = 1;
    /** Playback starts this fraction of the slice into it. */
    float startOffset = 0.0f;
    float playFraction = 1.0f;
    /** 0.5 = none; 0..1 spans -24..+24 semitones. */
    float pitch = 0.5f;
    /** Fader position; 0.75 = unity. */
    float level = 0.75f;
    float pan = 0.5f;
    int32_t allowVariation = 1;
    /** Attack time and decay point as fractions of the slice (decay 1 = none). */
    float attack = 0.0f;
    float decay = 1.0f;
    float size = 1.0f;
    StretchSettings tspSettings;
    int32_t modClass = 0;

    void write(ArchiveElement& element, int classOverride) const;
    static LoopSlice read(const ArchiveElement& element);
    bool operator==(const LoopSlice& other) const;
};

/**
    A groove loop: its clip (not owned), slices, an optional slice sequence that
    orders them in time, and tags.
*/
class Loop
{
public:
    Loop() = default;
    /** A copy of source (with its sub-elements) on clip, or on source's clip when null. */
    Loop(const Loop& source, AudioClip* clip);
    /**
        A loop over the whole of clip with copies of the slice records and, when
        begins is given, a pattern of count steps from the arrays (closed by an end
        marker at begins[count]). Unless keepBuffers is set, the clip reserves its
        work buffers.
    */
    Loop(AudioClip* clip, bool keepBuffers, const LoopSlice* sliceRecords, int sliceCount, const int* begins,
         const int* ends, const int* sliceIndexes, int count, int ticksPerQuarter, int timeSigNum,
         int timeSigDenom, float tempo);
    virtual ~Loop() = default;
    Loop& operator=(const Loop&) = delete;

    /**
        Appends other's audio to this clip (rewriting its file), then other's slices
        and, when both have patterns, other's pattern after this one. other's clip
        audio is released. 0 and nothing changed without both clips or when the
        audio cannot be appended; else 1.
    */
    int chain(Loop& other);
    /** As chain, but other's pattern is laid over this one (the shorter repeated to fit). */
    int layer(Loop& other);
    /**
        A loop on the same clip and start with only the slice at index (its class
        replaced by sliceClass unless keepClass), playing it once per its length;
        null for a bad index.
    */
    std::unique_ptr<Loop> makeSingleSliceLoop(int index, const XjString& newName, bool keepClass, int sliceClass,
                                              int drumKitTag) const;

    /** Takes source's slices, tags, name and sequence (when it has one); stop is the clip's frame count. */
    void copyFrom(const Loop& source, AudioClip* clip, bool withSubElements);

    /**
        Rebuilds the slices from the points that the registry's automatic slicer (else
        its first) finds in each channel of the audio from start to stop, run with the
        loop's slicer settings whose first five parameters are parameters. Locked slices
        stay as they are and their borders count as points; a new slice (of the class
        the first slice had) starts at every point inside the loop that no locked slice
        covers, and ends a frame before the next slice begins (the last at stop).
        Returns 1 when rebuilt; 0 and nothing changed without audio or a slicer, or
        when no point is found. Reads the clip's audio: never on the audio thread.
    */
    int sliceAutomatically(const float parameters[5], float analysisValue, int analysisSetting,
                           SlicerRegistry& registry = SlicerRegistry::shared());

    /** The slice at index; null outside the slices. */
    const LoopSlice* getSlice(int index) const;
    LoopSlice* getSlice(int index);
    int getSliceCount() const { return static_cast<int>(slices.size()); }
    /** The slice's class; 0 for a bad index. */
    int getSliceClass(int index) const;
    /** The class a step plays through: with split channels, class + sign(class) x (channel + 1). */
    int getPlayedClass(int sliceClass, int channel) const;

    int channelVariantCount() const;
    int isChannelSplit() const;
    /** The key of slice 0 when slices map onto keys: 36 up to 92 slices, 0 up to 128, else 129 (none). */
    int firstSliceKey() const;

    /** The loop's attributes, the end of the start tag and its children, into an open "LOOP" element. */
    void write(ArchiveElement& element, int classOverride, bool withName) const;
    /** A loop from a "LOOP" element whose "AUDIOFILENAME" names one of the clips; null without a match. */
    static std::unique_ptr<Loop> read(const ArchiveElement& element, AudioClip* const* clips, int clipCount);

    /** Compares every field that the document carries. */
    bool sameContent(const Loop& other) const;

    int splitChannels = 0;
    std::vector<LoopSlice> slices;
    std::unique_ptr<SliceSequence> sequence;
    int32_t start = 0;
    int32_t stop = 0;
    XjString name{"unnamed"};
    AudioClip* clip = nullptr;
    int drumKitLoop = 0;
    int fill = 0;
    int fillHold = 0;
    int provTag = 0;
    SlicerSettings slicerSettings;
    std::vector<XjString> subElementNames;
    std::vector<int> subElementValues;

private:
    int append(Loop& other, bool overlay);
};
