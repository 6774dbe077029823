/*
 * Derives one gain per sample from the input level and applies it to the part of each channel
 * above the band split. The block d is reused along the way: it holds the mono sum, then its
 * high-passed form, then the raw gains and at last the smoothed gains, which both channels share
 * so that the stereo balance stays put. Envelope and filter states carry over from block to block
 * until reset.
 */
#include "effects/circuits/PedalHush.h"

#include "effects/models/SampleBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kAmount = {{0, 0.0f, 100.0f}, "Amount", "%"};

constexpr float kDetectorHighPassHz = 100.0f;
constexpr float kGainSmootherHz = 160.0f;
constexpr float kBandSplitHz = 40.0f;
constexpr float kEnvelopeFloor = 0.00001f;
} // namespace

PedalHush::PedalHush()
{
    PedalHush::setSampleRate (44100.0f, 2, 2);
    PedalHush::reset();
}

void PedalHush::reset()
{
    detectorHighPass.clearState();
    gainSmoother.clearState();
    for (BilinSection& s : bandSplit)
        s.clearState();
    envelope = 0.0f;
    gainReading = 0.0f;
}

void PedalHush::setSampleRate (float rate, int numInputs, int)
{
    // The detector reads at most two channels and the band split exists for two.
    channelCount = std::clamp (numInputs, 1, 2);
    // A zero, negative, NaN or infinite rate keeps the previous design, though the channel count
    // has already been taken over.
    if (! (rate > 0.0f) || ! std::isfinite (rate)) return;
    sampleRate = rate;
    detectorHighPass.fs = gainSmoother.fs = bandSplit[0].fs = rate;
    detectorHighPass.setHighPass (kDetectorHighPassHz);
    gainSmoother.setLowPass (kGainSmootherHz);
    bandSplit[0].setLowPass (kBandSplitHz);
    bandSplit[1].fs = rate;
    // Only the coefficients are copied, since each channel needs its own filter state.
    bandSplit[1].b0 = bandSplit[0].b0;
    bandSplit[1].b1 = bandSplit[0].b1;
    bandSplit[1].a1 = bandSplit[0].a1;
    // The distance to a louder level shrinks to a tenth in 50 ms (rate / 20 samples), and the
    // release lets the envelope fall to a tenth in 100 ms.
    attack = 1.0f - std::pow (10.0f, -20.0f / rate);
    release = std::pow (10.0f, -10.0f / rate);
}

void PedalHush::getInfo (ModelInfo& info)
{
    info.params = &kAmount;
    info.numParams = 1;
    info.category = 6;
    info.flags = 0;
    info.latency = 0;
}

float PedalHush::setParameter (int index, float value, int convertOnly)
{
    if (index != 0 || std::isnan (value)) return 0.0f;
    const float native = kAmount.range.toNative (std::clamp (value, 0.0f, 1.0f));
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}

float PedalHush::setNativeParameter (int index, float native, int convertOnly)
{
    if (index != 0 || std::isnan (native)) return 0.0f;
    const float a = kAmount.range.toNormalized (native);
    // Amount 0 puts the threshold at -85 dB, 50 % at -45 dB (about 0.0056) and 100 % at -5 dB
    // (about 0.56).
    if (convertOnly == 0) threshold = std::pow (10.0f, (80.0f * a - 85.0f) / 20.0f);
    return a;
}

void PedalHush::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    SampleBlock d;
    if (channelCount == 1)
    {
        d.copyFrom (inputs[0]);
    }
    else
    {
        addBlocks (d, inputs[0], inputs[1]);
        scaleBlock (d, 0.5f);
    }
    detectorHighPass.process (d);

    float env = envelope;
    float peak = 0.0f;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = std::fabs (d[i]);
        peak = std::max (peak, x);
        if (x >= env)
            env += (x - env) * attack;
        else
            env *= release;
        // Below the threshold the gain equals the shortfall: an envelope at half the threshold
        // gives 0.5, so 6 dB under it becomes 12 dB under it.
        d[i] = env >= threshold ? 1.0f : env / threshold;
    }
    // Only a tail that decays in a quiet block is flushed: a quiet signal that is still
    // rising from silence keeps its envelope, or it could never open the gain.
    envelope = env < kEnvelopeFloor && peak < kEnvelopeFloor ? 0.0f : env;

    gainSmoother.process (d);
    gainReading = d[0];

    SampleBlock low;
    for (int c = 0; c < channelCount; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        bandSplit[c].processBlock (low, in);
        // At gain 1 the sum is the input again. The low band is complete before out is written, so
        // a channel may be processed in place.
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = (in[i] - low[i]) * d[i] + low[i];
    }
}
