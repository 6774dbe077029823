/*
 * Holds the settings of a dual resonant filter as values in 0..1 and passes them on as they
 * change, while two LFOs move the cutoff and the width. setParameter() clamps and stores a value,
 * then updates the filter or sets up the LFO it belongs to; a tempo change sets up both LFOs
 * again. process() works out one cutoff and one width for the whole block, gives them to the
 * filter, copies the input to the output and filters it there. The static functions at the end
 * answer questions about the parameters without needing a unit.
 */
#include "effects/rack/units/PowerFilter.h"

#include "effects/rack/EffectValueTexts.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Index 6 is a blank slot: setParameter() ignores it and getParameter() reads it as 0, but it
// keeps its place so that the LFO settings stay at 7..12.
const char* const kParamNames[PowerFilter::kNumParams] = {
    "Cutoff", "Res", "Width", "Type", "Drive", "Level", " ", "Cutoff Rate", "Cutoff Depth", "Cutoff Sync",
    "Width Rate", "Width Depth", "Width Sync"};
// Both the constructor and paramDefault() read this table, so a new unit and the registry agree;
// it overrides the initial values given in the class.
const float kDefaults[PowerFilter::kNumParams] = {1.0f, 0.27f, 0.5f, 0.0f, 0.18f, 0.505f, 0.0f,
                                                  0.34f, 0.0f, 1.0f, 0.43f, 0.0f, 1.0f};
// The order is fixed: an item's index plus kFirstModalType is the filter's type number, so "HP 24"
// at index 2 selects type 7.
const char* const kTypeNames[PowerFilter::kNumTypes] = {"LP 24", "BP 24", "HP 24", "LP/LP", "BP/BP",
                                                        "HP/HP", "LP/BP", "LP/HP", "BP/HP"};
/** The modal filter's type number of menu item 0. */
constexpr int kFirstModalType = 5;
/** The largest block the filter's buffers take. */
constexpr int kFilterFrames = 4096;
/** An LFO depth at or below this leaves its target alone. */
constexpr float kDepthOff = 0.01f;
} // namespace

PowerFilter::PowerFilter() : EffModule(nullptr, 1, kNumParams)
{
    filter.setSampleRateAndReset(sampleRate);
    // The unit starts at the registry's defaults, as a rack slot shows them.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, kDefaults[i]);
}

void PowerFilter::setupCutoffLfo()
{
    // Half the depth goes in twice: a depth of 0.6 gives 0.3 and 0.3, in keeping with an LFO that
    // only raises the cutoff.
    cutoffLfo.setup(cutoffDepth * 0.5f, cutoffDepth * 0.5f, rateInHz(cutoffRate, cutoffSync >= 1, tempo));
}

void PowerFilter::setupWidthLfo()
{
    // The first argument is a fixed 0.5 rather than the width knob, because process() uses this
    // LFO's output in place of the knob.
    widthLfo.setup(0.5f, widthDepth * 0.5f, rateInHz(widthRate, widthSync >= 1, tempo));
}

void PowerFilter::setParameter(int index, float value)
{
    // NaN has to be refused here, since both comparisons of the clamp below are false for it and
    // it would be stored.
    if (std::isnan(value) || index < 0 || index >= kNumParams) return;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    switch (index)
    {
    case 0:
        cutoff = value;
        filter.setCutoffAndResonance(cutoff, resonance);
        break;
    case 1:
        resonance = value;
        filter.setCutoffAndResonance(cutoff, resonance);
        break;
    case 2:
        width = value;
        filter.setSpread(width);
        break;
    case 3:
    {
        // A choice past the menu leaves the configuration as it was.
        const int n = paramToInt(value);
        if (n < 0 || n >= kNumTypes) return;
        // Stored with the offset already added, so item 0 becomes 5; getParameter() takes it off
        // again.
        filterType = n + kFirstModalType;
        filter.setType(filterType, kFilterFrames);
        break;
    }
    case 4:
        drive = value;
        filter.setDrive(drive);
        break;
    case 5:
        level = value;
        filter.setOutputGain(level);
        break;
    case 7:
    case 8:
    case 9:
        if (index == 7) cutoffRate = value;
        if (index == 8) cutoffDepth = value;
        // The cast truncates, so only a value of exactly 1 turns sync on; 0.99 gives 0.
        if (index == 9) cutoffSync = int(value);
        setupCutoffLfo();
        break;
    case 10:
    case 11:
    case 12:
        if (index == 10) widthRate = value;
        if (index == 11) widthDepth = value;
        if (index == 12) widthSync = int(value);
        setupWidthLfo();
        break;
    default:
        break;
    }
}

float PowerFilter::getParameter(int index) const
{
    switch (index)
    {
    case 0: return cutoff;
    case 1: return resonance;
    case 2: return width;
    // The test covers the initial filterType of 0, which would otherwise give a negative item.
    case 3: return intToParam(filterType >= kFirstModalType ? filterType - kFirstModalType : 0);
    case 4: return drive;
    case 5: return level;
    case 7: return cutoffRate;
    case 8: return cutoffDepth;
    case 9: return float(cutoffSync);
    case 10: return widthRate;
    case 11: return widthDepth;
    case 12: return float(widthSync);
    default: return 0.0f;
    }
}

void PowerFilter::getParameterDisplay(int index, char* text, float)
{
    // Shows the stored settings and ignores the value passed; the cutoff is the knob's, without
    // the LFO's movement.
    if (index == 0)
        formatValue3(filter.cutoffToHz(cutoff), text);
    else if (index == 7)
        formatRate(cutoffRate, cutoffSync >= 1, text);
    else if (index == 10)
        formatRate(widthRate, widthSync >= 1, text);
    else
        formatValue3(getParameter(index), text);
}

bool PowerFilter::getEffectName(char* text)
{
    std::snprintf(text, 64, "Power Filter");
    return true;
}

void PowerFilter::getParameterName(int index, char* text)
{
    std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kParamNames[index] : " ");
}

void PowerFilter::setSampleRate(float hz)
{
    // The negated comparison also catches NaN, and isfinite() catches infinity; a refused rate
    // leaves the old one in force everywhere.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    filter.setSampleRate(hz);
    cutoffLfo.setSampleRate(hz);
    widthLfo.setSampleRate(hz);
}

void PowerFilter::setTempo(float bpm)
{
    // The base class goes first because both setups read the tempo member.
    EffModule::setTempo(bpm);
    setupCutoffLfo();
    setupWidthLfo();
}

void PowerFilter::reset()
{
    // Only the filter is reset; the LFOs are not restarted.
    filter.setSampleRateAndReset(sampleRate);
}

void PowerFilter::process(float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    // The spare channel holds 128 samples, so one call handles no more than that and a caller with
    // longer blocks must split them.
    if (frames > 128) frames = 128;
    float c = cutoff;
    // The LFO moves the cutoff through the room left above the knob: at 0.4 an LFO value of 0.5
    // adds 0.5 * 0.6, giving 0.7, and an LFO value of 1 just reaches 1.
    if (cutoffDepth > kDepthOff) c += cutoffLfo.tick(frames) * (1.0f - c);
    const float w = widthDepth > kDepthOff ? widthLfo.tick(frames) : width;
    // Sent on every block, even with both depths off, so that the knob's value returns once an LFO
    // is turned down.
    filter.setSpread(w);
    filter.setCutoffAndResonance(c, resonance);

    // The filter works in place: bring the input to the output first when they differ.
    float* left = out[0];
    // Unless both right pointers exist, the second channel is a copy of the left input in spare,
    // and its filtered result is not passed on.
    float* right = in[1] != nullptr && out[1] != nullptr ? out[1] : spare;
    // memmove rather than memcpy, because the caller's input and output may overlap.
    if (left != in[0]) std::memmove(left, in[0], sizeof(float) * size_t(frames));
    if (right == spare)
        std::memcpy(spare, in[0], sizeof(float) * size_t(frames));
    else if (right != in[1])
        std::memmove(right, in[1], sizeof(float) * size_t(frames));
    filter.process(left, right, frames);
}

int PowerFilter::paramKind(int k)
{
    if (k == 3) return 1;
    if (k == 9 || k == 12) return 2;
    if (k == 6) return 3;
    return 0;
}

float PowerFilter::paramDefault(int k)
{
    return k >= 0 && k < kNumParams ? kDefaults[k] : 0.0f;
}

bool PowerFilter::menuItemText(int k, int j, char* text)
{
    if (k != 3 || j < 0 || j >= kNumTypes) return false;
    std::snprintf(text, 64, "%s", kTypeNames[j]);
    return true;
}
