/*
 * Adapts three reverb models to the rack, each held in slot 0 of a wrapper that forwards
 * parameters and audio. mapParameter() decides which model parameter a unit parameter reaches;
 * those without one are handled by the unit itself. The plate unit mixes dry and wet on its own,
 * so it copies the input before the model runs, delays the copy to match and blends the two with
 * gliding gains. The spring unit passes three switches directly to its model and can load spring
 * responses ahead of a change. registerReverbUnits() ties each type number to a factory and its
 * parameter answers.
 */
#include "effects/rack/units/ReverbUnits.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/studio/SpringReverb.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTypeInverseReverb = 79;
constexpr int kTypePlateReverb = 106;
constexpr int kTypeSpringVerb = 107;

const char* const kPlateNames[EffPlateReverb::kNumParams] = {
    "Mix", "Time", "Size", "Diffusion", "Shape", "High Time", "Level", "Low Time",
    "Lo X-Over", "Hi X-Over", "Spin Time", "Filter Freq", "Dry Level", "Pre-Delay", "Regen",
};

// One row per unit parameter, in index order. The kind is 0 for a knob, 1 for a menu and 2 for a
// switch; modelIndex is the parameter's place in the model, which often differs from its row.
struct MappedParam
{
    const char* name;
    int kind;
    int modelIndex;
};

// The first of three switches in a row. Their rows carry -1 because setParameter() passes them to
// the model's stages and not to a numbered parameter.
constexpr int kSpringConvolution = 10;
const MappedParam kSpringParams[EffDizudodaSpringVerb::kNumParams] = {
    {"Mix", 0, 4},       {"Model", 1, 0},   {"Time", 0, 1},        {"Boingyness", 0, 2}, {"Bright", 0, 3},
    {"Tension", 0, 5},   {"Drive", 0, 6},   {"Level", 0, 7},       {"Dry", 0, 8},        {"PreDelay", 0, 9},
    {"Convolution", 2, -1}, {"Multitap", 2, -1}, {"Diffusion", 2, -1},
};
// springMenu() tests against a literal 4, so a change in the number of names must be made there
// too.
const char* const kSpringModels[] = {"Model A", "Model B", "Model C", "Model D"};

const MappedParam kInverseParams[EffReverbInverse::kNumParams] = {
    {"Mix", 0, 3},       {"Time", 0, 0},  {"Predelay", 0, 4}, {"Diffusion", 0, 1}, {"Low Cut", 0, 5},
    {"Hi Cut", 0, 2},    {"Spin", 0, 6},  {"Wander", 0, 7},   {"Output", 0, 8},
};

// The destination must hold 64 characters; longer names are cut, and the text is always
// terminated.
void copyName (char* text, const char* name) { std::snprintf (text, 64, "%s", name); }

// N comes from the table itself, so the range check follows its length; an index outside gives an
// empty name.
template <int N>
const char* tableName (const MappedParam (&table)[N], int index) { return index >= 0 && index < N ? table[index].name : ""; }

template <int N>
int tableMap (const MappedParam (&table)[N], int index)
{
    return index >= 0 && index < N ? table[index].modelIndex : DizudodaWrapper::kMapNone;
}

void setModel (TPublicEffect* model, int index, float value)
{
    if (model != nullptr) model->setParameter (index, value, 0);
}

int knobKind (int) { return 0; }
float middleDefault (int) { return 0.5f; }
bool noMenu (int, int, char*) { return false; }

int springKind (int k) { return k >= 0 && k < EffDizudodaSpringVerb::kNumParams ? kSpringParams[k].kind : 0; }
// The three switches start on and all the knobs in the middle. The constructor and the registry
// both use this function, which keeps them in step.
float springDefault (int k) { return k >= kSpringConvolution ? 1.0f : 0.5f; }
bool springMenu (int k, int j, char* text)
{
    if (k != 1 || j < 0 || j >= 4) return false;
    copyName (text, kSpringModels[j]);
    return true;
}
} // namespace

//==============================================================================
void EffPlateReverb::Ramp::retarget (float t)
{
    target = t;
    // Only the sign of the step changes, so a glide has the same speed in both directions, and
    // turning round midway starts from the current gain without a jump.
    step = current <= target ? std::fabs (step) : -std::fabs (step);
}

float EffPlateReverb::Ramp::next()
{
    if (current != target)
    {
        current += step;
        // Stops a step from passing the target. Without it the gain could miss the exact value and
        // swing around it, as the test above compares for equality. At 0.001 per sample, a glide
        // from 0 to 1 takes about 1000 samples.
        if ((step > 0.0f && current > target) || (step < 0.0f && current < target)) current = target;
    }
    return current;
}

EffPlateReverb::EffPlateReverb() : DizudodaWrapper (nullptr, kNumParams)
{
    addModel (0, kModelPlateReverb);
    setModel (models[0], 14, 0.0f); // predelay follows its own knob, not the tempo
    // Model parameters 14 to 16 are out of reach of the unit's knobs, which map to 0..13, so these
    // values stay as set here.
    setModel (models[0], 15, 2.0f);
    setModel (models[0], 16, 0.5f);
    setAllParameters (0.5f);
    // The first "Mix" after construction sets the gains at once instead of gliding.
    wetGain = dryGain = Ramp();
}

bool EffPlateReverb::getEffectName (char* text)
{
    copyName (text, "Plate Reverb");
    return true;
}

void EffPlateReverb::getParameterName (int index, char* text)
{
    copyName (text, index >= 0 && index < kNumParams ? kPlateNames[index] : "");
}

int EffPlateReverb::mapParameter (int unitIndex, int)
{
    // Every knob after "Mix" sits one place lower in the model, so "Pre-Delay" at 13 goes to 12.
    // "Mix" has no counterpart because this unit does the mixing.
    return unitIndex >= 1 && unitIndex < kNumParams ? unitIndex - 1 : kMapNone;
}

void EffPlateReverb::setParameter (int index, float value)
{
    DizudodaWrapper::setParameter (index, value);
    // Only "Mix" has work left to do here. NaN stops at this point so that it cannot become a gain
    // target.
    if (index != 0 || std::isnan (value)) return;
    // Uses the value as stored by the wrapper. A mix of 0.5 gives 0.75 for both gains; 0 gives dry
    // alone and 1 wet alone.
    const float m = getParameter (0);
    const float wet = 1.0f - (1.0f - m) * (1.0f - m);
    const float dry = 1.0f - m * m;
    // A negative gain marks the unset state, which real gains never reach as they stay within
    // 0..1.
    if (wetGain.current < 0.0f || dryGain.current < 0.0f)
    {
        wetGain.current = wetGain.target = wet;
        dryGain.current = dryGain.target = dry;
        return;
    }
    wetGain.retarget (wet);
    dryGain.retarget (dry);
}

void EffPlateReverb::process (float* const* in, float* const* out, int frames)
{
    // The dry buffer holds 128 samples, so longer blocks are processed in pieces: 300 frames run
    // as 128, 128 and 44. Both channels must be present, since each pointer is offset without a
    // test.
    for (int done = 0; done < frames; done += 128)
    {
        const int n = std::min (128, frames - done);
        float* const chunkIn[2] = {in[0] + done, in[1] + done};
        float* const chunkOut[2] = {out[0] + done, out[1] + done};
        processChunk (chunkIn, chunkOut, n);
    }
    // The loop does not run for an empty block, so the wrapper still gets the call.
    if (frames <= 0) DizudodaWrapper::process (in, out, frames);
}

void EffPlateReverb::processChunk (float* const* in, float* const* out, int frames)
{
    // Must come before the model runs, because the output may be the same memory as the input.
    for (int ch = 0; ch < 2; ++ch)
        std::copy (in[ch], in[ch] + frames, dryBuffer[ch]);
    DizudodaWrapper::process (in, out, frames);
    // The model's output comes late by its own delay; mixing in an undelayed copy would cause comb
    // filtering.
    alignDry (dryDelay, dryBuffer, frames);
    // Gains still unset (no "Mix" since construction) take the stored mix at once, rather than
    // mixing with -1.
    if (wetGain.current < 0.0f || dryGain.current < 0.0f) setParameter (0, getParameter (0));
    for (int i = 0; i < frames; ++i)
    {
        // Each gain advances once per frame, not once per channel, so left and right get the same
        // gain and the glide keeps its speed.
        const float w = wetGain.next();
        const float d = dryGain.next();
        out[0][i] = d * dryBuffer[0][i] + w * out[0][i];
        out[1][i] = d * dryBuffer[1][i] + w * out[1][i];
    }
}

void EffPlateReverb::reset()
{
    DizudodaWrapper::reset();
    // Drops the delayed dry samples, which would otherwise be heard after the reset. The gains
    // keep their values.
    dryDelay.clear();
    if (models[0] == nullptr) return;
    models[0]->reset();
    models[0]->setSampleRate (getSampleRate(), 2, 2);
}

void EffPlateReverb::setSampleRate (float rate)
{
    DizudodaWrapper::setSampleRate (rate);
    // Passes on the rate the wrapper holds after the call rather than the argument.
    if (models[0] != nullptr) models[0]->setSampleRate (getSampleRate(), 2, 2);
}

//==============================================================================
EffDizudodaSpringVerb::EffDizudodaSpringVerb() : DizudodaWrapper (nullptr, kNumParams)
{
    addModel (0, kModelSpringReverb);
    // The table maps only to model parameters 0..9, so 10 and 11 keep these values.
    setModel (models[0], 10, 0.5f);
    setModel (models[0], 11, 0.5f);
    for (int k = 0; k < kNumParams; ++k)
        DizudodaWrapper::setParameter (k, springDefault (k));
}

void EffDizudodaSpringVerb::setParameter (int index, float value)
{
    DizudodaWrapper::setParameter (index, value);
    // The other parameters are finished once the wrapper has them; only 10..12 go on to the
    // stages.
    if (index < kSpringConvolution || index >= kNumParams || models[0] == nullptr) return;
    auto* spring = dynamic_cast<SpringReverb2*> (models[0]->getModel());
    if (spring == nullptr) return;
    // All three switches are sent whichever one changed, each from its stored value.
    spring->setConvolutionOn (getParameter (kSpringConvolution) > 0.5f);
    spring->setMultitapOn (getParameter (kSpringConvolution + 1) > 0.5f);
    spring->setDiffusionOn (getParameter (kSpringConvolution + 2) > 0.5f);
}

void EffDizudodaSpringVerb::prepareParameter (int index, float value)
{
    // NaN is refused because std::clamp would let it through. Nothing is stored here: the later
    // setParameter() call makes the change.
    if (!parameterLoads (index) || std::isnan (value) || models[0] == nullptr) return;
    auto* spring = dynamic_cast<SpringReverb2*> (models[0]->getModel());
    if (spring == nullptr) return;
    // The value the model will hear: stored within 0..1, then quantised as the wrapper does.
    spring->prepareParameter (mapParameter (index, 0), quantizeParameter (index, std::clamp (value, 0.0f, 1.0f)));
}

bool EffDizudodaSpringVerb::getEffectName (char* text)
{
    copyName (text, "Spring Verb 2");
    return true;
}

void EffDizudodaSpringVerb::getParameterName (int index, char* text) { copyName (text, tableName (kSpringParams, index)); }

int EffDizudodaSpringVerb::getParameterKind (int index) { return springKind (index); }

void EffDizudodaSpringVerb::getMenuItemText (int index, int item, XjString& text)
{
    // Zeroed so that an index or item without a menu text gives an empty string, as springMenu()
    // then leaves the buffer alone.
    char buffer[64] = {};
    springMenu (index, item, buffer);
    text = buffer;
}

int EffDizudodaSpringVerb::mapParameter (int unitIndex, int) { return tableMap (kSpringParams, unitIndex); }

//==============================================================================
EffReverbInverse::EffReverbInverse() : DizudodaWrapper (nullptr, kNumParams)
{
    addModel (0, kModelInverseReverb);
    // Model parameters 9 and 12 lie beyond the table's 0..8, so no knob changes them.
    setModel (models[0], 9, 0.0f);
    setModel (models[0], 12, 0.0f);
    setAllParameters (0.5f);
}

bool EffReverbInverse::getEffectName (char* text)
{
    copyName (text, "Inverse Reverb");
    return true;
}

void EffReverbInverse::getParameterName (int index, char* text) { copyName (text, tableName (kInverseParams, index)); }

int EffReverbInverse::mapParameter (int unitIndex, int) { return tableMap (kInverseParams, unitIndex); }

//==============================================================================
void registerReverbUnits()
{
    // Shared by the plate and inverse units, which have knobs only. Its default of 0.5 must match
    // the value their constructors pass to setAllParameters().
    EffectTypeAnswers plain;
    plain.paramKind = knobKind;
    plain.paramDefault = middleDefault;
    plain.menuItemText = noMenu;
    registerEffectUnitClass (kTypePlateReverb, [] (int) -> EffModule* { return new EffPlateReverb(); }, plain);
    registerEffectUnitClass (kTypeInverseReverb, [] (int) -> EffModule* { return new EffReverbInverse(); }, plain);

    EffectTypeAnswers spring;
    spring.paramKind = springKind;
    spring.paramDefault = springDefault;
    spring.menuItemText = springMenu;
    registerEffectUnitClass (kTypeSpringVerb, [] (int) -> EffModule* { return new EffDizudodaSpringVerb(); }, spring);
}
