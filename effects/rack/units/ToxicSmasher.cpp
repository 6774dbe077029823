/*
 * Runs each block through a waveshaper core per channel and one shared filter, in the order the
 * position menu selects, then crossfades the result with a copy of the input. setParameter keeps
 * the stored knobs, the core values and the filter settings in step. The processing methods read
 * that state at each block, so a change takes effect at the next one. The static answers give the
 * registry the same defaults that the constructor applies.
 */
#include "effects/rack/units/ToxicSmasher.h"

#include "engine/modulation/FilterTypeInfo.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kParamNames[ToxicSmasher::kNumParams] = {
    "Mix", "Crush", "Reduce", " ", "Depth", "Gain", " ", " ", "Force", "Reducer Animation", " ", "Cutoff",
    "Resonance", " "};
const char* const kShaperItems[] = {"Off", "1", "2", "3", "4"};
const char* const kFilterItems[] = {"Off", "LP", "BP", "HP"};
const char* const kPositionItems[] = {"Pre", "Post"};
/** Filter type ids of the "LP", "BP" and "HP" items (item 0 switches the filter off). */
const int kFilterTypeIds[4] = {0, 26, 29, 27};

// These are positions in kParamNames; several of them have a blank name there, so the two must be
// kept in the same order.
constexpr int kMix = 0, kShaper = 3, kGain = 5, kFilterType = 10, kCutoff = 11, kPosition = 13;

float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

bool item(const char* const* items, int count, int j, char* text)
{
    if (j < 0 || j >= count) return false;
    std::snprintf(text, 64, "%s", items[j]);
    return true;
}
} // namespace

ToxicSmasher::ToxicSmasher() : EffModule(nullptr, 1, kNumParams)
{
    // The unit starts at the registry's defaults, and the cores follow the stored knobs from the
    // start, so that a restored unit sounds as the saved one did.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, paramDefault(i));
}

// Choices 1 to 4 give type and kind 2/6, 1/5, 2/4 and 1/3: for m = 3, 15 mod 6 is 3, plus 1 makes
// 4. Zero or less gives 0/0, the "Off" item.
void ToxicSmasher::shaperFor(int m, int& type, int& kind)
{
    if (m <= 0)
    {
        type = kind = 0;
        return;
    }
    type = m % 2 == 1 ? 2 : 1;
    kind = (5 * m) % 6 + 1;
}

void ToxicSmasher::setParameter(int index, float value)
{
    if (std::isnan(value) || index < 0 || index >= kNumParams) return;
    EffModule::setParameter(index, value);
    // Continues with the value the base class stored rather than the argument.
    value = values[index];
    settings.changed = settings.activationFlags[0] = 1;
    switch (index)
    {
    case 1: crush = value; break;
    case 2: reduce = value; break;
    case kShaper: shaperMode = paramToInt(value); break;
    case 4: depth = value; break;
    case kGain: gain = value; break;
    case 8: force = value; break;
    case 9: animation = value; break;
    case kFilterType:
    {
        const int n = paramToInt(value);
        settings.filter1On = n != 0;
        // A choice past the menu switches the filter on and keeps its type.
        if (n >= 0 && n < 4) settings.filter1Type = kFilterTypeIds[n];
        break;
    }
    case kCutoff: settings.cutoff = value; break;
    case 12: settings.resonance = value; break;
    // Mix and position have no case because processBuffers reads them from the stored parameters.
    default: break;
    }
}

void ToxicSmasher::getParameterDisplay(int index, char* text, float)
{
    // The text always shows the stored value; the value passed in is ignored.
    const float stored = getParameter(index);
    if (index == kGain)
        faderToDbText(0.75f * stored, text);
    else if (index == kCutoff)
    {
        formatDecimal(double(filterKnobToHz(stored)) * 0.001, text, 3);
        std::strcat(text, " kHz");
    }
    else
        std::snprintf(text, 32, "%.2f", double(stored));
}

bool ToxicSmasher::getEffectName(char* text)
{
    std::snprintf(text, 64, "Toxic Smasher");
    return true;
}

void ToxicSmasher::getParameterName(int index, char* text)
{
    std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kParamNames[index] : "");
}

void ToxicSmasher::setSampleRate(float hz)
{
    // The negated comparison also rejects NaN, so the filter and cores keep their last valid rate.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    filter.setSampleRate(hz);
    for (WaveShaperCore& core : cores)
        core.setSampleRate(hz);
}

void ToxicSmasher::runCores(XjAudioBuffer& block)
{
    int type = 0, kind = 0;
    shaperFor(shaperMode, type, kind);
    const int frames = int(block.frameCount);
    // There are two cores, so a block may have at most two channels. shaperMix stays at 1 here;
    // the "Mix" knob acts later, on the whole block.
    for (int c = 0; c < block.channelCount; ++c)
        cores[c].process(block.channels[c], frames, type, kind, gain, depth, shaperMix, crush, reduce, animation,
                         force);
}

void ToxicSmasher::runFilter(XjAudioBuffer& block)
{
    if (!settings.filter1On) return;
    filter.setParameters(settings, 0);
    filter.process(block);
}

void ToxicSmasher::processBuffers(XjAudioBuffer& block)
{
    if (block.frameCount == 0) return;
    // Both stages work in place, so the input has to be copied before either runs.
    dry.copyFrom(block);
    if (paramToInt(getParameter(kPosition)) != 0)
    {
        runCores(block);
        runFilter(block);
    }
    else
    {
        runFilter(block);
        runCores(block);
    }
    block.crossfadeFrom(dry, clamp01(getParameter(kMix)));
}

int ToxicSmasher::paramKind(int k)
{
    // Of the parameters with a blank name, 3, 10 and 13 are menus, while 6 and 7 have no control.
    if (k == kShaper || k == kFilterType || k == kPosition) return 1;
    if (k == 6 || k == 7) return 3;
    return 0;
}

float ToxicSmasher::paramDefault(int k)
{
    // The constructor reads these values too, so changing one also changes how a new unit sounds.
    return k == kGain ? 1.0f : 0.5f;
}

bool ToxicSmasher::menuItemText(int k, int j, char* text)
{
    if (k == kShaper) return item(kShaperItems, 5, j, text);
    if (k == kFilterType) return item(kFilterItems, 4, j, text);
    if (k == kPosition) return item(kPositionItems, 2, j, text);
    return false;
}
