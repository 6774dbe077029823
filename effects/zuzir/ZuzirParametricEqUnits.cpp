/*
 * Maps the knobs of two equalizers onto the bands of a shared kernel type. A layout table says
 * which parameter index drives which property of a band, so one applyParameter and one displayText
 * serve both units. A knob change updates the stored bands, which are then all handed to the
 * kernel; render runs the kernel and scales its output.
 */
#include "effects/zuzir/ZuzirParametricEqUnits.h"

#include "effects/zuzir/ZuzirToneShared.h"

namespace
{
const ZuzirParam kThreeParams[] = {
    {"MLF Freq", kZuzirKnob, 0.5f, "Hz"}, {"MLF Q", kZuzirKnob, 0.5f, " "},     {"MLF Gain", kZuzirKnob, 0.5f, "dB"},
    {"MF Freq", kZuzirKnob, 0.5f, "Hz"},  {"MF Gain", kZuzirKnob, 0.5f, "dB"},  {"MHF Freq", kZuzirKnob, 0.5f, "Hz"},
    {"MHF Q", kZuzirKnob, 0.5f, " "},     {"MHF Gain", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kThree {"Parametric 3-Band EQ", "Parametric EQ3", 7, 8, kThreeParams, 0};
// Fields are slot, frequency index, bandwidth index, gain index, lowest Hz and span. The bands
// cover 30 to 600, 100 to 6000 and 900 to 16000 Hz. The indices must follow the order of
// kThreeParams.
const ZuzirParametricEqUnit::BandLayout kThreeBands[] = {
    {0, 0, 1, 2, 30.0f, 570.0f}, {1, 3, -1, 4, 100.0f, 5900.0f}, {2, 5, 6, 7, 900.0f, 15100.0f}};

const ZuzirParam kTwoParams[] = {
    {"MLF Freq", kZuzirKnob, 0.5f, "Hz"}, {"MLF Q", kZuzirKnob, 0.5f, " "},  {"MLF Gain", kZuzirKnob, 0.5f, "dB"},
    {"MHF Freq", kZuzirKnob, 0.5f, "Hz"}, {"MHF Q", kZuzirKnob, 0.5f, " "},  {"MHF Gain", kZuzirKnob, 0.5f, "dB"},
    {"Output", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kTwo {"Parametric 2-Band EQ", "2-Band Parametric EQ", 7, 7, kTwoParams, 0};
// The second band sits in slot 2, not 1, because the two-band kernel's mask runs slots 0 and 2
// only; a band in slot 1 would never be heard.
const ZuzirParametricEqUnit::BandLayout kTwoBands[] = {{0, 0, 1, 2, 30.0f, 6970.0f}, {2, 3, 4, 5, 900.0f, 15100.0f}};

// A gain knob at 0.5 gives 40 * 0.5 - 20 = 0 dB, hence flat. The table is sized for the eight-knob
// unit and also serves the seven-knob one.
const float kFlat[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
} // namespace

// The kernel is a member of the derived class and is not yet constructed here, so this constructor
// may only bind the reference and must not call it.
ZuzirParametricEqUnit::ZuzirParametricEqUnit (const ZuzirDescription& d, const BandLayout* layouts, int bandCount,
                                              int outputIndex, CParametricEq& kernel)
    : ZuzirUnit (d), layout (layouts), count (bandCount), output (outputIndex), eq (kernel)
{
}

void ZuzirParametricEqUnit::applyParameter (int index, float x)
{
    for (int k = 0; k < count; ++k)
    {
        const BandLayout& l = layout[k];
        if (index == l.frequencyIndex) bands[k].frequency = l.spanHz * x + l.lowHz;
        if (index == l.gainIndex) bands[k].gainDb = 40.0f * x - 20.0f;
        // Turning the knob up narrows the band: 0 gives 1.9 octaves, 0.5 gives 1.0 and 1 gives
        // 0.1. A layout index of -1 matches no knob, so that band keeps its initial 1 octave.
        if (index == l.bandwidthIndex) bands[k].octaves = float (double (1.0f - x) * 1.8 + 0.1);
    }
    if (index == output) outputGain = zuzirOutputGain (x);
    for (int k = 0; k < count; ++k)
        eq.setPeak (bands[k].gainDb, bands[k].frequency, bands[k].octaves, layout[k].slot);
}

void ZuzirParametricEqUnit::displayText (int index, char* text)
{
    // An index that belongs to no band falls through to the output level.
    float shown = outputGain;
    for (int k = 0; k < count; ++k)
    {
        const BandLayout& l = layout[k];
        if (index == l.frequencyIndex) shown = bands[k].frequency;
        if (index == l.gainIndex) shown = bands[k].gainDb;
        if (index == l.bandwidthIndex) shown = bands[k].octaves;
    }
    zuzirFormatTenths (shown, text);
}

void ZuzirParametricEqUnit::render (float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    forEachSample (in, out, frames, channels, replacing,
                   [this] (int c, float x) { return eq.process (c, x) * outputGain; });
}

const ZuzirDescription& CZuzir_PEQ3::description()
{
    return kThree;
}

// The bank is loaded in the body, once the kernel member exists. Output index -1 leaves outputGain
// at 1.
CZuzir_PEQ3::CZuzir_PEQ3() : ZuzirParametricEqUnit (kThree, kThreeBands, 3, -1, kernel)
{
    loadBank (kFlat, "3 Band EQ", nullptr, 0);
}

const ZuzirDescription& CZuzir_PEQ2::description()
{
    return kTwo;
}

CZuzir_PEQ2::CZuzir_PEQ2() : ZuzirParametricEqUnit (kTwo, kTwoBands, 2, 6, kernel)
{
    loadBank (kFlat, "3 Band EQ", nullptr, 0);
}
