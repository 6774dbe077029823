/*
 * Runs four flangers as tuned resonators on the same input and adds their outputs to the scaled
 * dry signal. setParameter() stores a value and passes on what follows from it: root, pitch and
 * polarity together decide each resonator's note, which tune() turns into a delay setting. Mix,
 * levels, master and spread are not passed on but read from the stored values in every process()
 * call. process() lets each resonator write to its own buffer, because the dry input must stay
 * intact until all four have read it.
 */
#include "effects/rack/units/QuadResonators.h"

#include "dsp/FastMath.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
/** MIDI note of root item 0 (C1). */
constexpr int kLowestRoot = 24;

// Pitch and level have four consecutive slots each: resonator k uses k + 1 for its pitch and
// kFirstLevel + k for its level.
constexpr int kMix = 0, kRoot = 5, kFeedback = 6, kPolarity = 7, kFirstLevel = 8, kMaster = 12, kSpread = 13,
              kTone = 14;

float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

QuadResonators::QuadResonators() : EffModule(nullptr, 1, kNumParams)
{
    tailKind = 1;
    // This setup must come before the defaults loop, which overwrites flanger parameters 4, 5 and
    // 6 through the unit's own pitch, feedback and polarity. The first pitch calls there tune with
    // root and polarity still missing, but indices 5 and 7 tune all four again.
    for (EffFlanger& r : resonators)
    {
        r.setSampleRate(sampleRate);
        r.reset();
        r.setParameter(3, 0.0f);
        r.setParameter(0, 1.0f);
        r.setParameter(1, 0.0f);
        r.setParameter(2, 0.0f);
        r.setParameter(4, 0.16f);
        r.setParameter(11, intToParam(1));
        r.setParameter(5, 0.5f);
        r.setParameter(7, 1.0f);
        r.setParameter(9, 1.0f);
        r.setParameter(6, 0.0f);
        r.setParameter(4, 0.5f);
        r.setParameter(5, 0.5f);
    }
    // The unit starts at the registry's defaults, as a rack slot shows them.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, paramDefault(i));
}

int QuadResonators::pitchOffset(float x)
{
    // Written as a negated test so that NaN also ends up at -24.
    if (!(x > 0.0f)) return -24;
    if (x >= 1.0f) return 24;
    // Splits the range into 49 equal steps, so 0.5 gives floor(24.5) - 24 = 0 semitones. Without
    // the test above, 1 would give 25.
    return int(std::floor(49.0f * x)) - 24;
}

int QuadResonators::noteOf(int k) const
{
    // The 24 is the MIDI note of root item 0. Root item 12 with an offset of +7 is note 43, or 55
    // with the polarity on.
    const int n = rootItem + pitchOffset(getParameter(k + 1)) + 24;
    return getParameter(kPolarity) > 0.01f ? n + 12 : n;
}

void QuadResonators::tune(int k)
{
    // Equal temperament with A at 440 Hz on note 69.
    const float f = noteToHzFromReference(noteOf(k), 220.0f);
    // The setting is proportional to the period: note 69 at 440 Hz gives about 0.182, and an
    // octave lower gives twice that, about 0.364. The octave that noteOf() adds for polarity
    // therefore halves the delay setting.
    resonators[k].setParameter(4, 80.0f / f);
}

void QuadResonators::setParameter(int index, float value)
{
    if (std::isnan(value) || index < 0 || index >= kNumParams) return;
    EffModule::setParameter(index, value);
    // Read back so that the code below works with what the base class stored, not with the raw
    // argument.
    value = values[index];
    switch (index)
    {
    case 1:
    case 2:
    case 3:
    case 4: tune(index - 1); break;
    case kRoot:
    {
        // A choice past the menu leaves the root as it was.
        const int r = paramToInt(value);
        // noteOf() reads rootItem and not the stored value, so a refused choice retunes to the
        // same root.
        if (r >= 0 && r < kRootItems) rootItem = r;
        for (int k = 0; k < kResonators; ++k)
            tune(k);
        break;
    }
    case kFeedback:
        for (EffFlanger& r : resonators)
            r.setParameter(5, 0.8f + 0.2f * value);
        break;
    case kPolarity:
        for (int k = 0; k < kResonators; ++k)
        {
            resonators[k].setParameter(6, value);
            // Needed because polarity also shifts the note by an octave.
            tune(k);
        }
        break;
    case kTone:
    {
        float a = value;
        for (EffFlanger& r : resonators)
        {
            // The exponent builds up from one resonator to the next, so each is brighter than the
            // one before. At 0.5, a runs 0.616, 0.712, 0.788, 0.847; at 0 and at 1 all four are
            // equal.
            a = std::pow(a, 0.7f);
            const float c = a * 0.61f + 0.39f;
            r.setFeedbackTone(c);
            // Kept for the display only, and the last resonator's figure remains: at 0.5 its c is
            // about 0.907, which shows as roughly 14.6 kHz.
            lastToneCutoff = 19500.0f * c * c * c + 50.0f;
        }
        break;
    }
    default: break;
    }
}

void QuadResonators::getParameterDisplay(int index, char* text, float)
{
    const float stored = getParameter(index);
    if (index >= 1 && index <= 4)
        std::snprintf(text, 32, "%+d semitones", pitchOffset(stored));
    else if ((index >= kFirstLevel && index < kFirstLevel + kResonators) || index == kMaster)
        faderToDbText(0.75f * stored, text);
    else if (index == kTone && stored <= 0.0f)
        std::snprintf(text, 32, "Dark");
    else if (index == kTone && stored >= 1.0f)
        std::snprintf(text, 32, "Bright");
    else if (index == kTone)
    {
        formatDecimal(double(lastToneCutoff) / 1000.0, text, 3);
        std::strcat(text, " kHz");
    }
    else
        std::snprintf(text, 32, "%.2f", double(stored));
}

bool QuadResonators::getEffectName(char* text)
{
    std::snprintf(text, 64, "Quad Resonators");
    return true;
}

void QuadResonators::getParameterName(int index, char* text)
{
    // The null entries are the numbered names, which the first two branches build, so they never
    // reach the last snprintf.
    static const char* const names[kNumParams] = {"Mix", nullptr, nullptr, nullptr, nullptr, "Root Note",
                                                  "Feedback", "Polarity", nullptr, nullptr, nullptr, nullptr,
                                                  "Master", "Spread", "Tone"};
    if (index >= 1 && index <= 4)
        std::snprintf(text, 64, "Pitch%d", index);
    else if (index >= kFirstLevel && index < kFirstLevel + kResonators)
        std::snprintf(text, 64, "Level%d", index - kFirstLevel + 1);
    else
        std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? names[index] : "");
}

void QuadResonators::setSampleRate(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    for (EffFlanger& r : resonators)
        r.setSampleRate(hz);
    // Also tunes the resonators again after the rate change.
    reset();
}

void QuadResonators::reset()
{
    for (int k = 0; k < kResonators; ++k)
    {
        // The order is reset, rate, then tuning, so the delay setting is the last thing each
        // flanger receives.
        resonators[k].reset();
        resonators[k].setSampleRate(sampleRate);
        tune(k);
    }
}

void QuadResonators::process(float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    if (frames > 128) frames = 128;
    float* left = out[0];
    float* right = in[1] != nullptr && out[1] != nullptr ? out[1] : spare;
    if (left != in[0]) std::memmove(left, in[0], sizeof(float) * size_t(frames));
    if (right == spare)
        std::memcpy(spare, in[0], sizeof(float) * size_t(frames));
    else if (right != in[1])
        std::memmove(right, in[1], sizeof(float) * size_t(frames));

    const float master = faderToGain(0.75f * getParameter(kMaster));
    const float x = clamp01(getParameter(kMix));
    // Both gains are curved so that neither drops quickly near the middle: at 0.5 each is 0.75, at
    // 0 only the dry signal is left and at 1 only the wet.
    const float wet = 1.0f - (1.0f - x) * (1.0f - x);
    const float dry = 1.0f - x * x;
    const float spread = getParameter(kSpread);
    float* inputs[2] = {left, right};
    for (int k = 0; k < kResonators; ++k)
    {
        XjAudioBuffer& b = buffers[k];
        b.frameCount = uint32_t(frames);
        float* outputs[2] = {b.left(), b.right()};
        resonators[k].process(inputs, outputs, frames);
        const float gain = wet * master * faderToGain(0.75f * getParameter(kFirstLevel + k));
        // Even resonators move to one side and odd ones to the other: a spread of 0.5 puts them at
        // 0.25 and 0.75, and 0 puts all four at the centre.
        const float pan = k % 2 == 0 ? 0.5f - spread / 2.0f : 0.5f + spread / 2.0f;
        b.applyBalance(pan, gain);
    }
    // Must follow the loop above, since left and right are both the resonators' input and the
    // output.
    dryGain.applyGain(left, right, dry, frames);
    for (int k = 0; k < kResonators; ++k)
        for (int i = 0; i < frames; ++i)
        {
            left[i] += buffers[k].left()[i];
            right[i] += buffers[k].right()[i];
        }
}

int QuadResonators::paramKind(int k)
{
    if (k == kRoot) return 1;
    if (k == kPolarity) return 2;
    return 0;
}

float QuadResonators::paramDefault(int k)
{
    // The four levels and the master start at full; a pitch of 0.5 means no offset.
    return (k >= kFirstLevel && k <= kMaster) ? 1.0f : 0.5f;
}

bool QuadResonators::menuItemText(int k, int j, char* text)
{
    if (k != kRoot || j < 0 || j >= kRootItems) return false;
    const int note = kLowestRoot + j;
    // Note 24 gives 24 / 12 - 1 = 1, so item 0 is "C1", and item 60, note 84, is "C6".
    std::snprintf(text, 64, "%s%d", kNoteNames[note % 12], note / 12 - 1);
    return true;
}
