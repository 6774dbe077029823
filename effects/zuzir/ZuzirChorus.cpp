/*
 * Connects the panel of the chorus and echo unit to the CChorus kernel. Incoming values are kept
 * in the stored array, then go either to the shared wet-stage helper or to a numbered kernel
 * parameter. Delay is the value with dependencies: its meaning changes with the mode and, in BPM
 * mode, with the tempo, so it is sent again when the mode changes and the tempo is offered before
 * it. Rendering refreshes the tempo once per block and hands the samples to the shared paired
 * renderer.
 */
#include "effects/zuzir/ZuzirChorus.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
enum
{
    kMix,
    kDelay,
    kFeedback,
    kRate,
    kDepth,
    kMode,
    kPolarity,
    kSpacer,
    kProcessing,
    kTone,
    kToneFx,
    kWidth,
    kLevel,
    kSync,
    kCount
};

const char* const kModes[] = {"Chorus1", "Chorus2", "Echo", "BPM", nullptr};
const char* const kModeTexts[] = {"CHORUS1", "CHORUS2", "ECHO", "BPM"};
const char* const kToneFxItems[] = {"Dry/Wet", "Wet", nullptr};

const ZuzirParam kParams[kCount] = {
    {"Mix", kZuzirKnob, 0.5f, "%"},
    {"Delay", kZuzirKnob, 0.5f, "ms"},
    {"Feedback", kZuzirKnob, 0.5f, "%"},
    {"Rate", kZuzirKnob, 0.5f, "Time"},
    {"Depth", kZuzirKnob, 0.5f, "%"},
    {"Chorus/Echo", kZuzirMenu, 0.5f, " ", kModes},
    {"Feed Polarity", kZuzirSwitch, 0.5f, ""},
    {" ", kZuzirSpacer, 0.0f, nullptr},
    {"Processing", kZuzirSwitch, 0.5f, ""},
    {"Tone", kZuzirKnob, 0.5f, " "},
    {"Tone FX", kZuzirMenu, 0.5f, " ", kToneFxItems},
    {"Width", kZuzirKnob, 0.5f, "%"},
    {"Level", kZuzirKnob, 0.5f, "dB"},
    {" ", kZuzirSpacer, 0.0f, " "},
};

const zuzir::WetStageControls kChorusWetStages{kFeedback, kPolarity, kWidth, kProcessing, kTone, kToneFx, kLevel, 6};
} // namespace

const ZuzirDescription& CZuzir_Chorus::description()
{
    static const ZuzirDescription d{"Chorus Echo", nullptr, 7, kCount, kParams, 1};
    return d;
}

CZuzir_Chorus::CZuzir_Chorus() : ZuzirUnit(description()), kernel(44100)
{
    static const float basic[kCount] = {0.5f, 0.375f, 0,    0.36363637f, 0.5f, 0,    0,
                                        0,    0,      0.5f, 0,           1.0f, 0.5f, 0};
    loadBank(basic, "Basic Chorus", nullptr, 0);
}

bool CZuzir_Chorus::inBpmMode() const
{
    // The exact comparison works because applyParameter stores item 3 as 3 * 0.33333334f, which
    // rounds to exactly 1.0f.
    return stored[kMode] == 1.0f;
}

void CZuzir_Chorus::passTempo()
{
    if (inBpmMode()) kernel.setTempo(tempo * 0.016666668f);
}

void CZuzir_Chorus::getParameterLabel(int index, char* text)
{
    // Returns without writing, so the text buffer keeps what the caller had in it.
    if (index == kDelay && kernel.getMode() == 3) return;
    ZuzirUnit::getParameterLabel(index, text);
}

int CZuzir_Chorus::getTailKind() const
{
    return stored[kFeedback] <= 0.8f ? 1 : 2;
}

void CZuzir_Chorus::sampleRateChanged(int rate)
{
    kernel.setSampleRate(float(rate));
    kernel.setParameter(5, stored[kDelay]);
}

void CZuzir_Chorus::applyParameter(int index, float x)
{
    if (index < 0 || index >= kCount || index == kSpacer || index == kSync) return;
    stored[index] = x;
    // The helper returns true when it has handled the index, so the switch below sees only the
    // controls that are not wet stages.
    if (zuzir::applyWetStageControl(kChorusWetStages, kernel, index, x, stored, levelGain)) return;
    switch (index)
    {
    case kMix:
        kernel.setParameter(0, x);
        // Any audible wet share raises the flag that getTailFlag exposes; a mix of 0 leaves it as
        // it is.
        if (x > 0.0f) tailFlag = 1;
        break;
    case kDelay:
        passTempo();
        kernel.setParameter(5, x);
        break;
    case kRate:
        kernel.setParameter(2, x);
        break;
    case kDepth:
        kernel.setParameter(3, x);
        break;
    case kMode:
        // Items past "BPM" are read as "BPM".
        stored[index] = float(std::min(paramToInt(x), 3)) * 0.33333334f;
        passTempo();
        kernel.setParameter(4, stored[index]);
        // Setting the mode does not recompute the delay range in the kernel, so the unchanged
        // delay has to follow it.
        kernel.setParameter(5, stored[kDelay]);
        break;
    default:
        break;
    }
}

void CZuzir_Chorus::displayText(int index, char* text)
{
    const double v = stored[index];
    if (zuzir::wetStageText(kChorusWetStages, index, v, levelGain, text)) return;
    switch (index)
    {
    case kDelay:
        // Must pick the same division as the kernel's setDelay: a delay of 0.375 gives int(5.25) =
        // 5 and so entry 13. In the other modes the kernel supplies milliseconds, about 38.1 for
        // the same knob position in Chorus1.
        if (kernel.getMode() == 3)
            std::strcpy(text, ZuzirNoteValues::name(8 + std::clamp(int(14.0f * stored[index]), 0, 14)));
        else
            zuzirFormat(text, "%.2f", kernel.getParameter(5));
        break;
    case kRate:
        zuzirFormat(text, "%.2fHz", kernel.getParameter(2));
        break;
    case kMode:
        std::strcpy(text, kModeTexts[std::clamp(int(3.0 * v), 0, 3)]);
        break;
    default:
        zuzirFormat(text, "%.1f", v * 100.0);
        break;
    }
}

void CZuzir_Chorus::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // Picks up host tempo changes between blocks; the kernel ignores a tempo that has not moved.
    passTempo();
    zuzir::renderPaired(kernel, pair, levelGain, in, out, frames, channels, replacing);
}
