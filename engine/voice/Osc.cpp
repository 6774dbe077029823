/*
 * Shared behaviour of a voice's oscillators: the sample paths here end in the subclass's
 * generate(), whose one value goes to both channels. Frequency and modulation changes end in
 * updateFromModulation, which refreshes the cached period and modulation level.
 */
#include "engine/voice/Osc.h"

#include "engine/modulation/ModMatrix.h"
#include "foundation/HotPath.h"

void Osc::setFrequency(float f)
{
    frequency = f > 10.0f ? f : 10.0f;
    updateFromModulation();
}

NIMBRA_HOT_PATH void Osc::updateFromModulation()
{
    period = sampleRate / frequency;
    if (modulationTarget != nullptr) modulationLevel = modulationTarget->getValue(-1) + 0.5f;
}

int32_t Osc::nextStereoSample(float& left, float& right)
{
    nextSample(lastLeft, lastRight);
    left = lastLeft;
    right = lastRight;
    return 1;
}

void Osc::nextSample(float& left, float& right)
{
    const float v = generate();
    lastLeft = v;
    left = v;
    right = v;
}

void Osc::render(float* left, float* right, int frames, float, float, float, int useFrequencyList,
                 const float* frequencyList)
{
    // While nextSample runs, frameCounter is the index of the frame within this block; it is 0
    // again between blocks.
    frameCounter = 0;
    for (int k = 0; k < frames; ++k)
    {
        if (useFrequencyList != 0) setFrequency(frequencyList[k]);
        nextSample(left[k], right[k]);
        ++frameCounter;
    }
    frameCounter = 0;
}

void Osc::setModulation(ModTarget* target, int mode, void* extra)
{
    modulationMode = 0;
    modulationExtra = extra;
    modulationTarget = target;
    // The dry share and the on flag come from modulationDepth as it is now, so the depth has to be
    // set before this call.
    dryShare = 1.0f - modulationDepth;
    if (modulationDepth >= 0.01f)
    {
        modulationMode = mode;
        modulationOn = 1;
    }
    else
        modulationOn = 0;
    updateFromModulation();
}

void Osc::setSecondaryModulation(ModTarget* target, int mode)
{
    // The early return leaves the previous target and mode in place. A null target passes the test
    // and clears the pointer.
    if (mode == 0 && target != nullptr && target->getValue(-1) <= 0.01f) return;
    secondaryTarget = target;
    secondaryMode = mode;
}

void Osc::resetForStart()
{
    modulationTarget = nullptr;
    secondaryTarget = nullptr;
    modulationExtra = nullptr;
    modulationMode = 0;
    modulationOn = 0;
    secondaryMode = 0;
    panPosition = 0.5f;
    frameCounter = 0;
}
