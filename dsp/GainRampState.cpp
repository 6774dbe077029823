/*
 * Applies gain, balance and wet/dry changes to audio blocks without jumps. Each GainRampState
 * operation fills unset entries with the new values, compares new with previous, picks a ramped or
 * a constant path, and stores the new values for the next block. The balance operations share
 * entries 0 and 1, while applyGain and mixWithChannelGains share entry 2, so calls on one object
 * affect each other's starting points. ParamSmoother works per frame instead and carries its
 * current value across blocks.
 */
#include "dsp/GainRampState.h"

#include "dsp/XjAudioBuffer.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/HotPath.h"

#include <cmath>

namespace
{

constexpr float kGainThreshold = 0.001f;
constexpr float kChannelGainThreshold = 1e-5f;

bool isUnset(float v)
{
    // The test reads values below -1 as "no previous value", so a stored gain below -1 would not
    // be ramped from.
    return v < -1.0f;
}
bool nearUnity(float g)
{
    return g > 0.999f && g < 1.001f;
}
bool nearCentre(float p)
{
    return p > 0.499f && p < 0.501f;
}
bool unmoved(float v, float previous, float threshold)
{
    return std::fabs(v - previous) < threshold;
}

} // namespace

void GainRampState::reset()
{
    // -2 lies below the -1 limit that isUnset tests.
    for (float& p : previous)
        p = -2.0f;
}

NIMBRA_HOT_PATH void GainRampState::takeUnsetBalance(float pan, float gain)
{
    if (isUnset(previous[0])) previous[0] = pan;
    if (isUnset(previous[1])) previous[1] = gain;
}

void GainRampState::applyGain(float* left, float* right, float gain, int frames)
{
    float& prev = previous[2];
    if (isUnset(prev)) prev = gain;
    // The comparison is with the last call's gain, so a slow drift of less than 0.001 per call
    // takes the constant path each time.
    if (!unmoved(gain, prev, kGainThreshold))
        applyGainRampStereo(left, right, prev, gain, frames);
    else if (!nearUnity(gain))
        applyGainStereo(left, right, gain, frames);
    prev = gain;
}

NIMBRA_HOT_PATH void GainRampState::applyBalance(float* const* lefts, float* const* rights, int pairCount, float pan,
                                 float gain, int frames)
{
    // Filling unset entries first makes both differences 0 on the first block, which therefore
    // takes a steady path.
    takeUnsetBalance(pan, gain);
    float& prevPan = previous[0];
    float& prevGain = previous[1];

    const bool steady = unmoved(pan, prevPan, kGainThreshold) && unmoved(gain, prevGain, kGainThreshold);
    // Pair 0 already holds its share of the sum here, so with a single pair the samples stay
    // untouched.
    if (steady && nearUnity(gain) && nearCentre(pan))
    {
        for (int i = 1; i < pairCount; ++i)
            mixAddStereo(lefts[0], rights[0], lefts[i], rights[i], frames);
    }
    else if (steady)
    {
        if (nearCentre(pan))
            sumPairsScaled(lefts, rights, pairCount, gain, frames);
        else
            panSumPairs(lefts, rights, pairCount, pan, gain, frames);
    }
    else
    {
        panSumPairsRamp(lefts, rights, pairCount, prevPan, pan, prevGain, gain, frames);
    }
    // prevPan and prevGain refer to the stored entries, so they may change only after the ramp has
    // read the old values.
    prevPan = pan;
    prevGain = gain;
}

NIMBRA_HOT_PATH void GainRampState::applyBalance(XjAudioBuffer& block, float pan, float gain)
{
    float* lefts[1] = {block.left()};
    float* rights[1] = {block.right()};
    applyBalance(lefts, rights, 1, pan, gain, int(block.frameCount));
}

void GainRampState::applyBalanceRamped(float* const* lefts, float* const* rights, int pairCount, float pan,
                                       float gain, int frames)
{
    takeUnsetBalance(pan, gain);
    // On unset entries the ramp starts and ends at the same values. Storing them afterwards lets a
    // later applyBalance continue from here.
    panSumPairsRamp(lefts, rights, pairCount, previous[0], pan, previous[1], gain, frames);
    previous[0] = pan;
    previous[1] = gain;
}

void GainRampState::mixWithChannelGains(float* destLeft, float* destRight, const float* srcLeft,
                                        const float* srcRight, bool accumulate, float leftGain,
                                        float rightGain, int frames)
{
    float& prevLeft = previous[2];
    float& prevRight = previous[3];
    if (isUnset(prevLeft)) prevLeft = leftGain;
    if (isUnset(prevRight)) prevRight = rightGain;

    // Both channels must be unmoved; if one gain moves, both take the ramp loop, where the other
    // simply has a tiny or zero step.
    if (unmoved(leftGain, prevLeft, kChannelGainThreshold) &&
        unmoved(rightGain, prevRight, kChannelGainThreshold))
    {
        const bool unity = nearUnity(leftGain) && nearUnity(rightGain);
        for (int k = 0; k < frames; ++k)
        {
            const float l = unity ? srcLeft[k] : srcLeft[k] * leftGain;
            const float r = unity ? srcRight[k] : srcRight[k] * rightGain;
            destLeft[k] = accumulate ? destLeft[k] + l : l;
            destRight[k] = accumulate ? destRight[k] + r : r;
        }
    }
    else
    {
        // The ramp stops one step short of the new gain, which the next block then starts from: 0
        // to 1 over 4 frames uses 0, 0.25, 0.5 and 0.75. With frames = 0 the division result is
        // never used.
        const float stepLeft = (leftGain - prevLeft) / float(frames);
        const float stepRight = (rightGain - prevRight) / float(frames);
        for (int k = 0; k < frames; ++k)
        {
            const float l = srcLeft[k] * (prevLeft + float(k) * stepLeft);
            const float r = srcRight[k] * (prevRight + float(k) * stepRight);
            destLeft[k] = accumulate ? destLeft[k] + l : l;
            destRight[k] = accumulate ? destRight[k] + r : r;
        }
    }
    prevLeft = leftGain;
    prevRight = rightGain;
}

void ParamSmoother::crossfade(const XjAudioBuffer& wet, XjAudioBuffer& dryInOut)
{
    float* dryLeft = dryInOut.left();
    float* dryRight = dryInOut.right();
    const float* wetLeft = wet.left();
    const float* wetRight = wet.right();
    // When both channels are the same buffer, a second write would blend wet into samples that are
    // already mixed.
    const bool mono = dryLeft == dryRight;
    for (uint32_t k = 0; k < dryInOut.frameCount; ++k)
    {
        // One step per frame serves both channels. With the default coefficient, a target of 0
        // moves s from 1 to 0.999 on the first frame, so wet enters at 0.001.
        const float s = step();
        dryLeft[k] = (1.0f - s) * wetLeft[k] + s * dryLeft[k];
        if (!mono) dryRight[k] = (1.0f - s) * wetRight[k] + s * dryRight[k];
    }
}
