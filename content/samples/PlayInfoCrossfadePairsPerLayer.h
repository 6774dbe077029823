#pragma once

#include <cstdint>

class SampleWaveform;
class VelocityWithStackOfSampleWaveforms;
class LayerWithStackOfVelocities;

/** One sample chosen for a note: the waveform and where it came from. */
struct PlayInfo
{
    /** The chosen sample; null for an empty entry. */
    SampleWaveform* waveform = nullptr;
    VelocityWithStackOfSampleWaveforms* stack = nullptr;
    LayerWithStackOfVelocities* layer = nullptr;
    int32_t roundRobinIndex = 0;

    void clear() { *this = PlayInfo(); }
};

/** The two samples a sound layer crossfades between. */
struct PlayInfoCrossfadePair
{
    PlayInfo primary;
    PlayInfo secondary;
};

/**
    The samples chosen for one note: one crossfade pair per layer of the sound, in
    layer order, at most four. Fixed storage: filling it never allocates.
*/
class PlayInfoCrossfadePairsPerLayer
{
public:
    static constexpr int kCapacity = 4;

    /** Clears every pair and empties the list. */
    void clear()
    {
        for (auto& pair : pairs)
            pair = PlayInfoCrossfadePair();
        count = 0;
    }
    /** Appends a pair; false when the list is full. */
    bool append(const PlayInfoCrossfadePair& pair)
    {
        if (count >= kCapacity) return false;
        pairs[count++] = pair;
        return true;
    }
    int size() const { return count; }
    /** Pair i; an empty pair for an index outside the list. */
    const PlayInfoCrossfadePair& at(int i) const
    {
        static const PlayInfoCrossfadePair empty;
        return i >= 0 && i < count ? pairs[i] : empty;
    }
    /** True when pair i exists and its primary has a sample. */
    bool hasSample(int i) const { return at(i).primary.waveform != nullptr; }
    /** True when no pair has a primary or secondary sample. */
    bool isEmpty() const
    {
        for (int i = 0; i < count; ++i)
            if (pairs[i].primary.waveform != nullptr || pairs[i].secondary.waveform != nullptr) return false;
        return true;
    }

private:
    PlayInfoCrossfadePair pairs[kCapacity];
    int count = 0;
};
