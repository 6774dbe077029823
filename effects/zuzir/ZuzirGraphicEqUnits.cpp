/*
 * Holds the parameter tables and flat starting programs of the two graphic equalizers; the shared
 * template does the filtering. Each table must list the bands in kernel order, then Q, then
 * Output, because the template finds the last two by counting bands.
 */
#include "effects/zuzir/ZuzirGraphicEqUnits.h"

namespace
{
const ZuzirParam kSevenParams[] = {
    {"50Hz", kZuzirKnob, 0.5f, "dB"},  {"100Hz", kZuzirKnob, 0.5f, "dB"}, {"500Hz", kZuzirKnob, 0.5f, "dB"},
    {"1Khz", kZuzirKnob, 0.5f, "dB"},  {"5Khz", kZuzirKnob, 0.5f, "dB"},  {"10Khz", kZuzirKnob, 0.5f, "dB"},
    {"15Khz", kZuzirKnob, 0.5f, "dB"}, {"Q", kZuzirKnob, 0.5f, " "},      {"Output", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kSeven {"Graphic 7-Band EQ", "7-Band Graphic EQ", 7, 9, kSevenParams, 0};

const ZuzirParam kTwelveParams[] = {
    {"63Hz", kZuzirKnob, 0.5f, "dB"},   {"125Hz", kZuzirKnob, 0.5f, "dB"},  {"250Hz", kZuzirKnob, 0.5f, "dB"},
    {"400Hz", kZuzirKnob, 0.5f, "dB"},  {"630Hz", kZuzirKnob, 0.5f, "dB"},  {"1Khz", kZuzirKnob, 0.5f, "dB"},
    {"1.6Khz", kZuzirKnob, 0.5f, "dB"}, {"2.5Khz", kZuzirKnob, 0.5f, "dB"}, {"4Khz", kZuzirKnob, 0.5f, "dB"},
    {"6.3Khz", kZuzirKnob, 0.5f, "dB"}, {"10Khz", kZuzirKnob, 0.5f, "dB"},  {"16Khz", kZuzirKnob, 0.5f, "dB"},
    {"Q", kZuzirKnob, 0.5f, " "},       {"Output", kZuzirKnob, 0.5f, "dB"},
};
const ZuzirDescription kTwelve {"Graphic 12-Band EQ", "12-Band Graphic EQ", 1, 14, kTwelveParams, 0};

// At 0.5 a band decodes to 0 dB whatever the range: 2 * 18 * 0.5 - 18 = 0. The length fits the 14
// values of the larger unit, and the smaller one has nine.
const float kFlat[14] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
} // namespace

const ZuzirDescription& CZuzir_EQ7::description()
{
    return kSeven;
}

// The range of 18 maps stored values 0 and 1 to -18 and +18 dB.
CZuzir_EQ7::CZuzir_EQ7() : ZuzirGraphicEqUnit (kSeven, 18.0f)
{
    loadBank (kFlat, "Equalizer Reset", nullptr, 0);
}

const ZuzirDescription& CZuzir_EQ12::description()
{
    return kTwelve;
}

// With a range of 16, a stored 0.75 gives +8 dB.
CZuzir_EQ12::CZuzir_EQ12() : ZuzirGraphicEqUnit (kTwelve, 16.0f)
{
    loadBank (kFlat, "Equalizer Reset", nullptr, 0);
}
