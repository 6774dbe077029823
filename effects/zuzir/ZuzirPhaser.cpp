/*
 * Connects thirteen front-panel parameters to the phaser kernel. applyParameter forwards most
 * values through an index table and handles menus, the output level and the settings that depend
 * on each other itself. displayText takes some readings from the kernel, so that they show derived
 * values, and others from the raw knob. render refreshes the tempo when synced, then runs the
 * kernel on each sample and applies the output level.
 */
#include "effects/zuzir/ZuzirPhaser.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirToneShared.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
// These indices also order kParams, kBasic and kKernelKind, so all four must change together. The
// kernel has its own numbering under the same names, reached as CPhaser::kMix and so on.
enum
{
    kMix,
    kRate,
    kDepth,
    kSync,
    kStage,
    kManual,
    kFeedback,
    kPolarity,
    kProcessing,
    kTone,
    kToneFx,
    kWidth,
    kLevel
};

const char* const kStageItems[] = {"4", "6", "8", "12", nullptr};
const char* const kToneFxItems[] = {"Dry/Wet", "Wet", nullptr};
const ZuzirParam kParams[] = {
    {"Mix", kZuzirKnob, 0.5f, "%"},           {"Rate", kZuzirKnob, 0.5f, "Time"},
    {"Depth", kZuzirKnob, 0.5f, "%"},         {"Sync", kZuzirSwitch, 0.5f, " "},
    {"Stage", kZuzirMenu, 0.5f, "", kStageItems}, {"Manual", kZuzirKnob, 0.5f, "%"},
    {"Feedback", kZuzirKnob, 0.5f, "%"},      {"Feed Polarity", kZuzirSwitch, 0.5f, ""},
    {"Processing", kZuzirSwitch, 0.5f, ""},   {"Tone", kZuzirKnob, 0.5f, " "},
    {"Tone FX", kZuzirMenu, 0.5f, " ", kToneFxItems}, {"Width", kZuzirKnob, 0.5f, "%"},
    {"Level", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kDescription {"Retro-Phaser", "Dirty Phaser", 7, 13, kParams, 1};

// Sync is on in this program, and its rate of 0.36363637 is 8/22, matching the scale of 22 passed
// to ZuzirNoteValues::fromValue.
const float kBasic[13] = {0.5f, 0.36363637f, 1, 1, 0.5f, 0.5f, 0.8f, 0, 0, 0.5f, 0, 1, 0.5f};

/** The kernel kind each parameter drives; -1 where the unit does the work. */
constexpr int kKernelKind[13] = {CPhaser::kMix,       CPhaser::kRate,     CPhaser::kDepth, CPhaser::kSync, -1,
                                 CPhaser::kManual,    CPhaser::kFeedback, CPhaser::kPolarity,
                                 CPhaser::kProcessing, CPhaser::kTone,    -1,              CPhaser::kWidth, -1};
} // namespace

const ZuzirDescription& CZuzir_Phaser::description()
{
    return kDescription;
}

CZuzir_Phaser::CZuzir_Phaser() : ZuzirUnit (kDescription)
{
    loadBank (kBasic, "Basic Phaser", nullptr, 0);
}

void CZuzir_Phaser::applyParameter (int index, float x)
{
    // The value goes to the kernel before the switch, because the Sync and Polarity cases rely on
    // the new flag already being set there.
    if (kKernelKind[index] >= 0) phaser.setParameter (kKernelKind[index], x);
    switch (index)
    {
        // The kernel reads Rate as a frequency or a note value according to the sync flag at the
        // time it is set, so Rate is sent again after the flag changes.
        case kSync: phaser.setParameter (CPhaser::kRate, values[kRate]); break;
        // The sign is applied when Feedback is stored; without sending it again, a polarity change
        // would wait for the next move of the Feedback knob.
        case kPolarity: phaser.setParameter (CPhaser::kFeedback, values[kFeedback]); break;
        // Menu items 0 to 3 become thirds, which the kernel multiplies by 3 again: item 2 gives
        // 0.6666667 and selects 8 stages.
        case kStage: phaser.setParameter (CPhaser::kStages, float (paramToInt (x)) * 0.33333334f); break;
        case kToneFx:
            toneFxItem = float (paramToInt (x));
            phaser.setParameter (CPhaser::kToneFx, toneFxItem);
            break;
        case kLevel: outputGain = zuzirOutputGain (x); break;
        default: break;
    }
}

void CZuzir_Phaser::displayText (int index, char* text)
{
    const float v = values[index];
    const bool synced = phaser.getParameter (CPhaser::kSync) >= 0.5f;
    switch (index)
    {
        case kRate:
            // Synced, the text is a note name; free, it is the kernel's rate in Hz.
            if (synced)
                std::strcpy (text, ZuzirNoteValues::name (ZuzirNoteValues::fromValue (v, 22.0f)));
            else
                zuzirFormat (text, "%.2fHz", phaser.getParameter (CPhaser::kRate));
            break;
        case kSync: std::strcpy (text, synced ? "On" : "Off"); break;
        case kStage:
            std::strcpy (text, kStageItems[std::clamp (int (3.0f * phaser.getParameter (CPhaser::kStages)), 0, 3)]);
            break;
        case kManual: zuzirFormatTenths (100.0f * phaser.getParameter (CPhaser::kManual), text); break;
        case kPolarity: std::strcpy (text, v >= 0.5f ? "Inverted" : "Normal"); break;
        case kProcessing: std::strcpy (text, v >= 0.5f ? "DIRTY" : "CLEAN"); break;
        case kTone:
            if (v == 0.0f)
                std::strcpy (text, "Dark");
            else if (v == 1.0f)
                std::strcpy (text, "Bright");
            else
                zuzirFormatTenths (100.0f * v, text);
            break;
        case kToneFx: std::strcpy (text, toneFxItem >= 0.5f ? "WET" : "DRY/WET"); break;
        case kLevel: zuzirFormatTenths (outputGain, text); break;
        // Feedback lands here and shows the knob, not the signed kernel value: 0.8 with inverted
        // polarity reads as 80 while the kernel holds -0.792.
        default: zuzirFormatTenths (100.0f * v, text); break;
    }
}

void CZuzir_Phaser::render (float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // Beats per minute become beats per second, so 120 gives 2. This happens once per block, so a
    // tempo change takes effect at the next block.
    if (values[kSync] >= 0.5f) phaser.setTempo (tempo * 0.016666668f);
    forEachSample (in, out, frames, channels, replacing,
                   [this] (int c, float x) { return phaser.process (c, x) * outputGain; });
}
