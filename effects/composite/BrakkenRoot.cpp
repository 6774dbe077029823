#include "effects/composite/BrakkenRoot.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
const DizurezezParam kParams[] = {
    {"Sub Oct", 0, 0.5f, "%"},
    {"Hype", 0, 0.5f, "%"},
    {"Sustain Lo", 0, 0.5f, ""},
    {"Sustain Lo Mid", 0, 0.5f, ""},
    {"Sustain Hi Mid", 0, 0.5f, ""},
    {"Sustain Hi", 0, 0.5f, ""},
    {" ", 3, 0.5f, ""},
    {"Input", 0, 0.6923828125f, ""},
    {"Drive", 0, 0.5f, ""},
    {"Level Lo", 0, 0.5f, ""},
    {"Level Lo Mid", 0, 0.5f, ""},
    {"Level Hi Mid", 0, 0.5f, ""},
    {"Level Hi", 0, 0.5f, ""},
    {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Brakken Root", 14, kParams};

enum Param
{
    kSubOct,
    kHype,
    kSustainLo,
    kSustainHi = 5,
    kInput = 7,
    kDrive,
    kLevelLo,
    kLevelHi = 12,
    kOutput
};

constexpr int kTypeTubeSaturator = 76, kTypePitchShifter = 78;
// Inner parameter indexes.
constexpr int kPitchMix = 0;
// Sustain and level of band b sit at 3 + 3b and 4 + 3b of the compressor.
constexpr int kCompSustainLo = 3, kCompLevelLo = 4, kCompBandStride = 3;

constexpr float kUnset = -1.0f;
const float kPitchSeeds[15] = {kUnset, 0.0f, 0.5f, 0.49f, 0.5f, 0.0f, 0.865f};
const float kCompSeeds[15] = {kUnset, kUnset, 1.0f,   kUnset, kUnset, 0.06f,  kUnset, kUnset,
                              0.06f,  kUnset, kUnset, 0.64f,  kUnset, kUnset, 0.75f};
const float kTubeSeeds[15] = {1.0f, kUnset, 0.0f, 0.0f, 0.0f, 1.0f, kUnset};

// Curve 0 drives the compressor's mix, 1 its input gain, 2 and 3 the saturator's drive and output.
const int kCurveTargets[4] = {0, 1, 1, 6};
const Point2D kCurvePoints[] = {
    {0.0f, 0.368984f}, {1.0f, 1.0f},                   // "Hype"
    {0.0f, 0.187166f}, {1.0f, 1.0f},                   // "Input"
    {0.0f, 0.095f},    {0.5f, 0.74f}, {1.0f, 1.0f},    // "Drive" to drive
    {0.0f, 1.0f},      {0.5f, 0.48f}, {1.0f, 0.345f},  // "Drive" to output
};

/*  The octave-down copy of the 5.6 to 11 kHz band is the input at 11 to 22 kHz, which the pitch
    shifter's four-point resampling dulls the more the nearer it lies to half the rate: at 44.1 kHz
    that band comes out duller than at higher rates, and the tube stage's oversampling adds a little.
    The shelf takes the difference back above 44.1 kHz. Its depth at 96 kHz, in dB, is the dry path's
    share plus the copy's, weighted by the copy's part of the band's power at the mix m, and it shrinks
    toward 44.1 kHz as 1 - (44.1 kHz / rate)^2 does; the shelf goes 1.9 times as deep, as its corner
    sits in the band's middle and the band holds only part of its full cut. */
constexpr float kVoicedRate = 44100.0f, kShelfHz = 8000.0f;
constexpr float kDryLackDb = 0.59f, kCopyLackDb = 1.58f, kCopyToDryPower = 2.1f, kShelfDepthPerLack = 1.9f;

float trebleLackDb(float rate, float m)
{
    const float copy = kCopyToDryPower * m * m;
    const float share = copy / ((1.0f - m) * (1.0f - m) + copy);
    const float atRate = 1.0f - (kVoicedRate / rate) * (kVoicedRate / rate);
    const float at96k = 1.0f - (kVoicedRate / 96000.0f) * (kVoicedRate / 96000.0f);
    return (kDryLackDb + kCopyLackDb * share) * atRate / at96k;
}

float pitchDefault(int k)
{
    return getEffectParamDefault(kTypePitchShifter, k);
}

float tubeDefault(int k)
{
    return getEffectParamDefault(kTypeTubeSaturator, k);
}
} // namespace

const DizurezezDescription& EffBrakkenRoot::description()
{
    return kDescription;
}

EffBrakkenRoot::EffBrakkenRoot()
    : MacroComposite(kDescription, false),
      pitch(addInner<EffPitchShifter>(kPitchSeeds, pitchDefault)),
      compressor(addInner<MultibandComp>(kCompSeeds, MultibandComp::paramDefault)),
      tube(addInner<EffTubeSaturator>(kTubeSeeds, tubeDefault))
{
    buildMacroCurves(curves, 4, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    for (int band = 0; band < 4; ++band)
    {
        forwardText(kSustainLo + band, compressor, kCompSustainLo + kCompBandStride * band);
        forwardText(kLevelLo + band, compressor, kCompLevelLo + kCompBandStride * band);
    }
    forwardText(kInput, compressor, 1);
    forwardText(kDrive, tube, 1);
    addRamp(output);
    setChain({&pitch, &compressor, &tube});
    applyDefaults();
}

void EffBrakkenRoot::applyParameter(int index, float x)
{
    if (index >= kSustainLo && index <= kSustainHi)
    {
        compressor.setParameter(kCompSustainLo + kCompBandStride * (index - kSustainLo), x);
        return;
    }
    if (index >= kLevelLo && index <= kLevelHi)
    {
        compressor.setParameter(kCompLevelLo + kCompBandStride * (index - kLevelLo), x);
        return;
    }
    switch (index)
    {
    case kSubOct:
        pitch.setParameter(kPitchMix, x);
        subOctave = x;
        updateTrebleShelf();
        break;
    case kHype:
        applyCurve(compressor, curves[0], x);
        break;
    case kInput:
        applyCurve(compressor, curves[1], x);
        break;
    case kDrive:
        applyCurve(tube, curves[2], x);
        applyCurve(tube, curves[3], x);
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffBrakkenRoot::setSampleRate(float hz)
{
    MacroComposite::setSampleRate(hz);
    updateTrebleShelf();
}

void EffBrakkenRoot::reset()
{
    MacroComposite::reset();
    trebleShelf[0].clearState();
    trebleShelf[1].clearState();
}

void EffBrakkenRoot::updateTrebleShelf()
{
    const float rate = getSampleRate();
    shelved = rate > kVoicedRate * 1.001f && std::isfinite(rate);
    if (!shelved) return;
    const float dB = -kShelfDepthPerLack * trebleLackDb(rate, std::clamp(subOctave, 0.0f, 1.0f));
    for (BiquadSection& shelf : trebleShelf)
    {
        shelf.fs = rate;
        shelf.setHighShelfPrewarped(dB, kShelfHz, 0.7071f, 0.7071f);
    }
}

void EffBrakkenRoot::processWet(float* const* channels, int frames)
{
    runChain(channels, frames);
    if (shelved)
    {
        int at = 0;
        for (; at + kBlockSize <= frames; at += kBlockSize)
            BiquadSection::processPair(trebleShelf[0], channels[0] + at, trebleShelf[1], channels[1] + at);
        for (int c = 0; c < 2; ++c)
            for (int i = at; i < frames; ++i)
                channels[c][i] = trebleShelf[c].processSample(channels[c][i]);
    }
    output.applyToStereo(channels[0], channels[1], frames);
}

int EffBrakkenRoot::wetLatency()
{
    return tube.getLatency();
}

bool EffBrakkenRoot::needsPhaseCompensation()
{
    return compressor.needsPhaseCompensation();
}

void EffBrakkenRoot::preparePhaseCompensation()
{
    compressor.preparePhaseCompensation();
}

void EffBrakkenRoot::applyPhaseCompensation(XjAudioBuffer& block)
{
    compressor.applyPhaseCompensation(block);
}

bool EffBrakkenRoot::displayText(int index, float x, char* text)
{
    return percentOrFaderText(index, x, text, {kSubOct, kHype}, kOutput);
}
