/*
 * Validates rates, tempos and parameters for a reverb, decides when its delay lines are rebuilt
 * and mixes the output. A request either rebuilds at once on the caller's thread or is left to the
 * fade, which beginBlock steps. Then either beginBlock or idle wins the claim, and the winner must
 * rebuild, reset and finish in that order, because finishing starts the fade-in.
 */
#include "effects/studio/RebuildingReverb.h"

#include "effects/models/SampleBlock.h"

#include <cmath>

RebuildingReverb::RebuildingReverb (const ParamDesc* table, int count, int delayMemoryBytes)
    : ParamTableModel (table, count, 4, 1, delayMemoryBytes)
{
}

void RebuildingReverb::idle()
{
    if (!rebuild.claimDue()) return;
    rebuildGeometry();
    reset();
    rebuild.finishRebuild();
}

bool RebuildingReverb::acceptSampleRate (float rate, int numInputs, int numOutputs)
{
    numIn = numInputs;
    numOut = numOutputs;
    // The negated comparisons also reject NaN. A change of 1 Hz or less counts as no change, yet
    // the channel counts above are stored either way.
    if (!(rate > 0.0f) || !std::isfinite (rate) || !(std::fabs (rate - sampleRate) > 1.0f)) return false;
    sampleRate = rate;
    rebuild.setSampleRate (rate);
    return true;
}

bool RebuildingReverb::acceptTempo (float bpm)
{
    if (bpm == tempo || !(bpm > 0.0f) || !std::isfinite (bpm)) return false;
    tempo = bpm;
    return true;
}

bool RebuildingReverb::prepareNative (int index, float& native, float& value, int convertOnly) const
{
    value = 0.0f;
    if (index < 0 || index >= numParams || std::isnan (native)) return false;
    value = params[index].range.toNormalized (native);
    return convertOnly == 0;
}

void RebuildingReverb::requestRebuild()
{
    if (immediate.load (std::memory_order_acquire))
        rebuildGeometry();
    else
        rebuild.request();
}

float RebuildingReverb::beginBlock()
{
    immediate.store (false, std::memory_order_release);
    if (rebuild.stepBlock())
    {
        rebuildGeometry();
        reset();
        rebuild.finishRebuild();
    }
    return rebuild.gain();
}

void RebuildingReverb::mixWetAndDry (float* left, float* right, const float* in0, const float* in1, float fade,
                                     float wetScale)
{
    smooth (wet, wetTarget);
    smooth (dry, dryTarget);
    const float wetGain = wet * fade * wetScale;
    scaleBlock (left, wetGain);
    accumulateScaledBlock (left, in0, dry);
    if (numOut > 1)
    {
        scaleBlock (right, wetGain);
        accumulateScaledBlock (right, in1, dry);
    }
}

void RebuildingReverb::smooth (float& value, float target)
{
    // From 1 toward 0 the level goes 0.92, 0.846 and so on, reaching the snap to 0 after 166
    // steps.
    value += (target - value) * 0.08f;
    if (std::fabs (value) < 1e-6f) value = 0.0f;
}
