/*
 * Runs an echo kernel on each channel and mixes its output with the dry signal. Parameter changes
 * are stored in normalised form and most are passed straight to the kernel; mix becomes two gains,
 * and the output level is read from the store when a block is rendered. Menu choices and the
 * decimator are stored in converted form, so the text code and the tail query work on the stored
 * values, not on the raw parameters.
 */
#include "effects/zuzir/ZuzirOilCan.h"

#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
// These indices address the stored values, kParams and the factory program arrays alike, so a new
// entry needs its place in all of them.
enum
{
    kMix,
    kVariSpeed,
    kFeedback,
    kEchoMode,
    kFlutterAmount,
    kFlutterRate,
    kYear,
    kWidth,
    kDrive,
    kDecimator,
    kFreeze,
    kOutput,
    kCount
};

const char* const kModes[] = {"ECHO 1", "ECHO 2", "DELAY 1", "DELAY 2", nullptr};
const char* const kYears[] = {"1960", "1961", "1962", "1963", "1964", "1965", "1966", "1967", "1968",
                              "1969", "1970", "1971", "1972", "1973", "1974", "1975", "1976", "1977",
                              "1978", "1979", "1980", "1981", "1982", "1983", "1984", "1985", "1986",
                              "1987", "1988", "1989", "1990", "1991", "1992", "1993", "1994", "1995",
                              "1996", "1997", "1998", "1999", "2000", nullptr};
// The counts leave out the closing nullptr of the lists; they cap the item index in
// applyParameter.
constexpr int kModeCount = 4;
constexpr int kYearCount = 41;

const ZuzirParam kParams[kCount] = {
    {"Mix", kZuzirKnob, 0.2f, "%"},
    {"Vari-Speed", kZuzirKnob, 0.725f, "%"},
    {"Feedback", kZuzirKnob, 0.79f, "%"},
    {"Echo Mode", kZuzirMenu, 0.04f, " ", kModes},
    {"Flutter Amount", kZuzirKnob, 1.0f, "%"},
    {"Flutter Rate", kZuzirKnob, 0.1f, "%"},
    {"Year", kZuzirMenu, 0.06f, "", kYears},
    {"Width", kZuzirKnob, 1.0f, "%"},
    {"Drive", kZuzirKnob, 0.065f, "%"},
    {"Decimator", kZuzirKnob, 0.0f, "Bit"},
    {"Freeze", kZuzirSwitch, 0.0f, " "},
    {"Output", kZuzirKnob, 0.5f, " "},
};
} // namespace

const ZuzirDescription& CZuzir_OilCan::description()
{
    static const ZuzirDescription d{"Rezurazur", nullptr, 7, kCount, kParams, 1};
    return d;
}

CZuzir_OilCan::CZuzir_OilCan() : ZuzirUnit(description()), kernel(44100)
{
    // The factory bank names Echo Mode and Year by their place in the menu's range; they are
    // held as menu values so that they decode to the items the program names mean.
    const auto program = [](float mode, float year)
    {
        // The values stand in the order of the parameter enum.
        return std::array<float, kCount>{0.5f,
                                         0.69333333f,
                                         0.4f,
                                         zuzir::menuValueFromFraction(mode, kModeCount),
                                         0.085f,
                                         0.1f,
                                         zuzir::menuValueFromFraction(year, kYearCount),
                                         1.0f,
                                         0.28f,
                                         0.0f,
                                         0.0f,
                                         0.5f};
    };
    // Static storage keeps the data pointers handed to loadBank valid after the constructor
    // returns, and the arrays are built once for all instances.
    static const auto delay1980 = program(0.66666669f, 0.5f);
    static const auto echo2004 = program(0.33333334f, 1.0f);
    static const auto delay1984 = program(1.0f, 0.5f);
    static const auto echo1964 = program(0.33333334f, 0.0f);
    const FactoryProgram factory[] = {{1, "2004 Echo", echo2004.data()},
                                      {2, "1984 Delay", delay1984.data()},
                                      {3, "1964 Echo", echo1964.data()}};
    loadBank(delay1980.data(), "1980 Delay", factory, 3);
}

int CZuzir_OilCan::getTailKind() const
{
    // Both comparisons are strict: a feedback of exactly 0.8 with freeze off still gives 1.
    return stored[kFeedback] > 0.8f || stored[kFreeze] > 0.5f ? 2 : 1;
}

void CZuzir_OilCan::applyParameter(int index, float x)
{
    if (index < 0 || index >= kCount) return;
    // The raw value is stored first; the menu and decimator cases below replace it with their
    // converted form.
    stored[index] = x;
    switch (index)
    {
    case kMix:
        // Square-root gains keep the sum of the squares at 1: x = 0.5 gives about 0.707 for both.
        // x has to lie within 0..1, as a negative root would be NaN.
        dryGain = std::sqrt(1.0f - x);
        wetGain = std::sqrt(x);
        // The flag is only raised here; setting the mix back to 0 does not clear it.
        if (x > 0.0f) tailFlag = 1;
        break;
    case kVariSpeed:
        kernel.setParameter(0, x);
        break;
    case kFeedback:
        kernel.setParameter(2, x);
        break;
    case kEchoMode:
        // The item index becomes a fraction of the menu's range: item 2 of 0..3 is stored as about
        // 0.667. The cap keeps the index on the last item.
        stored[index] = float(std::min(paramToInt(x), kModeCount - 1)) * 0.33333334f;
        kernel.setParameter(3, stored[index]);
        break;
    case kFlutterAmount:
        kernel.setParameter(5, x);
        break;
    case kFlutterRate:
        kernel.setParameter(4, x);
        break;
    case kYear:
        // 41 items span 40 steps of 0.025, so item 20 is stored as 0.5.
        stored[index] = float(std::min(paramToInt(x), kYearCount - 1)) * 0.025f;
        kernel.setParameter(1, stored[index]);
        break;
    case kWidth:
        kernel.setParameter(6, x);
        break;
    case kDrive:
        kernel.setParameter(7, x);
        break;
    case kDecimator:
        // Held inverted, so the knob at 0 stores 1; the bit text in displayText relies on this
        // direction.
        stored[index] = 1.0f - x;
        kernel.setParameter(8, stored[index]);
        break;
    case kFreeze:
        kernel.setParameter(9, x);
        break;
    // Output lands here: it needs no kernel call because render reads the stored value.
    default:
        break;
    }
}

void CZuzir_OilCan::displayText(int index, char* text)
{
    // There is no range check here, unlike in applyParameter, so the index must be a valid
    // parameter.
    const float v = stored[index];
    switch (index)
    {
    case kVariSpeed:
        zuzirFormat(text, "%.2f", kernel.getParameter(0));
        break;
    case kEchoMode:
        // Undoes the scaling of applyParameter. The stored step is slightly above one third, so
        // truncation returns the item that was chosen and not the one before it.
        std::strcpy(text, kModes[std::clamp(int(3.0f * v), 0, kModeCount - 1)]);
        break;
    case kYear:
        // A stored 0.5 reads as 0.5 x 40 + 1960 = 1980.
        zuzirFormat(text, "%.0f", double(int(v * 40.0f + 1960.0f)));
        break;
    case kDecimator:
        // The cube of the inverted knob value: knob 0 shows 32 bits, knob 0.5 shows 4 + 28 x 0.125
        // = 7.5 and knob 1 shows 4.
        zuzirFormat(text, "%.2f", 4.0 + 28.0 * double(v) * v * v);
        break;
    case kFreeze:
        std::strcpy(text, v >= 0.5f ? "ON" : "OFF");
        break;
    default:
        zuzirFormat(text, "%.2f", double(v) * 100.0);
        break;
    }
}

void CZuzir_OilCan::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // An output of 0.5 is unity. The level scales the wet signal only, so the dry part depends on
    // the mix alone.
    const float wetLevel = 2.0f * stored[kOutput];
    forEachSample(in, out, frames, channels, replacing,
                  [&](int c, float x)
                  {
                      // The kernel is called even when the wet gain is 0, so it goes on receiving
                      // input while the mix is fully dry.
                      const float wet = wetLevel * kernel.process(c, x);
                      return wet * wetGain + x * dryGain;
                  });
}
