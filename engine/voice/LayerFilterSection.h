#pragma once

#include "dsp/XjAudioBuffer.h"

#include <cstring>

/**
    The filter stage of one voice layer as the voice drives it: a sample rate, a
    cutoff and resonance per block, and in-place processing of the layer block.
    This base passes audio through unchanged; a voice uses it until a layer is
    given a real filter section.
*/
class LayerFilterSection
{
public:
    virtual ~LayerFilterSection() = default;
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    /** Cutoff and resonance 0..1; force makes the section take them without smoothing. */
    virtual void setParameters(float cutoffIn, float resonanceIn, int force)
    {
        cutoff = cutoffIn;
        resonance = resonanceIn;
        (void)force;
    }
    /** Filters the first frames of the block in place. */
    virtual void process(XjAudioBuffer& block, int frames)
    {
        (void)block;
        (void)frames;
    }
    /** process for a block still mono: its right channel is to be a copy of its left one and has not
        been written. Leaves both channels as process leaves the block with left copied to right. */
    virtual void processMono(XjAudioBuffer& block, int frames)
    {
        if (!block.isMono()) std::memcpy(block.right(), block.left(), sizeof(float) * static_cast<size_t>(frames));
        process(block, frames);
    }
    virtual void reset() {}

    float sampleRate = 44100.0f;
    float cutoff = 1.0f;
    float resonance = 0.0f;
};
