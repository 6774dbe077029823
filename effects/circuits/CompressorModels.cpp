/*
 * Sets up a CompressorCore for two compressor models and turns their four parameters into its
 * constants. setSampleRate designs the filters and starts the detector law for a rate, while
 * setNativeParameter changes gain targets, release, ratio or mix and leaves the filter designs
 * alone. Normalised values go through the parameter table and end in the same setNativeParameter.
 * The audio itself runs in the core, and the second model then blends the dry input back in.
 */
#include "effects/circuits/CompressorModels.h"

#include <cmath>

namespace
{
// The row number is the parameter index, so the order must match the switch in setNativeParameter.
const ParamDesc kAltecParams[AltecCompr::kNumParams] = {
    {{0, 0.0f, 36.0f}, "Sustain", "dB"},
    {{1, 0.4f, 2.5f}, "Release", "sec"},
    {{0, 0.0f, 10.0f}, "Ratio", nullptr},
    {{0, -24.0f, 0.0f}, "Level", "dB"},
};

const ParamDesc kRossParams[RossCompr::kNumParams] = {
    {{0, 0.0f, 36.0f}, "Sustain", "dB"},
    {{1, 0.1f, 2.5f}, "Release", "sec"},
    {{0, -24.0f, 0.0f}, "Level", "dB"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
};

/** Category both compressor models report. */
constexpr int kCompressorCategory = 6;

float dbToGain (float dB)
{
    return std::pow (10.0f, 0.05f * dB);
}

/** The native value of a 0..1 value through the table; applied unless convertOnly. */
float setFromNormalized (TEffect& model, const ParamDesc* table, int count, int index, float value, int convertOnly)
{
    // A bad index or NaN answers 0 and changes nothing; values outside 0..1 are clamped, so 1.3
    // counts as 1.
    if (index < 0 || index >= count || std::isnan (value)) return 0.0f;
    const float native = table[index].range.toNative (value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value);
    if (convertOnly == 0) model.setNativeParameter (index, native, 0);
    return native;
}

/** Gives the second channel's sidechain the first one's design, keeping its own state. */
void copyDesign (BilinSection& to, const BilinSection& from)
{
    // fs goes along with the coefficients so that the copy describes the same rate.
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}

void fillInfo (ModelInfo& info, const ParamDesc* table, int count)
{
    info.params = table;
    info.numParams = count;
    info.category = kCompressorCategory;
    info.flags = 0;
    info.latency = 0;
}
} // namespace

AltecCompr::AltecCompr (float attackSeconds)
    : attackTime (attackSeconds > 0.0f && std::isfinite (attackSeconds) ? attackSeconds : 0.02f)
{
    setSampleRate (44100.0f, 2, 2);
}

void AltecCompr::reset()
{
    core.reset();
}

void AltecCompr::setSampleRate (float rate, int numInputs, int)
{
    // The core takes the rate first, because the sidechain and smoothing designs below depend on
    // it; fs is then read back from the core.
    core.setSampleRate (rate, numInputs);
    const float fs = core.sampleRate;
    core.threshold = 0.354813367f; // -9 dB
    // Raised to attackTime * fs samples this gives 10^-2, so 1% of the distance is left after the
    // attack time. With 0.02 s at 44100 Hz that is 882 samples and a coefficient of about 0.9948.
    core.attack = std::pow (10.0f, -2.0f / (attackTime * fs));
    core.gainSmoother.setLowPass (3.14f / attackTime);
    core.sidechain[0].setHighPass (200.0f);
    copyDesign (core.sidechain[1], core.sidechain[0]);
    // setMode restarts the detector, so a rate change also drops the present gain reduction.
    core.setMode (CompressorCore::kNeperLaw);
    core.post[0].fs = core.post[1].fs = fs;
    core.post[0].setShelfRatio (100.0f, 0.85f, 18000.0f, 0.85f);
    core.post[1].setShelfRatio (100.0f, 0.85f, 18000.0f, 0.85f);
    // The release coefficient is per sample: it follows the rate as well as the setting.
    updateRelease();
}

void AltecCompr::updateRelease()
{
    // The detector decays to about 1/e, or 37%, in releaseSeconds once the level stops driving it.
    core.release = std::pow (2.718f, -1.0f / (releaseSeconds * core.sampleRate));
}

void AltecCompr::getInfo (ModelInfo& info)
{
    fillInfo (info, kAltecParams, kNumParams);
}

float AltecCompr::setParameter (int index, float value, int convertOnly)
{
    return setFromNormalized (*this, kAltecParams, kNumParams, index, value, convertOnly);
}

float AltecCompr::setNativeParameter (int index, float native, int convertOnly)
{
    if (index < 0 || index >= kNumParams || std::isnan (native)) return 0.0f;
    const float normalized = kAltecParams[index].range.toNormalized (native);
    if (convertOnly != 0) return normalized;
    switch (index)
    {
        case 0: core.inputGain.target = dbToGain (native); break;
        case 1: releaseSeconds = native; updateRelease(); break;
        // The term runs from -1 to -5, and the middle position gives -3, the core's default. A
        // more negative term asks for more attenuation at the same excess over the threshold.
        case 2: core.ratioTerm = -1.0f - 4.0f * normalized; break;
        default: core.outputGain.target = dbToGain (native); break;
    }
    return normalized;
}

void AltecCompr::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    core.process (outputs, inputs, sideChannels);
}

RossCompr::RossCompr()
{
    setSampleRate (44100.0f, 1, 1);
}

void RossCompr::reset()
{
    core.reset();
}

void RossCompr::setSampleRate (float rate, int numInputs, int)
{
    channels = numInputs >= 2 ? 2 : 1;
    core.setSampleRate (rate, numInputs);
    const float fs = core.sampleRate;
    core.threshold = 0.398107171f; // -8 dB
    // The factor falls to 1% in 2 ms at any rate, before gainSmoother slows it; at 44100 Hz it is
    // about 0.949 per sample.
    core.attack = std::pow (10.0f, -1000.0f / fs);
    core.gainSmoother.setLowPass (1570.0f);
    core.sidechain[0].setHighPass (300.0f);
    copyDesign (core.sidechain[1], core.sidechain[0]);
    core.setMode (CompressorCore::kGainFactorLaw);
    core.post[0].fs = core.post[1].fs = fs;
    // s / (s + 439.81) x 75396 / (s + 75396): a band-pass from about 70 Hz to 12 kHz.
    core.post[0].setFromPoles (1.0f, 0.0f, 1.0f, 439.81f, 0.0f, 75396.0f, 1.0f, 75396.0f);
    core.post[1].setFromPoles (1.0f, 0.0f, 1.0f, 439.81f, 0.0f, 75396.0f, 1.0f, 75396.0f);
    updateRelease();
}

void RossCompr::updateRelease()
{
    // In the gain-factor law this shrinks the detector's distance from 1, so 1% of the gain
    // reduction remains after releaseSeconds, smoothing aside.
    core.release = std::pow (10.0f, -2.0f / (releaseSeconds * core.sampleRate));
}

void RossCompr::getInfo (ModelInfo& info)
{
    fillInfo (info, kRossParams, kNumParams);
}

float RossCompr::setParameter (int index, float value, int convertOnly)
{
    return setFromNormalized (*this, kRossParams, kNumParams, index, value, convertOnly);
}

float RossCompr::setNativeParameter (int index, float native, int convertOnly)
{
    if (index < 0 || index >= kNumParams || std::isnan (native)) return 0.0f;
    const float normalized = kRossParams[index].range.toNormalized (native);
    if (convertOnly != 0) return normalized;
    switch (index)
    {
        case 0: core.inputGain.target = dbToGain (native); break;
        case 1: releaseSeconds = native; updateRelease(); break;
        case 2: core.outputGain.target = dbToGain (native); break;
        default: mix.target = normalized; break;
    }
    return normalized;
}

void RossCompr::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    core.process (outputs, inputs, sideChannels);
    // The mix moves one smoothing step per block, not per sample, and both channels share the
    // value.
    const float w = mix.step();
    for (int c = 0; c < channels; ++c)
    {
        // With w = 0.25 the result is 0.25 wet plus 0.75 dry. The dry signal is read after the
        // core has written its outputs, so outputs and inputs must be different blocks.
        scaleBlock (outputs[c], w);
        accumulateScaledBlock (outputs[c], inputs[c], 1.0f - w);
    }
}
