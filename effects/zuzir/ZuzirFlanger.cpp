/*
 * Connects the flanger's controls to its kernel, writes their display texts and renders blocks.
 * Feedback, polarity, width, processing, tone, its position and level are handled by shared
 * wet-stage helpers, which are asked first; what they decline reaches the switches here. The pair
 * member lives across blocks because the kernel reads back what the previous call left in it.
 */
#include "effects/zuzir/ZuzirFlanger.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
using enum CZuzir_Flanger::Parameter;
const char* const kToneFxItems[] = {"Dry/Wet", "Wet", nullptr};

const ZuzirParam kParams[kCount] = {
    {"Mix", kZuzirKnob, 0.5f, "%"},
    {"Rate", kZuzirKnob, 0.5f, "Time"},
    {"Depth", kZuzirKnob, 0.5f, "%"},
    {"Sync", kZuzirSwitch, 0.5f, " "},
    {"Delay", kZuzirKnob, 0.5f, "ms"},
    {"Feedback", kZuzirKnob, 0.5f, "%"},
    {"Feed Polarity", kZuzirSwitch, 0.5f, ""},
    {"Level", kZuzirKnob, 0.5f, "dB"},
    {"Processing", kZuzirSwitch, 0.5f, ""},
    {"Tone", kZuzirKnob, 0.5f, " "},
    {"Tone FX", kZuzirMenu, 0.5f, " ", kToneFxItems},
    {"Width", kZuzirKnob, 0.5f, "%"},
};

// The values are matched by position, so they must keep the field order of WetStageControls.
const zuzir::WetStageControls kFlangerWetStages{kFeedback, kPolarity, kWidth, kProcessing, kTone, kToneFx, kLevel, 5};
} // namespace

const ZuzirDescription& CZuzir_Flanger::description()
{
    static const ZuzirDescription d{"Duroz-Ezarede", "Radud Irudivu", 7, kCount, kParams, 1};
    return d;
}

CZuzir_Flanger::CZuzir_Flanger() : ZuzirUnit(description()), kernel(44100)
{
    static const float basic[kCount] = {1.0f, 0.31818181f, 1.0f, 1.0f, 0.25f, 0.8f,
                                        0,    0.5f,        0,    0.5f, 0,     1.0f};
    loadBank(basic, "Basic Flanger", nullptr, 0);
}

void CZuzir_Flanger::applyParameter(int index, float x)
{
    // The range check protects stored. The value is stored before the helper runs, since the
    // helper is handed the whole array.
    if (index < 0 || index >= kCount) return;
    stored[index] = x;
    if (zuzir::applyWetStageControl(kFlangerWetStages, kernel, index, x, stored, levelGain)) return;
    switch (index)
    {
    case kMix:
        kernel.setParameter(0, x);
        break;
    case kRate:
        kernel.setParameter(2, x);
        break;
    case kDepth:
        kernel.setParameter(3, x);
        break;
    case kSync:
        kernel.setParameter(1, x);
        kernel.setParameter(2, stored[kRate]);
        break;
    case kDelay:
        kernel.setParameter(4, x);
        break;
    default:
        break;
    }
}

void CZuzir_Flanger::displayText(int index, char* text)
{
    const double v = stored[index];
    if (zuzir::wetStageText(kFlangerWetStages, index, v, levelGain, text)) return;
    switch (index)
    {
    case kRate:
        // The name comes from the same fromValue call with 22 that the kernel uses for its synced
        // speed, so text and sweep agree.
        if (kernel.getParameter(1) >= 0.5f)
            std::strcpy(text, ZuzirNoteValues::name(ZuzirNoteValues::fromValue(stored[index], 22.0f)));
        else
            zuzirFormat(text, "%.2fHz", kernel.getLfoHz());
        break;
    case kSync:
        std::strcpy(text, kernel.getParameter(1) >= 0.5f ? "On" : "Off");
        break;
    case kDelay:
        // The scale of 0.01 to 1 is a share of the 50 ms maximum, so this shows the longest delay
        // of the sweep: a Delay of 0.25 gives 0.071875, shown as 3.6.
        zuzirFormat(text, "%.1f", kernel.getDelayScale() * 50.0);
        break;
    default:
        zuzirFormat(text, "%.1f", v * 100.0);
        break;
    }
}

void CZuzir_Flanger::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // Converts beats per minute to beats per second, so 120 becomes 2. Without sync the kernel
    // runs on its own rate in hertz and needs no tempo.
    if (stored[kSync] > 0.5f) kernel.setTempo(tempo * 0.016666668f);
    zuzir::renderPaired(kernel, pair, levelGain, in, out, frames, channels, replacing);
}
