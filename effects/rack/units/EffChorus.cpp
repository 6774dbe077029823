/*
 * Builds a chorus on the flanger's delay engine by translating its own parameters into the
 * flanger's and replacing the per-chunk audio loop. process hands the block to the flanger's
 * processBlock, which cuts it where the line wraps and calls back into processChunk here; the
 * finished block may then pass through clip. setParameter gives the base module the knob value as
 * set and the flanger a possibly scaled copy, so getParameter and the displayed text can differ
 * for the same knob.
 */
#include "effects/rack/units/EffChorus.h"

#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/ModulationUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The flanger ignores index 8 when set and shows it as empty text, so entries 6, 7 and 11 drive
// nothing there; 11 is handled in this class as the tone.
constexpr int kToFlanger[EffChorus::kParamCount] = {0, 1, 2, 4, 10, 11, 8, 8, 5, 6, 9, 8, 7};
constexpr int kTone = 11;
constexpr float kRampStep = 0.001f;
const char* const kLfoItems[3] = {"Sine", "Random", "Linear"};
} // namespace

EffChorus::EffChorus() : EffFlanger(kParamCount)
{
    // The chorus's own start: the longest delay, little feedback, four taps.
    EffFlanger::setParameter(4, 1.0f);
    EffFlanger::setParameter(5, 0.05f);
    EffFlanger::setParameter(11, 1.0f);
    for (LowHighToneFilter& f : toneFilter)
        f.setSampleRate(sampleRate);
    for (int k = 0; k < kParamCount; ++k)
        setParameter(k, defaultParameterValueHalf());
}

int EffChorus::chorusToFlangerIndex(int i)
{
    return i >= 0 && i < kParamCount ? kToFlanger[i] : 8;
}

void EffChorus::setParameter(int index, float value)
{
    if (index < 0 || index >= kParamCount || std::isnan(value)) return;
    const float v = clampUnit(value);
    EffModule::setParameter(index, v);
    switch (index)
    {
        case 1:
            // The chorus has no sync parameter, while the flanger's constructor leaves sync on, so
            // setting the rate also forces the free-running rate curve.
            EffFlanger::setParameter(3, 0.0f);
            EffFlanger::setParameter(1, std::max(v, 0.01f));
            break;
        case 2: EffFlanger::setParameter(2, 0.98f * v); break;
        // At knob 0 the flanger still gets 0.05 of its delay range; 0.5 becomes 0.525 and 1 stays
        // 1.
        case 3: EffFlanger::setParameter(4, 0.95f * v + 0.05f); break;
        case kTone: tone = v; break;
        // The qualified call matters: an unqualified one would come back here and read a flanger
        // index as a chorus index.
        default: EffFlanger::setParameter(kToFlanger[index], v); break;
    }
}

float EffChorus::getParameter(int index) const
{
    return EffModule::getParameter(index);
}

void EffChorus::setSampleRate(float rate)
{
    for (LowHighToneFilter& f : toneFilter)
        f.setSampleRate(rate);
    EffFlanger::setSampleRate(rate);
}

void EffChorus::reset()
{
    for (LowHighToneFilter& f : toneFilter)
        f.setSampleRate(sampleRate);
    EffFlanger::reset();
}

float EffChorus::clip(float x)
{
    const float m = std::fabs(x);
    if (m < 1.2f) return x;
    // This ceiling holds for everything above 2. A NaN fails both comparisons and therefore also
    // leaves as 1.6.
    float y = 1.6f;
    if (m <= 2.0f)
    {
        const float d = m - 1.2f;
        // The knee's slope falls from 1 at d = 0 to 0 at d = 0.8, where y is 1.2 + 0.8 * 0.5 =
        // 1.6, so it meets both neighbouring ranges without a step. An input of -1.6 has d = 0.4
        // and gives -1.5.
        y = 1.2f + d * (1.0f - d * 0.625f);
    }
    return x < 0.0f ? -y : y;
}

void EffChorus::process(float* const* in, float* const* out, int frames)
{
    processBlock(in, out, frames, true);
    // These are the knob values as set, not the flanger's scaled poles and feedback. The clipper
    // may work on out directly because processBlock was told to overwrite it.
    if (values[5] > 0.5f && values[8] > 0.7f)
        for (int ch = 0; ch < 2; ++ch)
            if (out[ch] != nullptr)
                for (int i = 0; i < frames; ++i)
                    out[ch][i] = clip(out[ch][i]);
}

void EffChorus::processChunk(float* const* in, float* const* out, int c, bool write)
{
    for (LowHighToneFilter& f : toneFilter)
    {
        f.lowpassStage.flushDenormals();
        f.highpassStage.flushDenormals();
        f.setTone(tone, 0.0f);
    }
    const bool four = poles > 0.5f;
    const float fb = invert > 0.5f ? -feedback : feedback;
    float wetLaw = 0.0f, dryLaw = 0.0f;
    mixLawGains(mix, &wetLaw, &dryLaw);
    // Only the targets change per chunk; the gains follow by at most 0.001 per sample, which keeps
    // knob moves smooth.
    dryRamp.target = dryLaw * volume;
    const float g = volume * (four ? 0.65f : 0.9f);
    wetRamp.target = wetLaw * g;
    const float centre = float(integerDelay) * 0.5f;
    const float A = centre - depthSamples;
    // The lower bound of 1 keeps the division by G from blowing up at a very small depth.
    const float G = std::max(2.0f * depthSamples, 1.0f);
    float* line = lines[0].data();
    const float* inR = in[1] != nullptr ? in[1] : in[0];

    for (int j = 0; j < c; ++j)
    {
        const float cw = wetRamp.next(kRampStep);
        const float cd = dryRamp.next(kRampStep);
        stepDelayRamp();
        const float inL = in[0][j], inRight = inR[j];
        // When adding, the existing output joins the dry term and so bypasses the tone filter.
        const float dryL = inL * cd + (write ? 0.0f : out[0][j]);
        const float dryR = inRight * cd + (write || out[1] == nullptr ? 0.0f : out[1][j]);
        const float mono = inL + inRight;
        // The chorus moves its taps every sample.
        const float l = lfo.tick(1);
        // phase moves the second tap from l to its mirror image about the centre: with centre 500
        // and l 700 it sits at 700 for phase 0, 500 for 0.5 and 300 for 1.
        const float o2 = l + 2.0f * phase * (centre - l);
        const int wi = writeIndex + j;
        float left, right, first;
        if (four)
        {
            // Runs from 0 to phase as the LFO crosses its range, moving t3 and t4 between the
            // sides in opposite directions. Their weights add up to 1 on each side, so the balance
            // shifts but not the sum.
            const float s = phase * (l - A) / G;
            const float t1 = tap(line, wi, std::min(l - offsetTotal, 0.0f));
            const float t2 = tap(line, wi, std::min(o2 - offsetTotal, 0.0f));
            const float t3 = tap(line, wi, std::min(centre + (l - centre) * 0.5f - offsetTotal, 0.0f));
            const float t4 = tap(line, wi, std::min(centre - (l - centre) * 0.5f - offsetTotal, 0.0f));
            left = cw * (t2 + s * t3 + (1.0f - s) * t4);
            right = cw * (t1 + (1.0f - s) * t3 + s * t4);
            first = t1;
        }
        else
        {
            // g is part of cw too, so in two-tap mode it counts twice in the output (0.9 * 0.9 =
            // 0.81 at full volume) and also scales the feedback.
            first = g * tap(line, wi, l - offsetTotal);
            left = cw * first;
            right = cw * g * tap(line, wi, o2 - offsetTotal);
        }
        line[wi] = mono + feedbackPart(0, fb * first);
        out[0][j] = toneFilter[0].processSample(left) + dryL;
        if (out[1] != nullptr) out[1][j] = toneFilter[1].processSample(right) + dryR;
    }
}

void EffChorus::getParameterDisplay(int index, char* text, float value)
{
    if (index == kTone)
    {
        formatValue3(value == kShowCurrentValue ? tone : value, text);
        return;
    }
    EffFlanger::getParameterDisplay(chorusToFlangerIndex(index), text, value);
}

bool EffChorus::getEffectName(char* text)
{
    std::snprintf(text, 64, "Ultra Chorus");
    return true;
}

void EffChorus::getParameterName(int index, char* text)
{
    // The unmapped parameters need their names here, since the flanger's name for index 8 is
    // empty.
    if (index == kTone)
        std::snprintf(text, 32, "Tone");
    else if (index == 6 || index == 7)
        std::snprintf(text, 32, "Unused");
    else
        EffFlanger::getParameterName(chorusToFlangerIndex(index), text);
}

int EffChorus::paramKind(int k)
{
    // The tap count is a plain knob to the flanger but a switch here, so its kind must not be
    // looked up there.
    if (k == 4) return 1;
    if (k == 5) return 2;
    if (k == 6 || k == 7) return 3;
    return EffFlanger::paramKind(chorusToFlangerIndex(k));
}

bool EffChorus::menuItemText(int k, int j, char* text)
{
    if (k != 4 || j < 0 || j > 2) return false;
    std::snprintf(text, 64, "%s", kLfoItems[j]);
    return true;
}
