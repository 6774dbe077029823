/*
 * Runs the compressor model through the wrapper base, then applies Level and the rail clipper to
 * its output. Level is mapped to kMapPlainNumber because process reads it here as a fader gain
 * instead of handing it to the model.
 */
#include "effects/rack/units/EffStompComp.h"

#include "effects/studio/ModelFactory.h"
#include "dsp/FaderTaper.h"

#include <cstdio>

namespace
{
const char* const kNames[EffStompComp::kNumParams] = {"Input", "Sustain", "Release", "Level"};
const int kModelIndex[EffStompComp::kNumParams] = {3, 0, 1, DizudodaWrapper::kMapPlainNumber};
constexpr int kLevel = 3;
} // namespace

EffStompComp::EffStompComp() : DizudodaWrapper(nullptr, kNumParams)
{
    addModel(0, kModelStompComp);
    rail.configure(1, kRail, -kRail, 0.5f * kRail, -0.5f * kRail);
    // The unit starts at the registry's defaults, as a rack slot shows them.
    setAllParameters(0.5f);
}

void EffStompComp::process(float* const* in, float* const* out, int frames)
{
    DizudodaWrapper::process(in, out, frames);
    if (frames <= 0) return;
    if (frames > 128) frames = 128;
    // A mono call has no second output, so spare stands in and the ramp and clipper can treat both
    // cases alike.
    float* right = out[1] != nullptr ? out[1] : spare;
    levelRamp.applyGain(out[0], right, faderToGain(getParameter(kLevel)), frames);
    // Clipping comes after the gain, so a raised Level cannot push the output past kRail.
    rail.process(out[0], frames);
    rail.process(right, frames);
}

void EffStompComp::getParameterDisplay(int index, char* text, float value)
{
    if (index == kLevel)
        faderToDbText(getParameter(kLevel), text);
    else
        DizudodaWrapper::getParameterDisplay(index, text, value);
}

bool EffStompComp::getEffectName(char* text)
{
    std::snprintf(text, 64, "Stomp Comp");
    return true;
}

void EffStompComp::getParameterName(int index, char* text)
{
    std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kNames[index] : "");
}

int EffStompComp::mapParameter(int unitIndex, int)
{
    return unitIndex >= 0 && unitIndex < kNumParams ? kModelIndex[unitIndex] : kMapNone;
}
