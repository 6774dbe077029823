/*
 * Blends a dry signal into a wet buffer in place, with linear gain ramps that carry on from block
 * to block. setMix and setSideGain normally just aim the ramps; mix moves them one step per sample
 * and stores where they got to. Until a mix is set both gains are 0, so the output is silent.
 */
#include "effects/rack/DryWetMixer.h"

#include "effects/rack/EffectValueTexts.h"

#include <cmath>

void DryWetMixer::Ramp::aim(float newTarget)
{
    target = newTarget;
    step = current <= target ? stepSize : -stepSize;
}

float DryWetMixer::Ramp::advance()
{
    if (current != target && target >= 0.0f)
    {
        current += step;
        // A step may overshoot, so the value is pinned to the target: from 0.5 toward 0.5025 it
        // goes 0.501, 0.502, 0.5025.
        if ((step > 0.0f && current > target) || (step < 0.0f && current < target)) current = target;
    }
    return current > 0.0f ? current : 0.0f;
}

DryWetMixer::DryWetMixer(bool withSide)
{
    if (withSide) sideRamp = std::make_unique<Ramp>();
}

void DryWetMixer::setMix(float x)
{
    if (std::isnan(x)) return;
    // The mode is read only here, so a setMode call takes effect at the next setMix. In mode 1 an
    // x of 1 becomes 0.5, where the class's law gives 0.75 for both gains.
    if (mode == 1) x *= 0.5f;
    float wet = 0.0f, dry = 0.0f;
    mixLawGains(x, &wet, &dry);
    // The current gain is negative only after jumpToTargets copied the unset target of -1 into it.
    if (wetRamp.current < 0.0f)
    {
        wetRamp.current = wetRamp.target = wet;
        dryRamp.current = dryRamp.target = dry;
        return;
    }
    wetRamp.aim(wet);
    dryRamp.aim(dry);
}

// x is not clamped, and a negative target counts as unset in Ramp::advance, which then holds the
// gain still.
void DryWetMixer::setSideGain(float x)
{
    if (sideRamp == nullptr || std::isnan(x)) return;
    if (sideRamp->current < 0.0f)
        sideRamp->current = sideRamp->target = x;
    else
        sideRamp->aim(x);
}

void DryWetMixer::jumpToTargets()
{
    wetRamp.current = wetRamp.target;
    dryRamp.current = dryRamp.target;
    if (sideRamp != nullptr) sideRamp->current = sideRamp->target;
}

template <bool withSide>
void DryWetMixer::mix(const float* const* dry, float* const* wet, int frames)
{
    const float *dryL = dry[0], *dryR = dry[1];
    float *wetL = wet[0], *wetR = wet[1];
    // The ramps step in local copies, which the output stores cannot alias; settled ones give one value.
    Ramp wetGain = wetRamp, dryGain = dryRamp;
    Ramp sideGain = withSide ? *sideRamp : Ramp{};
    if (wetGain.isSettled() && dryGain.isSettled() && (!withSide || sideGain.isSettled()))
    {
        const float w = withSide ? wetGain.advance() * sideGain.advance() : wetGain.advance();
        const float d = dryGain.advance();
        for (int i = 0; i < frames; ++i)
        {
            wetL[i] = d * dryL[i] + w * wetL[i];
            wetR[i] = d * dryR[i] + w * wetR[i];
        }
        // Settled ramps do not change in advance, so there is nothing to write back.
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        const float w = withSide ? wetGain.advance() * sideGain.advance() : wetGain.advance();
        const float d = dryGain.advance();
        wetL[i] = d * dryL[i] + w * wetL[i];
        wetR[i] = d * dryR[i] + w * wetR[i];
    }
    wetRamp = wetGain;
    dryRamp = dryGain;
    if constexpr (withSide) *sideRamp = sideGain;
}

void DryWetMixer::process(const float* const* dry, float* const* wet, int frames)
{
    mix<false>(dry, wet, frames);
}

void DryWetMixer::processWithSide(const float* const* dry, float* const* wet, int frames)
{
    if (sideRamp != nullptr)
        mix<true>(dry, wet, frames);
    else
        mix<false>(dry, wet, frames);
}
