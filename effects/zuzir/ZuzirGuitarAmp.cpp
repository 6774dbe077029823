/*
 * Puts a guitar amplifier kernel behind twelve parameters. Settings pass through applyParameter,
 * which keeps a copy for the display and the master gain and forwards the rest under the kernel's
 * own numbering. The amplifier and microphone choices can be announced earlier through
 * prepareParameter, which asks the kernel for the matching impulse ahead of time. Two atomics
 * carry the latest pair of choices between those two paths. Audio goes through the kernel in
 * chunks into a scratch buffer, then out with the master gain.
 */
#include "effects/zuzir/ZuzirGuitarAmp.h"

#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
using enum CZuzir_GAmp::Parameter;
const char* const kAmps[] = {"USA", "Plexi", "British", "Chief", "Rectify", "Twin", nullptr};
const char* const kCabs[] = {"OFF", "1x12", "2x12", "4x12", nullptr};
// The counts leave out the closing nullptr of the menus, so count - 1 is the last valid item.
constexpr int kAmpCount = 6;
constexpr int kCabCount = 4;

const ZuzirParam kParams[kCount] = {
    {"Amp Head", kZuzirSwitch, 0.5f, " "},     {"Amplifiers", kZuzirMenu, 0.5f, " ", kAmps},
    {"Mic Position", kZuzirSwitch, 0.5f, " "}, {"Cabinets", kZuzirMenu, 0.5f, " ", kCabs},
    {"Input", kZuzirSwitch, 0.5f, " "},        {"Drive", kZuzirKnob, 0.5f, " "},
    {"Master", kZuzirKnob, 0.5f, " "},         {"EQ", kZuzirSwitch, 0.5f, " "},
    {"Bass", kZuzirKnob, 0.5f, " "},           {"Middle", kZuzirKnob, 0.5f, " "},
    {"Treble", kZuzirKnob, 0.5f, " "},         {"Presence", kZuzirKnob, 0.5f, " "},
};
} // namespace

const ZuzirDescription& CZuzir_GAmp::description()
{
    static const ZuzirDescription d{"Ruruv Avo", nullptr, 7, kCount, kParams, 0};
    return d;
}

CZuzir_GAmp::CZuzir_GAmp() : ZuzirUnit(description()), kernel(44100)
{
    // The factory program names its cabinet by its place in the menu's range (2x12); it is held
    // as the menu value that decodes to that item.
    static const float basic[kCount] = {
        1.0f, 0,    0,   zuzir::menuValueFromFraction(0.66666669f, kCabCount), 0, 0, 0.5f, 1.0f, 0.5f,
        0.5f, 0.5f, 0.5f};
    loadBank(basic, "Basic Amp", nullptr, 0);
}

float CZuzir_GAmp::amplifierValue(float x)
{
    // Items become steps of 0.2: item 2 gives 0.4 and item 5 gives 1. The cap keeps a larger index
    // from passing 1.
    return float(std::min(paramToInt(x), kAmpCount - 1)) * 0.2f;
}

void CZuzir_GAmp::prepareParameter(int index, float value)
{
    // NaN has to be turned away here because std::clamp would let it through. After this test the
    // index is one of the two impulse choices, so the else branch below is the microphone.
    if (!parameterLoads(index) || std::isnan(value)) return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    if (index == kAmplifiers)
    {
        // Stored first, so that a microphone value prepared next is paired with this amplifier.
        preparedAmplifier.store(amplifierValue(x));
        kernel.prepareImpulse(preparedAmplifier.load(), preparedMic.load());
    }
    else
    {
        preparedMic.store(x);
        kernel.prepareImpulse(preparedAmplifier.load(), x);
    }
}

void CZuzir_GAmp::applyParameter(int index, float x)
{
    if (index < 0 || index >= kCount) return;
    // The menu cases overwrite this with their stepped value, which is what displayText decodes.
    stored[index] = x;
    switch (index)
    {
    case kAmpHead:
        kernel.setParameter(0, x);
        break;
    case kAmplifiers:
        stored[index] = amplifierValue(x);
        // Keeps the prepared choice in step with the one in use, so preparing a microphone
        // position later doesn't pair it with an outdated amplifier.
        preparedAmplifier.store(stored[index]);
        kernel.setParameter(3, stored[index]);
        break;
    case kMicPosition:
        preparedMic.store(x);
        kernel.setParameter(2, x);
        // The impulse depends on both choices, so the amplifier is sent again once the new
        // microphone value is in place.
        kernel.setParameter(3, stored[kAmplifiers]);
        break;
    case kCabinets:
        stored[index] = float(std::min(paramToInt(x), kCabCount - 1)) * 0.33333334f;
        kernel.setParameter(1, stored[index]);
        break;
    case kInput:
        kernel.setParameter(10, x);
        break;
    case kDrive:
        kernel.setParameter(9, x);
        break;
    case kEq:
        kernel.setParameter(4, x);
        break;
    case kBass:
        kernel.setParameter(6, x);
        break;
    case kMiddle:
        kernel.setParameter(7, x);
        break;
    case kTreble:
        kernel.setParameter(8, x);
        break;
    case kPresence:
        kernel.setParameter(5, x);
        break;
    // Master ends up here: it has no kernel setting, and render reads its stored value.
    default:
        break;
    }
}

void CZuzir_GAmp::displayText(int index, char* text)
{
    const float v = stored[index];
    switch (index)
    {
    case kAmpHead:
    case kEq:
        std::strcpy(text, v > 0.5f ? "ON" : "OFF");
        break;
    case kAmplifiers:
        // The factor 5.99 turns the steps back into items: 0.4 gives 2.396, item 2, and 1 gives 5
        // rather than 6.
        std::strcpy(text, kAmps[std::clamp(int(5.99f * v), 0, kAmpCount - 1)]);
        break;
    case kMicPosition:
        std::strcpy(text, int(1.99f * v) == 0 ? "ON AXIS" : "OFF AXIS");
        break;
    case kCabinets:
        std::strcpy(text, kCabs[std::clamp(int(3.99f * v), 0, kCabCount - 1)]);
        break;
    case kInput:
        std::strcpy(text, v > 0.5f ? "HIGH" : "LOW");
        break;
    default:
        zuzirFormat(text, "%.2f", double(v) * 100.0);
        break;
    }
}

void CZuzir_GAmp::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    // A Master of 0.5 is unity gain and 1 doubles the signal.
    const float gain = 2.0f * stored[kMaster];
    // The kernel takes two inputs, so a mono block feeds channel 0 to both and just the first
    // result is used.
    const int right = channels > 1 ? 1 : 0;
    for (int at = 0; at < frames; at += kScratchFrames)
    {
        // A block of 10000 frames runs as 4096, 4096 and 1808.
        const int n = std::min(kScratchFrames, frames - at);
        const float* inputs[2] = {in[0] + at, in[right] + at};
        float* results[2] = {scratch[0], scratch[1]};
        kernel.process(inputs, results, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                out[c][at + i] = replacing ? gain * scratch[c][i] : out[c][at + i] + gain * scratch[c][i];
    }
}
