/*
 * Connects the radio delay's twelve controls to its kernel and turns note values and a tempo into
 * delay times. Most controls go straight to the kernel when they change, but the two delay menus
 * are only stored: render works out both times again at the start of each block, so menu and tempo
 * changes take effect there. Width and master gain never reach the kernel; they are applied to its
 * two outputs as a cross-mix.
 */
#include "effects/zuzir/ZuzirDualFilterDelay.h"

#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// This order is the parameter index for kParams, the program arrays and stored, so an inserted
// entry must be added at the same place in each, and the size of stored in the class must follow
// kCount.
enum
{
    kMix,
    kHighPass,
    kLowPass,
    kQ,
    kDelayLeft,
    kTempoSync,
    kDelayRight,
    kFeedback,
    kFeedbackLoop,
    kOverdrive,
    kWidth,
    kMasterGain,
    kCount
};

// The position of a name is also the item number given to ZuzirNoteValues::cyclesPerBeat, so the
// order must agree with that table. The closing null is not counted in kNoteCount.
const char* const kNotes[] = {"16x",      "8x",    "7x",    "6x",      "5x",      "4x",
                              "3x",       "2x",    "1/1",   "1/2",     "1/4",     "1/8",
                              "1/16",     "1/32",  "1/64",  "1/2 dot", "1/4 dot", "1/8 dot",
                              "1/16 dot", "1/2 T", "1/4 T", "1/8 T",   "1/16 T",  nullptr};

const ZuzirParam kParams[kCount] = {
    {"Mix", kZuzirKnob, 0.5f, "%"},
    {"HPF", kZuzirKnob, 0.5f, ""},
    {"LPF", kZuzirKnob, 0.5f, ""},
    {"Q", kZuzirKnob, 0.5f, ""},
    {"Delay Left", kZuzirMenu, 0.5f, "", kNotes},
    {"Tempo Sync", kZuzirKnob, 0.5f, ""},
    {"Delay Right", kZuzirMenu, 0.5f, "", kNotes},
    {"Feedback", kZuzirKnob, 0.5f, "%"},
    {"Feedback Loop", kZuzirSwitch, 0.5f, ""},
    {"Overdrive", kZuzirKnob, 0.5f, "%"},
    {"Width", kZuzirKnob, 0.5f, "%"},
    {"Master Gain", kZuzirKnob, 0.5f, "dB"},
};

// Items are stored as item / 22. Scaling by 22.99 rather than 22 keeps rounding from dropping a
// value to the item below: item 10 is stored as about 0.4545, which gives 10.45 and truncates to
// 10. The clamp keeps the result a valid index into kNotes.
int noteItem(float stored)
{
    return std::clamp(int(22.99f * stored), 0, CZuzir_DualFilterDelay::kNoteCount - 1);
}
} // namespace

const ZuzirDescription& CZuzir_DualFilterDelay::description()
{
    static const ZuzirDescription d{"Radio Delay", "Radio Delays", 7, kCount, kParams, 1};
    return d;
}

CZuzir_DualFilterDelay::CZuzir_DualFilterDelay() : ZuzirUnit(description()), kernel(44100)
{
    static const float radio[kCount] = {0.2f,  0.28010163f, 0.3012152f, 1.0f, 0.2f, 0.0f,
                                        0.34f, 0.27f,       1.0f,       0.0f, 1.0f, 0.58f};
    static const float radio120[kCount] = {0.2f, 0.25500992f, 0.18119341f, 0.84f,  0.42f, 0.17391305f,
                                           0.4f, 0.2f,        1.0f,        0.268f, 1.0f,  0.58f};
    const FactoryProgram factory[] = {{1, "120bpm Radio", radio120}};
    loadBank(radio, "Radio Delay", factory, 1);
}

float CZuzir_DualFilterDelay::noteValueFactor(float stored)
{
    return float(ZuzirNoteValues::cyclesPerBeat(noteItem(stored)));
}

// One beat lasts 60000 / tempo ms, and the factor counts notes per beat: at 120 BPM a factor of 1
// gives 500 ms and a factor of 2 gives 250 ms. Long notes at slow tempos can exceed the kernel's
// range, which limits them to 10000 ms.
float CZuzir_DualFilterDelay::delayMilliseconds(int ch) const
{
    const double factor = noteValueFactor(stored[ch == 0 ? kDelayLeft : kDelayRight]);
    return float(60000.0 / (factor * unitTempo));
}

int CZuzir_DualFilterDelay::getTailKind() const
{
    return stored[kFeedback] <= 0.8f ? 1 : 2;
}

void CZuzir_DualFilterDelay::applyParameter(int index, float x)
{
    if (index < 0 || index >= kCount) return;
    stored[index] = x;
    switch (index)
    {
    case kMix:
        kernel.setParameter(0, x);
        // The flag is raised by any wet amount, and setting Mix back to 0 does not lower it.
        if (x > 0.0f) tailFlag = 1;
        break;
    case kHighPass:
        kernel.setParameter(5, x);
        break;
    case kLowPass:
        kernel.setParameter(4, x);
        break;
    case kQ:
        kernel.setParameter(6, x);
        break;
    case kDelayLeft:
    case kDelayRight:
        // Items past the menu are read as its last item.
        stored[index] = float(std::min(paramToInt(x), kNoteCount - 1)) * 0.045454547f;
        break;
    case kTempoSync:
        // At 0 the tempo is left alone because render replaces it with the host's. The 120 BPM
        // program stores 0.17391305, which gives 40 + 80 = 120.
        if (x > 0.0f) unitTempo = 40.0 + 460.0 * double(x);
        break;
    case kFeedback:
        kernel.setParameter(3, x);
        break;
    case kFeedbackLoop:
        kernel.setParameter(8, x);
        break;
    case kOverdrive:
        kernel.setParameter(7, x);
        break;
    case kWidth:
        // The squares of the two gains add up to 1. At x = 1 they are 1 and 0, keeping the
        // channels apart; at x = 0 both are about 0.707, so left and right become equal. x must
        // lie in 0..1 or one root turns invalid.
        crossA = std::sqrt(0.5f + 0.5f * x);
        crossB = std::sqrt(0.5f - 0.5f * x);
        break;
    case kMasterGain:
        // The cubic meets the straight part at 1, since 22 * 0.125 and 11 * 0.25 are both 2.75.
        // The programs' 0.58 gives about 1.59, and x = 1 gives 12.
        gain = x > 0.5f ? 22.0f * x * x * x - 11.0f * x * x + 1.0f : (x < 0.5f ? 2.0f * x : 1.0f);
        break;
    default:
        break;
    }
}

// The kernel reports frequencies and Q times 0.01, so the factor 100 restores them; for feedback
// and overdrive, held as 0..1, the same factor makes a percentage.
void CZuzir_DualFilterDelay::displayText(int index, char* text)
{
    const double v = stored[index];
    switch (index)
    {
    case kHighPass:
        zuzirFormat(text, "%.1f Hz", kernel.getParameter(5) * 100.0);
        break;
    case kLowPass:
        zuzirFormat(text, "%.1f Hz", kernel.getParameter(4) * 100.0);
        break;
    case kQ:
        zuzirFormat(text, "%.1f", kernel.getParameter(6) * 100.0);
        break;
    case kDelayLeft:
    case kDelayRight:
        std::strcpy(text, kNotes[noteItem(float(v))]);
        break;
    case kTempoSync:
        if (v <= 0.0)
            std::strcpy(text, "SYNC");
        else
            zuzirFormat(text, "%.2f BPM", 40.0 + 460.0 * v);
        break;
    case kFeedback:
        zuzirFormat(text, "%.1f", kernel.getParameter(3) * 100.0);
        break;
    case kFeedbackLoop:
        std::strcpy(text, kernel.getParameter(8) >= 0.5f ? "ON" : "OFF");
        break;
    case kOverdrive:
        zuzirFormat(text, "%.1f", kernel.getParameter(7) * 100.0);
        break;
    case kMasterGain:
        zuzirFormat(text, "%.1f", gain);
        break;
    default:
        zuzirFormat(text, "%.1f", v * 100.0);
        break;
    }
}

void CZuzir_DualFilterDelay::render(float* const* in, float* const* out, int frames, int channels,
                                    bool replacing)
{
    // Exactly 0 follows the host; the frame only ever holds a positive finite tempo.
    if (stored[kTempoSync] == 0.0f) unitTempo = tempo;
    // The times are sent before the early return, so the kernel follows the tempo even in a call
    // that writes no output.
    kernel.setParameter(1, delayMilliseconds(0));
    kernel.setParameter(2, delayMilliseconds(1));
    if (!replacing) return;
    const int right = channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are read before either output is written, because each output needs both
        // kernel results and the buffers may be the same memory. With one channel, the second
        // kernel channel is fed from the first input.
        const float vL = kernel.process(0, in[0][i]);
        const float vR = kernel.process(1, in[right][i]);
        out[0][i] = (vL * crossA + vR * crossB) * gain;
        if (channels > 1) out[1][i] = (vL * crossB + vR * crossA) * gain;
    }
}
