/*
 * Adapts 0 to 1 parameters to a comb reverb, a width stage and a master gain. applyParameter keeps
 * a copy of each value for the display text and forwards it to the kernel that owns it, under that
 * kernel's own numbering. Audio runs frame by frame: each channel through the reverb, then both
 * together through the imager, then the gain. The constructor fills the program bank last, because
 * that step already pushes default values into the kernels.
 */
#include "effects/zuzir/ZuzirSpringVerb.h"

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

#include <cstring>

namespace
{
enum
{
    // Positions in kParams and in the program arrays. Positions 4 to 7 are spacers, so the
    // equaliser group starts at 8.
    kMix = 0,
    kTime = 1,
    kTone = 2,
    kWidth = 3,
    kEq = 8,
    kBass = 9,
    kTreble = 10,
    kInsert = 11,
    kMaster = 12,
    kCount = 13
};

const char* const kInsertItems[] = {"PRE", "POST", nullptr};

const ZuzirParam kParams[kCount] = {
    {"Mix", kZuzirKnob, 0.5f, "%"},         {"Spring Time", kZuzirKnob, 0.5f, "%"},
    {"Spring Tone", kZuzirKnob, 0.5f, " "}, {"Width", kZuzirKnob, 0.5f, ""},
    {" ", kZuzirSpacer, 0.0f, ""},          {" ", kZuzirSpacer, 0.0f, ""},
    {" ", kZuzirSpacer, 0.0f, ""},          {" ", kZuzirSpacer, 0.0f, ""},
    {"EQ", kZuzirSwitch, 0.5f, " "},        {"Bass", kZuzirKnob, 0.5f, ""},
    {"Treble", kZuzirKnob, 0.5f, ""},       {"EQ Insert", kZuzirMenu, 0.5f, " ", kInsertItems},
    {"Master Gain", kZuzirKnob, 0.5f, ""},
};
} // namespace

const ZuzirDescription& CZuzir_SpringVerb::description()
{
    static const ZuzirDescription d{"Spring Verb", nullptr, 7, kCount, kParams, 1};
    return d;
}

CZuzir_SpringVerb::CZuzir_SpringVerb() : ZuzirUnit(description()), reverb(44100)
{
    setTailKind(1);
    static const float spring[kCount] = {0.2f, 0.895f, 0.165f, 0, 0, 0, 0, 0, 1.0f, 0.32f, 0.155f, 0, 0.535f};
    // "Verb" puts the equaliser after the combs: the POST item of the insert menu.
    static const float verb[kCount] = {
        0.5f, 0.9f, 0.7f, 0, 0, 0, 0, 0, 1.0f, 0.5f, 0.5f, zuzir::menuValueFromFraction(1.0f, 2), 0.5f};
    const FactoryProgram factory[] = {{1, "Verb", verb}};
    loadBank(spring, "Spring Verb", factory, 1);
}

void CZuzir_SpringVerb::applyParameter(int index, float x)
{
    if (index < 0 || index >= kCount) return;
    stored[index] = x;
    switch (index)
    {
    case kMix:
        reverb.setParameter(0, x);
        if (x > 0.0f) tailFlag = 1;
        break;
    case kTime:
        reverb.setParameter(1, x);
        break;
    case kTone:
        reverb.setParameter(2, x);
        break;
    case kWidth:
        imager.setParameter(0, x);
        break;
    case kEq:
        reverb.setParameter(6, x);
        break;
    case kBass:
        reverb.setParameter(4, x);
        break;
    case kTreble:
        reverb.setParameter(5, x);
        break;
    case kInsert:
        // Menu item n is stored as n x 0.02, so 50x recovers the item: 0.02 gives 1 (POST). The
        // kernel clamps to 0..1, so the default 0.5, giving 25, also selects POST.
        reverb.setParameter(3, 50.0f * x);
        break;
    case kMaster:
        masterGain = zuzirDbToGain(48.0f * x - 24.0f);
        break;
    default:
        break;
    }
}

void CZuzir_SpringVerb::displayText(int index, char* text)
{
    const double v = stored[index];
    switch (index)
    {
    case kTone:
        zuzirFormat(text, "%.1f", 20.0 * v - 10.0);
        break;
    case kWidth:
    {
        // Truncation toward zero widens the centre: 0.497 gives -0.6, shown as <STEREO>. 0.75
        // gives ST+50, and 0.25 gives ST-50 with the sign coming from the number itself.
        const int n = int(200.0 * v - 100.0);
        if (n > 0)
            zuzirFormat(text, "ST+%.0f", n);
        else if (n == -100)
            std::strcpy(text, "<MONO>");
        else if (n < 0)
            zuzirFormat(text, "ST%.0f", n);
        else
            std::strcpy(text, "<STEREO>");
        break;
    }
    case kEq:
        std::strcpy(text, v > 0.5 ? "ON" : "OFF");
        break;
    case kBass:
    case kTreble:
        zuzirFormat(text, "%.1f dB", 30.0 * v - 15.0);
        break;
    case kInsert:
        std::strcpy(text, reverb.getParameter(3) > 0.5f ? "POST" : "PRE");
        break;
    case kMaster:
        zuzirFormat(text, "%.1f dB", 48.0 * v - 24.0);
        break;
    default:
        zuzirFormat(text, "%.2f", v * 100.0);
        break;
    }
}

void CZuzir_SpringVerb::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    const int right = channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i)
    {
        // With one channel both calls read in[0]. Both must run, since the imager needs a pair and
        // each call moves the shared mix ramps on. The frame's inputs are read before its outputs
        // are written, so in and out may be the same buffers.
        float l = reverb.process(0, in[0][i]);
        float r = reverb.process(1, in[right][i]);
        imager.process(l, r);
        l *= masterGain;
        r *= masterGain;
        out[0][i] = replacing ? l : out[0][i] + l;
        if (channels > 1) out[1][i] = replacing ? r : out[1][i] + r;
    }
}
