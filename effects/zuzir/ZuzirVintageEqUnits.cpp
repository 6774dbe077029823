/*
 * Connects the two vintage equalizer kernels to the rack's normalised parameters. Each unit turns
 * menu values into list items and knob values into gains, then hands its full set of settings to
 * its kernel on every parameter change, whichever parameter moved. The two-band unit takes its
 * knobs from the shared values array, while the three-band unit keeps converted frequencies and
 * gains of its own. Frequency texts show the frequency in force, not the menu value, and rendering
 * passes each sample to the kernel with its channel number.
 */
#include "effects/zuzir/ZuzirVintageEqUnits.h"

#include "effects/zuzir/ZuzirToneShared.h"
#include "foundation/ChoiceValues.h"

namespace
{
// The texts must keep the order and number of C_PEQ2B::kLowList, and kHighItems those of
// kHighList: the item number picks the text here and the frequency there.
const char* const kLowItems[] = {"20", "30", "50", "60", "75", "100", "200", nullptr};
const char* const kMidItems[] = {"300", "500", "800", "1200", "1600", nullptr};
const char* const kHighItems[] = {"2000", "3000", "4000", "5000", "8000", "10000", "12000", "14000", "16000", "18000", nullptr};
// The frequencies behind kMidItems, in the same order.
constexpr float kMidList[5] = {300, 500, 800, 1200, 1600};

//==============================================================================
enum
{
    // These numbers are the rows of kTwoBandParams and the indices into values and the bank, so an
    // entry moved in one place has to move in all of them.
    kLoBoost,
    kLoFreq,
    kLoAtten,
    kHiBoost,
    kBandwidth,
    kHiFreq,
    kHiAtten,
    kHiAttenFreq
};

const ZuzirParam kTwoBandParams[] = {
    {"Lo Boost", kZuzirKnob, 0.0f, "dB"},    {"Lo Freq", kZuzirMenu, 0.02f, "Hz", kLowItems},
    {"LoAtten", kZuzirKnob, 0.0f, "dB"},     {"Hi Boost", kZuzirKnob, 0.0f, "dB"},
    {"Bandwidth", kZuzirKnob, 0.5f, " "},    {"Hi Freq", kZuzirMenu, 0.12f, "Hz", kHighItems},
    {"Hi Atten", kZuzirKnob, 0.0f, "dB"},    {"Hi Atten Freq", kZuzirKnob, 0.445f, "Hz"},
};
// The 8 must equal the number of rows in kTwoBandParams, since the description's lookups use it as
// their bound. The 7 is the number of programs.
const ZuzirDescription kTwoBand {"Vintage 2-Band EQ", nullptr, 7, 8, kTwoBandParams, 0};

//==============================================================================
enum
{
    // Rows of kThreeBandParams. Each frequency comes before its gain, which matters for the low
    // band, where the gain conversion reads the frequency already chosen.
    kLfFreq,
    kLfGain,
    kMfFreq,
    kMfGain,
    kHfFreq,
    kHfGain,
    kOutput
};

const ZuzirParam kThreeBandParams[] = {
    {"LF Freq", kZuzirMenu, 0.04f, "Hz", kLowItems},  {"LF Gain", kZuzirKnob, 0.5f, "dB"},
    {"MF Freq", kZuzirMenu, 0.04f, "Hz", kMidItems},  {"MF Gain", kZuzirKnob, 0.5f, "dB"},
    {"HF Freq", kZuzirMenu, 0.12f, "Hz", kHighItems}, {"HF Gain", kZuzirKnob, 0.5f, "dB"},
    {"Output", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kThreeBand {"Vintage 3-Band EQ", nullptr, 7, 7, kThreeBandParams, 0};
} // namespace

//==============================================================================
const ZuzirDescription& CZuzir_PEQ2B::description()
{
    return kTwoBand;
}

CZuzir_PEQ2B::CZuzir_PEQ2B() : ZuzirUnit (kTwoBand)
{
    // The factory bank has always held the two menus as fractions of their range (0.75 and
    // 0.65), which as menu values select no item; they are kept as the items those fractions
    // point at (100 Hz and 12000 Hz).
    const float bank[8] = {0,    zuzirMenuValueFromFraction (0.75f, C_PEQ2B::kLowFrequencies),
                           0,    0,
                           0.5f, zuzirMenuValueFromFraction (0.65f, C_PEQ2B::kHighFrequencies),
                           0,    0.5f};
    // With no factory records, all seven programs start with these values and this name.
    loadBank (bank, "Equalizer Reset", nullptr, 0);
}

void CZuzir_PEQ2B::applyParameter (int index, float x)
{
    // The chosen items are kept in fields because every later call, for any parameter, sends both
    // frequencies to the kernel again.
    if (index == kLoFreq) lowItem = paramToInt (x);
    if (index == kHiFreq) highItem = paramToInt (x);
    // Converts the item to the middle of its seventh of the range, so that rounding cannot tip the
    // kernel's truncation into a neighbouring item. Item 3 gives 0.5, which the kernel scales to
    // 3.5 and cuts back to 3. An item outside 0 to 6 lands outside the list, and the kernel keeps
    // its frequency.
    eq.setLowFreq (float (lowItem) / 7.0f + 1.0f / 14.0f);
    // The gain setters design the filters, so each has to follow the frequency and bandwidth it
    // depends on. The knobs are read from values, not from x, so the new value must already be
    // stored there when this method is called.
    eq.setLowBoost (values[kLoBoost]);
    eq.setLowAtten (values[kLoAtten]);
    // The middle of a tenth, as for the low list: item 6 gives 0.65, which the kernel scales to
    // 6.5 and cuts to 6.
    eq.setHighFreq (0.1f * float (highItem) + 0.05f);
    eq.setBandwidth (values[kBandwidth]);
    eq.setHighBoost (values[kHiBoost]);
    eq.setHighAttenFreq (values[kHiAttenFreq]);
    eq.setHighAtten (values[kHiAtten]);
}

void CZuzir_PEQ2B::displayText (int index, char* text)
{
    const float v = values[index];
    switch (index)
    {
        case kLoBoost:
        case kHiBoost: zuzirFormatTenths (20.0f * v, text); break;
        case kLoAtten:
        case kHiAtten: zuzirFormatTenths (-20.0f * v, text); break;
        // Read back from the kernel, so a menu value that selects no item shows the frequency
        // still in use.
        case kLoFreq: zuzirFormatTenths (eq.getLowFreq(), text); break;
        case kHiFreq: zuzirFormatTenths (eq.getHighFreq(), text); break;
        case kHiAttenFreq: zuzirFormatTenths (eq.getHighAttenFreq(), text); break;
        // Only Bandwidth gets here; it shows the knob's 0 to 1, not the Q made from it.
        default: zuzirFormatTenths (v, text); break;
    }
}

void CZuzir_PEQ2B::render (float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    forEachSample (in, out, frames, channels, replacing, [this] (int c, float x) { return eq.process (c, x); });
}

//==============================================================================
const ZuzirDescription& CZuzir_PEQ2A::description()
{
    return kThreeBand;
}

CZuzir_PEQ2A::CZuzir_PEQ2A() : ZuzirUnit (kThreeBand)
{
    // The factory bank has always held 0.5 for the three menus, a fraction of their range
    // that as a menu value selects no item; it is kept as the middle items (60, 800 and
    // 10000 Hz).
    const float bank[7] = {zuzirMenuValueFromFraction (0.5f, 7), 0.5f, zuzirMenuValueFromFraction (0.5f, 5), 0.5f,
                           zuzirMenuValueFromFraction (0.5f, 10), 0.5f, 0.5f};
    // Program 1 repeats the reset values under another name; programs 0 and 2 to 6 stay "EQ
    // Reset".
    const FactoryProgram factory[] = {{1, "3 Band EQ", bank}};
    loadBank (bank, "EQ Reset", factory, 1);
}

void CZuzir_PEQ2A::applyParameter (int index, float x)
{
    // Only the three menu cases use n; the gains and the output work from x itself.
    const int n = paramToInt (x);
    switch (index)
    {
        case kLfFreq:
            // An item outside the list leaves the previous frequency in place and keeps the array
            // index in bounds.
            if (n >= 0 && n < 7) frequencies[0] = C_PEQ2B::kLowList[n];
            break;
        case kMfFreq:
            if (n >= 0 && n < 5) frequencies[1] = kMidList[n];
            break;
        case kHfFreq:
            if (n >= 0 && n < 10) frequencies[2] = C_PEQ2B::kHighList[n];
            break;
        case kLfGain:
        {
            // The bottom of the range is always -20 dB and the top moves with the frequency: +50
            // dB at 20 Hz, +40 dB at 30 Hz, otherwise +20 dB. A knob at 0.5 therefore gives 15, 10
            // or 0 dB. A later change of frequency leaves gains[0] as it is until the gain is set
            // again.
            const float span = frequencies[0] == 20.0f ? 70.0f : frequencies[0] == 30.0f ? 60.0f : 40.0f;
            gains[0] = span * x - 20.0f;
            break;
        }
        case kMfGain: gains[1] = 40.0f * x - 20.0f; break;
        case kHfGain: gains[2] = 40.0f * x - 20.0f; break;
        case kOutput: outputGain = zuzirOutputGain (x); break;
        default: break;
    }
    // All three bands are designed again on every call, even when only Output changed. The order
    // of the calls does not matter, as each touches its own section.
    eq.setBand (C_PEQ2A::kPeaking, gains[1], frequencies[1]);
    eq.setBand (C_PEQ2A::kLowShelf, gains[0], frequencies[0]);
    eq.setBand (C_PEQ2A::kHighShelf, gains[2], frequencies[2]);
}

void CZuzir_PEQ2A::displayText (int index, char* text)
{
    const float v = values[index];
    switch (index)
    {
        case kLfFreq: zuzirFormatTenths (frequencies[0], text); break;
        case kMfFreq: zuzirFormatTenths (frequencies[1], text); break;
        case kHfFreq: zuzirFormatTenths (frequencies[2], text); break;
        case kOutput: zuzirFormatTenths (outputGain, text); break;
        default: zuzirFormatTenths (40.0f * v - 20.0f, text); break;
    }
}

void CZuzir_PEQ2A::render (float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // The output gain is applied after the filters, so it never enters their histories and a
    // change of it acts from the next sample rendered.
    forEachSample (in, out, frames, channels, replacing,
                   [this] (int c, float x) { return eq.process (c, x) * outputGain; });
}
