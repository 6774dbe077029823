/*
 * Runs a filter whose cutoff follows the loudness of the input. For a block, processBuffers keeps
 * a dry copy, has the follower turn the left channel and the "Cutoff" knob into one control value,
 * filters the block in place with it, halves the result, optionally compresses it and blends it
 * with the dry copy. setParameter pushes most knobs straight into the follower, the filter
 * settings or the compressor, while "Cutoff", "Mix" and the compressor switch are read from the
 * stored values when a block runs. setSampleRate hands on the new rate and ends in a reset.
 */
#include "effects/rack/units/EnvelopeFilter.h"

#include "engine/modulation/FilterTypeInfo.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The null entries are indices 11 to 13, whose names come from the compressor; getParameterName
// branches off before it could print them.
const char* const kParamNames[EnvelopeFilter::kNumParams] = {
    "Mix", "Sensitivity", "Env Shape", "Invert", "Type", " ", "Resonance", "Filter Gain", "Cutoff", "Spread",
    "Compressor On/Off", nullptr, nullptr, nullptr, "Compressor Gain"};

struct TypeItem
{
    const char* text;
    int typeId;
};
// The row number is the choice stored in "Type", so moving a row changes what a stored choice
// selects. Choice 1, for example, gives filter type 9.
const TypeItem kTypes[EnvelopeFilter::kNumTypes] = {
    {"Off", 0}, {"LPF Gentle 6db", 9}, {"LPF Crisp 12db", 23}, {"LPF Warm 12db", 14}, {"LPF Juicy 12db", 26},
    {"LPF Power 12db", 31}, {"LPF Warm 24db", 15}, {"LPF Smooth 24db", 16}, {"LPF Colorful 24db", 2},
    {"LPF Edge 24db", 17}, {"LPF Juicy 24db", 24}, {"LPF Power 24db", 25}, {"HPF Crisp", 7},
    {"HPF Juicy 12db", 27}, {"HPF Power 12db", 32}, {"HPF Juicy 24db", 28}, {"HPF Power 24db", 33},
    {"Bandpass", 3}, {"Bandpass Juicy 12db", 29}, {"Bandpass Power 12db", 34}, {"Bandpass Juicy 24db", 30},
    {"Bandpass Power 24db", 35}, {"Notch", 4}, {"Allpass", 22}, {"Metal Pipe-", 20}, {"Metal Pipe+", 21},
    {"Formant", 19}, {"Resonator-", 36}, {"Resonator+", 37}, {"State Variable Filter 12db", 38},
    {"State Variable Filter 24db", 39}};

constexpr int kMix = 0, kSensitivity = 1, kEnvShape = 2, kInvert = 3, kType = 4, kResonance = 6, kGain = 7,
              kCutoff = 8, kSpread = 9, kCompressorOn = 10, kFirstCompressor = 11, kCompressorGain = 14;

float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

float EnvelopeFilter::sensitivityForKnob(float x)
{
    // Two straight lines that meet at 0.15 in the middle: 0.25 gives 0.075, 0.5 gives 0.15, 0.75
    // gives 0.325 and 1 gives 0.5. The lower half of the knob therefore has the finer resolution.
    return x < 0.5f ? 2.0f * 0.15f * x : (x - 0.5f) * 0.35f * 2.0f + 0.15f;
}

EnvelopeFilter::EnvelopeFilter() : EffModule(nullptr, 1, kNumParams)
{
    // Its type list offers the modal and the effect-unit types: their memory is made with the unit,
    // the flangers' for combs at rates up to kEffectUnitRate.
    filter.makeModalBuffers();
    filter.makeEffectUnits(kEffectUnitRate);
    // The unit starts at the registry's defaults, as a rack slot shows them.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, paramDefault(i));
    // Has to follow the loop, which has just sent the default of parameter 14 to this same
    // compressor parameter (14 - 11 = 3).
    compressor.setParameter(3, 1.0f);
    follower.setSampleRate(44100.0f);
    follower.clear();
    wet.target = dryRamp.target = -1.0f;
}

void EnvelopeFilter::setParameter(int index, float value)
{
    if (std::isnan(value) || index < 0 || index >= kNumParams) return;
    EffModule::setParameter(index, value);
    // Goes on with the value as the base class stored it, so the stages and the stored parameter
    // agree.
    value = values[index];
    settings.changed = settings.activationFlags[0] = 1;
    switch (index)
    {
    case kSensitivity: follower.sensitivityTarget = sensitivityForKnob(value); break;
    // Maps the knob 0..1 to 0.06..1.6; the middle gives 0.83. reset repeats this formula, so the
    // two must change together.
    case kEnvShape: follower.setTime(float(double(value) * 1.54 + 0.06)); break;
    case kInvert: follower.gain = value > 0.01f ? -1.0f : 1.0f; break;
    case kType:
    {
        const int n = paramToInt(value);
        settings.filter1On = n != 0;
        // A choice outside the table leaves the previous filter type in place, which keeps the
        // lookup within bounds.
        if (n >= 0 && n < kNumTypes) settings.filter1Type = kTypes[n].typeId;
        break;
    }
    case kResonance: settings.resonance = value; break;
    case kGain: settings.gain = value; break;
    case kSpread: settings.variant = value; break;
    case 11:
    case 12:
    case 13:
    case kCompressorGain: compressor.setParameter(index - kFirstCompressor, value); break;
    default: break;
    }
}

void EnvelopeFilter::getParameterDisplay(int index, char* text, float value)
{
    // The unit's own texts show the stored value; the passed value reaches just the compressor's
    // parameters 11 to 13.
    const float stored = getParameter(index);
    if (index == kSensitivity)
        std::snprintf(text, 32, "%.2f", double(sensitivityForKnob(stored)));
    else if (index == kGain)
        faderToDbText(stored, text);
    else if (index == kCutoff)
    {
        formatDecimal(double(filterKnobToHz(stored)) * 0.001, text, 3);
        std::strcat(text, " kHz");
    }
    else if (index >= kFirstCompressor && index <= 13)
        compressor.getParameterDisplay(index - kFirstCompressor, text, value);
    else
        std::snprintf(text, 32, "%.2f", double(stored));
}

void EnvelopeFilter::getParameterLabel(int index, char* text)
{
    if (index >= kFirstCompressor && index <= 13)
        compressor.getParameterLabel(index - kFirstCompressor, text);
    else
        text[0] = 0;
}

bool EnvelopeFilter::getEffectName(char* text)
{
    std::snprintf(text, 64, "Envelope Filter");
    return true;
}

void EnvelopeFilter::getParameterName(int index, char* text)
{
    if (index >= kFirstCompressor && index <= 13)
        compressor.getParameterName(index - kFirstCompressor, text);
    else
        std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kParamNames[index] : "");
}

void EnvelopeFilter::setSampleRate(float hz)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // rates; the old rate then stays in force.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    // The compressor's times are per rate: it runs at the unit's rate, as every other stage does.
    compressor.setSampleRate(hz);
    reset();
}

void EnvelopeFilter::reset()
{
    filter.setSampleRate(sampleRate);
    follower.setSampleRate(sampleRate);
    // The follower's time is per rate: set it again from the stored shape.
    follower.setTime(float(double(getParameter(kEnvShape)) * 1.54 + 0.06));
    // A reset starts from silence: the level and the compressor keep nothing of what came before.
    follower.clear();
    compressor.reset();
    wet.target = dryRamp.target = -1.0f;
}

void EnvelopeFilter::processBuffers(XjAudioBuffer& block)
{
    const int frames = int(block.frameCount);
    if (frames <= 0) return;
    float* left = block.left();
    float* right = block.right();
    // Must come before the filter, which overwrites the block in place.
    dry.copyFrom(block);

    float control = 0.0f;
    follower.process(left, frames, getParameter(kCutoff), nullptr, &control, nullptr, nullptr);
    settings.cutoff = clamp01(control);
    // The cutoff is new for this block, so the settings are marked as changed before the filter
    // receives them.
    settings.changed = settings.activationFlags[0] = 1;
    filter.setParameters(settings, 0);
    filter.process(block);

    for (int i = 0; i < frames; ++i)
        left[i] *= 0.5f;
    // Both pointers may name one mono buffer; a second pass over it would leave a quarter of the
    // signal instead of half.
    if (right != left)
        for (int i = 0; i < frames; ++i)
            right[i] *= 0.5f;

    if (getParameter(kCompressorOn) > 0.01f)
    {
        float* channels[2] = {left, right != left ? right : nullptr};
        compressor.process(channels, channels, frames);
    }

    const float x = clamp01(getParameter(kMix));
    // Overlapping curves instead of a straight crossfade: "Mix" 0 gives wet 0 and dry 1, 0.5 gives
    // 0.75 for both, and 1 gives wet 1 and dry 0.
    wet.setTarget(1.0f - (1.0f - x) * (1.0f - x));
    dryRamp.setTarget(1.0f - x * x);
    if (wet.current < 0.0f)
    {
        wet.current = wet.target;
        dryRamp.current = dryRamp.target;
    }
    const float* dryLeft = dry.left();
    const float* dryRight = dry.right();
    for (int i = 0; i < frames; ++i)
    {
        // The ramps advance once per frame, outside the channel writes, so left and right get the
        // same gains.
        const float w = wet.advance();
        const float d = dryRamp.advance();
        left[i] = d * dryLeft[i] + w * left[i];
        if (right != left) right[i] = d * dryRight[i] + w * right[i];
    }
}

int EnvelopeFilter::paramKind(int k)
{
    if (k == kType) return 1;
    if (k == kInvert || k == kCompressorOn) return 2;
    if (k == 5) return 8;
    return 0;
}

float EnvelopeFilter::paramDefault(int k)
{
    // The switches test for values above 0.01, so at 0.5 both "Invert" and the compressor count as
    // on.
    return k == kGain ? 0.75f : 0.5f;
}

bool EnvelopeFilter::menuItemText(int k, int j, char* text)
{
    if (k != kType || j < 0 || j >= kNumTypes) return false;
    std::snprintf(text, 64, "%s", kTypes[j].text);
    return true;
}
