/*
 * Multiplies the input by a sine at a raised sample rate. render upsamples each channel,
 * multiplies it by one shared oscillator block, then filters and decimates it. prepare must come
 * first, since it sets the filter coefficient and the oscillator's step. Filter and oscillator
 * states carry over between blocks.
 */
#include "effects/composite/RingModulator.h"

#include <algorithm>

namespace
{
const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},
    {"Frequency", 0, 0.0f, "Hz"},
};
const DizurezezDescription kDescription{"Dizurezez Ring Modulator", 2, kParams};

const ParamRange kFrequencyRange{0, 1.0f, 10000.0f};

/** A state-variable low-pass with damping 1, run twice per sample. */
inline float runStage(EffDizurezezRingModulator::OversamplingFilter::Stage& s, float g, float x)
{
    // Both passes take the same x, so each stage moves two smaller steps per sample.
    for (int pass = 0; pass < 2; ++pass)
    {
        s.low += g * s.band;
        s.high = x - s.low - s.band;
        s.band += g * s.high;
    }
    return s.low;
}
} // namespace

const DizurezezDescription& EffDizurezezRingModulator::description()
{
    return kDescription;
}

EffDizurezezRingModulator::EffDizurezezRingModulator() : DizurezezUnit(kDescription)
{
    addSmoother(frequencySmoother);
    applyDefaults();
}

void EffDizurezezRingModulator::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    if (index == 0) mixer.setMix(x);
    else if (index == 1) frequency = kFrequencyRange.toNative(x);
}

bool EffDizurezezRingModulator::displayText(int index, float x, char* text)
{
    if (index == 1) formatFixed(text, kFrequencyRange.toNative(x), 1);
    else formatFixed(text, x * 100.0, 2);
    return true;
}

void EffDizurezezRingModulator::OversamplingFilter::prepare(float rate)
{
    // The corner is 20 kHz, below half the rate at low sample rates so that the filter stays stable.
    const float corner = std::min(20000.0f, 0.49f * rate);
    // At 44100 Hz the corner is 20000 Hz and g is about 0.654; at 32000 Hz the corner drops to
    // 15680 Hz.
    g = std::sin(corner * float(M_PI) / (float(kOversampling) * rate));
    clear();
}

void EffDizurezezRingModulator::OversamplingFilter::clear()
{
    for (Stage* s : {interpolation, decimation})
        std::fill(s, s + 3, Stage{});
}

void EffDizurezezRingModulator::OversamplingFilter::upsample(const float* input, float* up, int frames)
{
    for (int j = 0; j < frames; ++j)
    {
        // The inserted zeros cut the level by the oversampling factor, so the real sample is
        // raised by it beforehand.
        up[j * kOversampling] = float(kOversampling) * input[j];
        for (int k = 1; k < kOversampling; ++k)
            up[j * kOversampling + k] = 0.0f;
    }
    // The innermost call runs first, so the stages work in the order 0, 1, 2.
    for (int i = 0; i < frames * kOversampling; ++i)
        up[i] = runStage(interpolation[2], g, runStage(interpolation[1], g, runStage(interpolation[0], g, up[i])));
}

void EffDizurezezRingModulator::OversamplingFilter::downsample(float* up, float* output, int frames)
{
    // The filter must see all the raised-rate samples before any are dropped, or the products
    // above half the rate would fold back.
    for (int i = 0; i < frames * kOversampling; ++i)
        up[i] = runStage(decimation[2], g, runStage(decimation[1], g, runStage(decimation[0], g, up[i])));
    for (int j = 0; j < frames; ++j)
        output[j] = up[j * kOversampling];
}

void EffDizurezezRingModulator::prepare(float rate)
{
    // Radians per raised-rate sample for each hertz. At a frequency of 0.6 times the rate the step
    // is 0.6 pi, about 1.885, which is under the bound of 2.
    omegaPerHz = float(2.0 * M_PI / (double(kOversampling) * double(rate)));
    // The coupled oscillator is stable while its step per sample stays below 2.
    frequencyLimit = std::min(10000.0f, 0.3f * float(kOversampling) * rate);
    left.prepare(rate);
    right.prepare(rate);
}

void EffDizurezezRingModulator::clearSignal()
{
    left.clear();
    right.clear();
}

// At most kUnitChunkFrames frames fit the work buffers. A null outRight means one channel, and
// dryRight is then not read.
void EffDizurezezRingModulator::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                       int frames)
{
    const float* frequencies = frequencySmoother.fill(frequency, frames);
    left.upsample(dryLeft, upLeft, frames);
    if (outRight != nullptr) right.upsample(dryRight, upRight, frames);
    const int upFrames = frames * kOversampling;
    for (int i = 0; i < upFrames; ++i)
    {
        const float w = std::min(frequencies[i / kOversampling], frequencyLimit) * omegaPerHz;
        // The cosine uses the sine just updated. With the old value the amplitude would grow from
        // step to step. From the start values 0 and 0.75, the sine peaks near 0.75 at low
        // frequencies.
        sineState += w * cosineState;
        cosineState -= w * sineState;
        oscillator[i] = sineState;
    }
    for (int i = 0; i < upFrames; ++i)
        upLeft[i] *= oscillator[i];
    left.downsample(upLeft, outLeft, frames);
    if (outRight == nullptr) return;
    for (int i = 0; i < upFrames; ++i)
        upRight[i] *= oscillator[i];
    right.downsample(upRight, outRight, frames);
}
