/*
 * Turns 0..1 knobs into a swept all-pass chain with feedback and runs it sample by sample.
 * setParameter clamps and stores a knob, then re-derives only what depends on it: LFO rate, sweep
 * bounds, stage count, feedback or gains. process reads those derived values, moves the LFO every
 * sample, refreshes the shared coefficients every fourth one, and sends each channel through its
 * own stages, feedback loop and mix ramps. A new sample rate must re-derive the LFO set-up and the
 * bounds, since both are relative to it.
 */
#include "effects/rack/units/EffPhaser.h"

#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/ModulationUnits.h"
#include "dsp/DenormalFlush.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const kNames[EffPhaser::kParamCount] = {"% Mix", "Rate ", "Depth ", "Sync ",
                                                    "Poles ", "MaxDelay  ", "FeedBack", "Volume "};
const float kDefaults[EffPhaser::kParamCount] = {1.0f, 0.32f, 1.0f, 1.0f, 0.0f, 0.52f, 0.735f, 0.935f};
/** Samples over which a mix change glides. */
constexpr int kMixGlide = 128;
/** Frames between coefficient updates. */
constexpr int kCoefficientPeriod = 4;
} // namespace

void EffPhaser::GainRamp::aim(float t, int samples)
{
    target = t;
    // The floor keeps a tiny change from stalling: near 1.0 a step below about 0.00000003 would be
    // lost in float rounding and current would never arrive. A change from 0 to 1 over 128 samples
    // steps by 1/128.
    const float s = std::max(std::fabs(t - current) / float(samples), 0.000001f);
    step = t >= current ? s : -s;
}

float EffPhaser::GainRamp::next()
{
    if (current != target)
    {
        current += step;
        // Snapping on overshoot makes current equal target exactly, which is what ends the ramp.
        if ((step > 0.0f && current > target) || (step < 0.0f && current < target)) current = target;
    }
    return current;
}

EffPhaser::EffPhaser() : EffModule(nullptr, 1, kParamCount)
{
    lfo.setUpdateRate(sampleRate);
    lfo.reset(0.5f);
    // Rate is applied before sync is set and depth before the centre, but cases 3 and 5 derive
    // both again, so the order of this loop does not matter.
    for (int k = 0; k < kParamCount; ++k)
        setParameter(k, kDefaults[k]);
}

void EffPhaser::applyRate()
{
    lfo.setUpdateRate(sampleRate > 0.0f ? sampleRate : 44100.0f);
    lfo.configure(3, modulationRateHz(values[1], values[3] >= 0.5f, tempo), 0.5f);
}

// Gives the sweep bounds as fractions of half the sample rate. With centre 1144 Hz (knob 0.52),
// depth 1 and 44100 Hz, lower is 0 and upper is 2288 / 22050, about 0.104. Depth 0 makes both
// equal, so the sweep stands still.
void EffPhaser::applyRange()
{
    const float depth = values[2];
    const float nyquist = sampleRate * 0.5f;
    lower = centreHz * (1.0f - depth) / nyquist;
    upper = centreHz * (1.0f + depth) / nyquist;
}

void EffPhaser::setSampleRate(float hz)
{
    EffModule::setSampleRate(hz);
    loop.setSampleRate(sampleRate);
    // The sweep and the LFO are kept in Hz, so they follow the new rate.
    applyRate();
    applyRange();
    reset();
}

void EffPhaser::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    if (values[3] >= 0.5f) applyRate();
}

void EffPhaser::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BilinSection& s : stage[c])
            s.clearState();
    }
    loop.clear();
}

void EffPhaser::setParameter(int index, float value)
{
    if (index < 0 || index >= kParamCount || std::isnan(value)) return;
    const float x = clampUnit(value);
    EffModule::setParameter(index, x);
    switch (index)
    {
        case 0:
            for (int c = 0; c < 2; ++c)
            {
                wet[c].aim(x, kMixGlide);
                dry[c].aim(1.0f - x, kMixGlide);
            }
            break;
        case 1:
        case 3: applyRate(); break;
        case 2: applyRange(); break;
        case 4: stages = x > 0.000001f ? kMaxStages : 4; break;
        case 5:
            centreHz = std::max(x, 0.05f) * 2200.0f;
            applyRange();
            break;
        // The all-pass stages have unity gain, so a feedback below 1 is what makes the loop decay.
        case 6: feedback = std::min(x, 0.95f); break;
        default: volume = x; break;
    }
}

// Both channels get the same corner. All eight stages are written even when four run, so a switch
// to eight finds them up to date. A position m of 0.1 gives a = 0.9 / 1.1, about 0.818.
void EffPhaser::setCoefficients(float m)
{
    const float a = (1.0f - m) / (1.0f + m);
    for (int c = 0; c < 2; ++c)
        for (BilinSection& s : stage[c])
        {
            // y = s - a t; s = a y + t: the all-pass (-a + z^-1) / (1 - a z^-1).
            s.b0 = -a;
            s.b1 = 1.0f;
            s.a1 = a;
        }
}

void EffPhaser::process(float* const* in, float* const* out, int frames)
{
    const int channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    for (int i = 0; i < frames; ++i)
    {
        // cos of the phase: the sine read a quarter cycle ahead.
        const float v = lfo.nextValueAt(0.75f);
        // countdown starts at 0, so the very first sample sets the coefficients, then samples 4, 8
        // and so on. It carries over between calls, so the block size does not shift the pattern.
        if (--countdown <= 0)
        {
            countdown = kCoefficientPeriod;
            setCoefficients(sweepPosition(v));
        }
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[c][i];
            float t = feedback * loop.read(c) + x;
            for (int s = 0; s < stages; ++s)
                t = stage[c][s].processSample(t);
            // The loop takes the chain's output before mix and volume, so neither knob alters the
            // feedback.
            loop.store(c, t);
            out[c][i] = (x * dry[c].next() + t * wet[c].next()) * volume;
        }
        loop.advance();
    }
    for (int c = 0; c < 2; ++c)
    {
        flushDenormals(loop.last(c));
        for (BilinSection& s : stage[c])
            flushDenormals(s.x1, s.y1);
    }
}

void EffPhaser::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    const float x = getParameter(index);
    switch (index)
    {
        case 0: std::snprintf(text, 32, "%d", int(x * 100.0f)); break;
        case 1: formatRate(x, values[3] > 0.5f, text); break;
        case 3: std::snprintf(text, 32, "%s", x < 0.5f ? "off" : "on"); break;
        case 4: break;
        // The same 0.05 floor as in setParameter, so the text stops falling where the centre does.
        case 5: formatValue3(std::max(x, 0.05f) * 0.1f, text); break;
        case 7: formatDecibels(x, text); break;
        default:
            if (index >= 0 && index < kParamCount) formatValue3(x, text);
            break;
    }
}

bool EffPhaser::getEffectName(char* text)
{
    std::snprintf(text, 64, "EZ-Phaser");
    return true;
}

void EffPhaser::getParameterName(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < kParamCount ? kNames[index] : "");
}

int EffPhaser::paramKind(int k)
{
    return k == 4 ? 1 : (k == 3 ? 2 : 0);
}

float EffPhaser::paramDefault(int k)
{
    return k >= 0 && k < kParamCount ? kDefaults[k] : 0.0f;
}

bool EffPhaser::menuItemText(int k, int j, char* text)
{
    if (k != 4 || j < 0 || j > 1) return false;
    std::snprintf(text, 64, "%s", j == 0 ? "Four" : "Eight");
    return true;
}
