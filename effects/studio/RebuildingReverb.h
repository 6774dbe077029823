#pragma once

#include "effects/models/ParamTableModel.h"
#include "effects/studio/ReverbRebuildFade.h"

#include <atomic>

/**
    Base of the reverb models whose delay geometry a setting rebuilds: it holds the rate,
    channel counts and tempo, runs the fade-out, rebuild, fade-in cycle (at once until the
    first block, behind a fade afterwards) and mixes the smoothed wet and dry levels into the
    output.
*/
class RebuildingReverb : public ParamTableModel
{
public:
    /** Runs a rebuild that the audio path left due. */
    void idle() override;

    const ReverbRebuildFade& getRebuildFade() const { return rebuild; }

protected:
    /** params: the parameter table (numParams entries); delayMemoryBytes: what getInfo adds to maxBlock. */
    RebuildingReverb (const ParamDesc* params, int numParams, int delayMemoryBytes);

    /** Sets every line length for the current settings and rate. */
    virtual void rebuildGeometry() = 0;

    /** Stores the channel counts; true when rate is a valid new rate, now stored (the fade's too). */
    bool acceptSampleRate (float rate, int numInputs, int numOutputs);
    /** True when bpm is a valid new tempo, now stored. */
    bool acceptTempo (float bpm);
    /**
        Clamps native to the range of parameter index and gives its 0..1 value; false when the
        caller applies nothing (value is then 0 for a bad index or NaN, else the 0..1 value).
    */
    bool prepareNative (int index, float& native, float& value, int convertOnly) const;
    /** After a geometry setting changed: rebuilds now before the first block, else behind a fade. */
    void requestRebuild();
    /** Audio thread, first in each block: steps the fade, rebuilds when due; the block's fade gain. */
    float beginBlock();
    /**
        Smooths the wet and dry levels, then scales the wet blocks by wet x fade x wetScale and
        adds the dry inputs; right (and in1) only with a stereo output.
    */
    void mixWetAndDry (float* left, float* right, const float* in0, const float* in1, float fade, float wetScale);
    /** One step of the 0.08 one-pole glide the mix levels take per block; settles to 0 below 1e-6. */
    static void smooth (float& value, float target);

    float sampleRate = 0.0f;
    int numIn = 2;
    int numOut = 2;
    float tempo = 120.0f;
    float wet = 1.0f, wetTarget = 1.0f;
    float dry = 1.0f, dryTarget = 1.0f;

private:
    ReverbRebuildFade rebuild;
    std::atomic<bool> immediate { true };
};
