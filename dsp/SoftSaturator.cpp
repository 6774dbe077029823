/*
 * Limits a signal sample by sample around a level, letting the excess decay while the input stays
 * above it and gliding back afterwards. The setters write the level and factors, and processSample
 * carries the envelope from call to call in the attack, release and last-output members. setAmount
 * and setSoftness both write level, so the later call decides it.
 */
#include "dsp/SoftSaturator.h"

void SoftSaturator::reset(float x)
{
    level = x;
    decayFactor = 0.75f;
    releaseFactor = 0.75f;
    makeup = 1.0f;
}

void SoftSaturator::setAmount(float a)
{
    enabled = 1;
    if (double(a) < 0.01) a = 0.01f;
    if (double(a) > 0.99)
    {
        a = 0.99f;
        enabled = 0;
    }
    amount = a;
    baseLevel = a * 0.5f;
    // For a = 0.6 the level is 0.4 and the base level 0.3; a following setSoftness moves the level
    // to 0.3.
    level = a * 0.6666667f;
}

void SoftSaturator::setSoftness(float s)
{
    decayFactor = s < 0.99f ? s : 0.99f;
    releaseFactor = decayFactor;
    level = baseLevel;
}

float SoftSaturator::processSample(float x)
{
    const float L = level;
    // A lower level raises the input gain: level 0.4 with makeup 1 multiplies x by 1.6.
    const float v = (1.0f - L + makeup) * x;
    const float m = v < 0.0f ? -v : v;
    float r;
    if (m > L)
    {
        // Above the level: pull down toward it by the decay factor per sample.
        if (attackFlag == 0) attackFactor = decayFactor;
        const float c = attackFactor;
        float o = L;
        if (double(c) > 0.01)
        {
            // The first sample above the level already uses the squared decay factor: 0.75 leaves
            // 0.5625 of the excess. Once the factor is 0.01 or less, the output sits exactly on
            // the level.
            attackFactor = c * decayFactor;
            o = (1.0f - attackFactor) * L + attackFactor * m;
        }
        attackFlag = 1;
        r = v < 0.0f ? -o : o;
    }
    else if (v < 0.0f)
    {
        // A negative sample inside the level passes unchanged and cancels any release glide.
        attackFactor = 0.0f;
        attackFlag = 0;
        r = v;
    }
    else
    {
        // Back below the level: glide from the last limited value to the input.
        float c = 1.0f;
        bool release = true;
        if (attackFlag != 0)
            releaseFactor = decayFactor;
        else
        {
            c = attackFactor;
            release = double(c) > 0.01;
        }
        if (release)
        {
            const float r0 = releaseFactor;
            releaseFactor = r0 * decayFactor;
            attackFactor = r0 * c;
            r = (lastOutput - releaseOffset) * (r0 * c) + (1.0f - r0 * c) * v;
            releaseOffset = lastOutput - r;
            attackFlag = 0;
        }
        else
            r = v;
    }
    lastOutput = r;
    // Symmetry 0 leaves negative samples unlimited and 1 limits them like positive ones;
    // lastOutput keeps the value before this blend.
    return v >= 0.0f ? r : (1.0f - symmetry) * v + symmetry * r;
}
