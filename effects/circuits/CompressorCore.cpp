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

void CompressorCore::updateDetector (float level)
{
    if (law == kGainFactorLaw)
    {
        const float d = level <= threshold ? release * detector + (1.0f - release) : attack * detector;
        detector = gainSmoother.processSample (d);
        return;
    }
    const float excess = (threshold - level) * ratioTerm - detector;
    if (excess > 0.0f)
        detector += (1.0f - attack) * excess;
    else
        detector *= release;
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

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float g = inputGain.step();
        const float gain = currentGain();
        const float applied = g * gain;
        out0[i] = applied * in0[i];
        float level = std::fabs (sidechain[0].processSample (side0[i]));
        if (stereo)
        {
            out1[i] = applied * in1[i];
            level = (level + std::fabs (sidechain[1].processSample (side1[i]))) * 0.5f;
        }
        updateDetector (level * applied);
    }
    if (law == kNeperLaw && detector < kNeperFloor) detector = kNeperFloor;

    if (stereo) BiquadSection::processPair (post[0], out0, post[1], out1);
    else post[0].process (out0);
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float g = outputGain.step();
        out0[i] *= g;
        if (stereo) out1[i] *= g;
    }
}
