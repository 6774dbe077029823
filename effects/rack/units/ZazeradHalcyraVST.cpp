/*
 * Wraps a ZazeradEffect kernel as a rack unit. Each setting is kept in program, the unit's own
 * copy, and passed on under the kernel's index from kToKernel; audio and value texts come straight
 * from the kernel. The copy matters at the first reset, which has to send all settings again after
 * preparing the kernel.
 */
#include "effects/rack/units/ZazeradHalcyraVST.h"

#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/ModulationUnits.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const kNames[ZazeradHalcyraVST::kStoredCount] = {"Mix",      "PreGain",  "PreType",
                                                              "PreFilter", "Shaper",   "PostGain",
                                                              "PostType", "PostFilter", "Quality"};
const char* const kLabels[ZazeradHalcyraVST::kStoredCount] = {"% wet", "dB", "", "Hz", "", "dB", "", "Hz", ""};
// Listed in the order of kNames and kLabels, since one index reads all three tables.
constexpr int kToKernel[ZazeradHalcyraVST::kStoredCount] = {
    ZazeradEffect::kMix,      ZazeradEffect::kPreGain,  ZazeradEffect::kPreType,
    ZazeradEffect::kPreFilter, ZazeradEffect::kShaper,  ZazeradEffect::kPostGain,
    ZazeradEffect::kPostType, ZazeradEffect::kPostFilter, ZazeradEffect::kQuality};
constexpr int kShaperParam = 4;
} // namespace

ZazeradHalcyraVST::ZazeradHalcyraVST() : EffModule(nullptr, 1, kParamCount)
{
    // The kernel gets the rate held by the base class before it receives any setting.
    kernel.setSampleRate(sampleRate);
    for (int k = 0; k < kParamCount; ++k)
        setParameter(k, defaultParameterValueHalf());
}

int ZazeradHalcyraVST::kernelSetting(int i)
{
    // -1 tells the caller that the index has no kernel setting.
    return i >= 0 && i < kStoredCount ? kToKernel[i] : -1;
}

void ZazeradHalcyraVST::setParameter(int index, float value)
{
    if (index < 0 || index >= kStoredCount || std::isnan(value)) return;
    const float x = clampUnit(value);
    // Stores the clamped value itself, so the shaper reads back as it was set and not as the
    // rounded choice sent to the kernel: choice 7 goes out as about 0.333.
    program[index] = x;
    EffModule::setParameter(index, x);
    // The curve reaches the kernel as choice / 21, which it turns back into the curve number.
    kernel.setParameter(kToKernel[index], index == kShaperParam ? float(paramToInt(x)) * 0.04761905f : x);
}

float ZazeradHalcyraVST::getParameter(int index) const
{
    return index >= 0 && index < kStoredCount ? program[index] : 0.0f;
}

void ZazeradHalcyraVST::process(float* const* in, float* const* out, int frames)
{
    processAsStereo(in, out, frames,
                    [this](float* const* i, float* const* o, int n) { kernel.processReplacing(i, o, n); });
}

void ZazeradHalcyraVST::setSampleRate(float hz)
{
    EffModule::setSampleRate(hz);
    kernel.setSampleRate(hz);
}

void ZazeradHalcyraVST::reset()
{
    // Runs on every reset, while the settings are sent again only after the first one.
    kernel.prepare();
    if (kernelPrepared) return;
    // The kernel's first preparation zeroes its settings: give it back the values the unit holds,
    // so that values set before the first reset (as a restore may do) are heard, not lost.
    kernelPrepared = true;
    // Going through setParameter repeats the index mapping and the shaper conversion; the stored
    // values are already clamped, so they do not change.
    for (int k = 0; k < kStoredCount; ++k)
        setParameter(k, program[k]);
}

void ZazeradHalcyraVST::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    // The text describes the value the kernel holds, not the one passed in; an index out of range
    // leaves it empty.
    if (index >= 0 && index < kStoredCount) kernel.getParameterDisplay(kToKernel[index], text);
}

void ZazeradHalcyraVST::getParameterLabel(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < kStoredCount ? kLabels[index] : "");
}

bool ZazeradHalcyraVST::getEffectName(char* text)
{
    std::snprintf(text, 64, "Zudor Uravaduriz");
    return true;
}

void ZazeradHalcyraVST::getParameterName(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < kStoredCount ? kNames[index] : "");
}

int ZazeradHalcyraVST::paramKind(int k)
{
    // Kind 1 marks the shaper as a menu, whose entries menuItemText supplies.
    return k == kShaperParam ? 1 : 0;
}

bool ZazeradHalcyraVST::menuItemText(int k, int j, char* text)
{
    // On false the text buffer is left untouched, so callers must check the result before reading
    // it.
    if (k != kShaperParam || j < 0 || j >= kShaperCurveCount) return false;
    std::snprintf(text, 64, "%s", getShaperName(j));
    return true;
}
