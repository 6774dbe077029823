#include "effects/circuits/CompressorCore.h"

#include <cmath>

CompressorCore::CompressorCore()
{
    setSampleRate (44100.0f, 2);
}

void CompressorCore::setSampleRate (float rate, int numChannels)
{
    channels = numChannels >= 2 ? 2 : 1;
    if (!(rate > 0.0f) || !std::isfinite (rate) || rate == sampleRate) return;
    sampleRate = rate;
    sidechain[0].fs = sidechain[1].fs = gainSmoother.fs = rate;
}

void CompressorCore::setMode (int newLaw)
{
    law = newLaw == kGainFactorLaw ? kGainFactorLaw : kNeperLaw;
    detector = law == kGainFactorLaw ? 1.0f : kNeperFloor;
}

void CompressorCore::reset()
{
    detector = law == kGainFactorLaw ? 1.0f : 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        sidechain[c].clearState();
        post[c].clearState();
    }
    gainSmoother.x1 = gainSmoother.y1 = detector;
    inputGain.current = inputGain.target;
    outputGain.current = outputGain.target;
}

float CompressorCore::currentGain() const
{
    return law == kGainFactorLaw ? detector : std::exp (-detector);
}

template <bool stereo, bool neper>
void CompressorCore::compress (float* out0, float* out1, const float* in0, const float* in1,
                               const float* side0, const float* side1)
{
    // The state lives in locals for the block: stores to the outputs could alias the members and
    // would otherwise force every one of them to be reloaded at each frame.
    BilinSection side[2] = {sidechain[0], sidechain[1]};
    BilinSection smoother = gainSmoother;
    SmoothedGain input = inputGain;
    float d = detector;
    const float a = attack, r = release, t = threshold, k = ratioTerm;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float g = input.step();
        const float gain = neper ? std::exp (-d) : d;
        const float applied = g * gain;
        out0[i] = applied * in0[i];
        float level = std::fabs (side[0].processSample (side0[i]));
        if constexpr (stereo)
        {
            out1[i] = applied * in1[i];
            level = (level + std::fabs (side[1].processSample (side1[i]))) * 0.5f;
        }
        // The detector steps from the level after the gain.
        const float x = level * applied;
        if constexpr (neper)
        {
            const float excess = (t - x) * k - d;
            if (excess > 0.0f)
                d += (1.0f - a) * excess;
            else
                d *= r;
        }
        else
        {
            d = smoother.processSample (x <= t ? r * d + (1.0f - r) : a * d);
        }
    }
    if (neper && d < kNeperFloor) d = kNeperFloor;
    sidechain[0] = side[0];
    sidechain[1] = side[1];
    gainSmoother = smoother;
    inputGain = input;
    detector = d;
}

void CompressorCore::process (SampleBlock* outputs, const SampleBlock* inputs, int sideChannels)
{
    const bool stereo = channels == 2;
    // Where the detector listens: the sidechain blocks after the main inputs, or the inputs themselves.
    const float* side0 = inputs[0];
    const float* side1 = stereo ? inputs[1].data() : nullptr;
    if (sideChannels > 0)
    {
        side0 = inputs[stereo ? 2 : 1];
        if (stereo) side1 = inputs[sideChannels == 1 ? 2 : sideChannels + 1];
    }
    float* out0 = outputs[0];
    float* out1 = stereo ? outputs[1].data() : nullptr;
    const float* in0 = inputs[0];
    const float* in1 = stereo ? inputs[1].data() : nullptr;

    const bool neper = law == kNeperLaw;
    if (stereo && neper) compress<true, true> (out0, out1, in0, in1, side0, side1);
    else if (stereo) compress<true, false> (out0, out1, in0, in1, side0, side1);
    else if (neper) compress<false, true> (out0, out1, in0, in1, side0, side1);
    else compress<false, false> (out0, out1, in0, in1, side0, side1);

    if (stereo) BiquadSection::processPair (post[0], out0, post[1], out1);
    else post[0].process (out0);
    SmoothedGain output = outputGain;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float g = output.step();
        out0[i] *= g;
        if (stereo) out1[i] *= g;
    }
    outputGain = output;
}
