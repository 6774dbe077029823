/*
 * Turns the unit's thirteen front-panel values into settings of the CAutoWah kernel, formats them
 * as text and runs audio through the kernel. A parameter change arrives in applyParameter, which
 * forwards it by way of kKernelKind or handles it in the unit. Display text is taken partly from
 * the raw values and partly from what the kernel derived from them, so it is right only after the
 * value has been applied. The output gain is kept in the unit and multiplied in after the kernel.
 */
#include "effects/zuzir/ZuzirAutoWah.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirToneShared.h"
#include "foundation/ChoiceValues.h"

#include <cstring>

namespace
{
enum
{
    kRate,
    kDepth,
    kSync,
    kCutoff,
    kQ,
    kMode,
    kSpacer,
    kThreshold,
    kAttack,
    kRelease,
    kDirection,
    kSource,
    kLevel
};

const char* const kSourceItems[] = {"LFO", "AUTO", nullptr};
const ZuzirParam kParams[] = {
    {"Rate", kZuzirKnob, 0.46f, ""},          {"LFO Depth", kZuzirKnob, 0.94f, "%"},
    {"Sync", kZuzirSwitch, 1.0f, " "},        {"Cutoff", kZuzirKnob, 0.235f, "%"},
    {"Q", kZuzirKnob, 0.5f, "%"},             {"Mode", kZuzirSwitch, 0.0f, " "},
    {" ", kZuzirSpacer, 0.0f, nullptr},   {"Env Thre", kZuzirKnob, 0.248f, "dB"},
    {"Env Attack", kZuzirKnob, 0.241f, "ms"}, {"Env Release", kZuzirKnob, 0.08f, "ms"},
    {"Direction", kZuzirSwitch, 0.0f, " "},   {"Source", kZuzirMenu, 0.0f, " ", kSourceItems},
    {"Level", kZuzirKnob, 0.4f, "dB"},
};
const ZuzirDescription kDescription {"Wah-Wah", nullptr, 7, 13, kParams, 0};

// Values are in the order of the enum above, spacer included. Traced through the kernel, the
// attack 0.22645541 becomes 600 ms, the release 0.34444749 becomes 200 ms and the threshold
// 0.77777779 reads -70.
const float kCry[13] = {0.45454547f, 1, 1, 0.5f, 0.5f, 0, 0, 0.77777779f, 0.22645541f, 0.34444749f, 0, 0, 0.5f};

/** The kernel kind each parameter drives; -1 where the unit does the work. */
constexpr int kKernelKind[13] = {CAutoWah::kRate,      CAutoWah::kDepth,   CAutoWah::kSync,      CAutoWah::kCutoff,
                                 CAutoWah::kQ,         CAutoWah::kMode,    -1,                   CAutoWah::kThreshold,
                                 CAutoWah::kAttack,    CAutoWah::kRelease, CAutoWah::kDirection, -1,
                                 -1};
} // namespace

const ZuzirDescription& CZuzir_AutoWah::description()
{
    return kDescription;
}

CZuzir_AutoWah::CZuzir_AutoWah() : ZuzirUnit (kDescription)
{
    const FactoryProgram factory[] = {{1, "Ruv Izid Cry!!", kCry}};
    loadBank (kCry, "Ruv Izid Cry!", factory, 1);
}

void CZuzir_AutoWah::applyParameter (int index, float x)
{
    if (kKernelKind[index] >= 0) wah.setParameter (kKernelKind[index], x);
    // The kernel interprets the rate according to its sync flag at the moment the rate is set, and
    // setting the flag alone does not update the LFO. The stored rate is therefore sent again,
    // after the flag.
    if (index == kSync) wah.setParameter (CAutoWah::kRate, values[kRate]);
    if (index == kSource)
    {
        // The menu item number, 0 for LFO or 1 for AUTO, also serves as the kernel's on/off value,
        // and the copy kept here decides whether render passes the tempo.
        sourceItem = float (paramToInt (x));
        wah.setParameter (CAutoWah::kSource, sourceItem);
    }
    if (index == kLevel) outputGain = zuzirOutputGain (x);
}

void CZuzir_AutoWah::displayText (int index, char* text)
{
    const float v = values[index];
    const bool synced = wah.getParameter (CAutoWah::kSync) >= 0.5f;
    switch (index)
    {
        case kRate:
            // A synced rate is shown as a note name using the same 22.0f scaling as the kernel. A
            // free rate is read back from the kernel, which then returns Hz.
            if (synced)
                std::strcpy (text, ZuzirNoteValues::name (ZuzirNoteValues::fromValue (v, 22.0f)));
            else
                zuzirFormat (text, "%.1fHz", wah.getParameter (CAutoWah::kRate));
            break;
        case kDepth:
            if (v == 0.0f)
                std::strcpy (text, "OFF");
            else
                zuzirFormatTenths (100.0f * v, text);
            break;
        case kSync: std::strcpy (text, synced ? "On" : "Off"); break;
        case kCutoff:
        // Maps 0..1 to -10..10, so 0.5 shows as 0.
        case kQ: zuzirFormatTenths (20.0f * v - 10.0f, text); break;
        case kMode: std::strcpy (text, v >= 0.5f ? "Inverted" : "Normal"); break;
        case kThreshold: zuzirFormatTenths (-90.0f * v, text); break;
        // The kernel returns its times scaled by 0.01, so the factor of 100 restores milliseconds.
        case kAttack: zuzirFormatTenths (100.0f * wah.getParameter (CAutoWah::kAttack), text); break;
        case kRelease: zuzirFormatTenths (100.0f * wah.getParameter (CAutoWah::kRelease), text); break;
        case kDirection: std::strcpy (text, v >= 0.5f ? "HIGH/LOW" : "LOW/HIGH"); break;
        case kSource: std::strcpy (text, sourceItem >= 0.5f ? "AUTO" : "LFO"); break;
        case kLevel: zuzirFormatTenths (outputGain, text); break;
        default: break;
    }
}

void CZuzir_AutoWah::render (float* const* in, float* const* out, int frames, int channels, bool)
{
    // Converts beats per minute to beats per second, so 120 becomes 2. The envelope source does
    // not use the LFO, so the tempo is passed only for a synced LFO.
    if (values[kSync] >= 0.5f && sourceItem < 0.5f) wah.setTempo (tempo * 0.016666668f);
    forEachSample (in, out, frames, channels, true, [this] (int c, float x) { return wah.process (c, x) * outputGain; });
}
