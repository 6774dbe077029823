#pragma once

#include "effects/models/SampleBlock.h"

/** A stage that a model runs over its wet block, owned elsewhere (an effect unit's tone stage). */
class WetBlockStage
{
public:
    virtual ~WetBlockStage() = default;
    /** Processes two channels of frames in place. */
    virtual void processWetBlock(float* const* channels, int frames) = 0;
};

/** A mapping between a 0..1 value and a model's native value (Hz, dB, seconds, ratios). */
struct ParamRange
{
    /** Curve type 0..10; other types behave as 0. */
    int type = 0;
    float min = 0.0f;
    float max = 1.0f;

    /** The native value of a 0..1 value; -1000 and 1000 stand for "off" and "infinite". */
    float toNative (float x) const;
    /** Clamps native in place to the curve's limits, then maps it to 0..1. */
    float toNormalized (float& native) const;
};

/** One model parameter: its range, name and unit text (may be null). */
struct ParamDesc
{
    ParamRange range;
    const char* name = nullptr;
    const char* unit = nullptr;
};

/** What a model says of itself; callers preset maxBlock. */
struct ModelInfo
{
    const ParamDesc* params = nullptr;
    int numParams = 0;
    int category = 0;
    unsigned char flags = 0;
    /** Frames of delay the model adds. */
    int latency = 0;
    int maxBlock = 16384;
};

/**
    Base of every exchangeable DSP model. A model processes exactly 32 frames per
    call (one SampleBlock per channel) and converts between 0..1 values and its
    native values through its parameter table.
*/
class TEffect
{
public:
    TEffect() = default;
    virtual ~TEffect();
    TEffect (const TEffect&) = delete;
    TEffect& operator= (const TEffect&) = delete;

    /** Clears all DSP state. */
    virtual void reset() = 0;
    virtual void setSampleRate (float sampleRate, int numInputs, int numOutputs);
    virtual void getInfo (ModelInfo& info);
    /** Converts value (0..1) to native, applies it unless convertOnly, returns native. */
    virtual float setParameter (int index, float value, int convertOnly) = 0;
    /** Clamps and applies a native value unless convertOnly; returns its 0..1 value (-1 in the base). */
    virtual float setNativeParameter (int index, float native, int convertOnly);
    virtual void impulseHook() {}
    /** Interleaved stereo impulse frames; only the cabinet model takes them. */
    virtual void loadImpulse (int reserved, const float* stereoFrames, int frameCount);
    virtual int getDisplayData (int kind, float* values, int count);
    virtual void setSongPosition (double position);
    virtual void setTempo (float bpm);
    virtual void idle() {}
    /** Processes 32 frames: inputs[0..1] main, inputs[2..3] side channels when sideChannels > 0. */
    virtual void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) = 0;
    virtual void spareHookA() {}
    /** A meter reading in dB; 0 in the base. */
    virtual float getMeterValue (int meter);
    virtual float getMeterValueOfKind (int kind, int ignored, int meter);
    /** Stores the flag; a change to 1 resets the model. */
    virtual void setActive (int isActive);
    virtual void setMono (int isMono);
    virtual float getSpareValue() { return 0.0f; }
    virtual void spareHookB() {}
    virtual void spareHookC() {}
    virtual void decayMeters (int elapsedMs);
    virtual void setOversampling (int factor);

    /**
        The wet/dry step at the end of a model's process, on 2 channels of 32 frames:
        the tone stage (when set) runs over wet first; with mix 0 wet is the result,
        otherwise wet = wetGain x wet + dryGain x dry with x = amount / full, linear
        or equal-power gains.
    */
    void processDryWet (SampleBlock* wet, const SampleBlock* dry, int mix, float amount, float full, int linear);

    /**
        setParameter through a table of count parameters: the 0..1 value (NaN as 0, clamped)
        becomes native by the entry's range and, unless convertOnly, goes to setNativeParameter.
        Answers the native value, 0 for an index outside the table.
    */
    float setParameterByTable (const ParamDesc* params, int count, int index, float value, int convertOnly);

    int active = 1;
    int mono = 0;
    int oversampling = 2;
    /** Memory a model allocates for itself; freed by the base destructor. */
    void* workBuffer = nullptr;
    /** A stage owned elsewhere that processDryWet runs over the wet block. */
    WetBlockStage* toneStage = nullptr;
};

/** The process-wide anti-denormal block: white noise times 1e-10, made once. */
const SampleBlock& antiDenormalNoise();
