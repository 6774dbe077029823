/*
 * Turns one LFO value per block into a gain and a balance for a stereo signal. setParameter passes
 * speed, depth and wave to the LFO and makes a slew step from age; level and panning wait in the
 * stored values until gainAndPan reads them. process ticks the LFO, lets slewCurrent chase the
 * result, converts it and ramps the samples. A new sample rate also resets the ramp and the LFO.
 */
#include "effects/rack/units/VintageTremolo.h"

#include "effects/rack/units/ModulationUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const kNames[VintageTremolo::kParamCount] = {"Speed", "Depth", "Age", "Wave", "Level", "Panning"};
const float kDefaults[VintageTremolo::kParamCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f};
const char* const kWaves[3] = {"Opto", "Sine", "Triangle"};
/** LFO waveform of each "Wave" item: square, sine, triangle. */
const int kWaveforms[3] = {3, 0, 2};
} // namespace

VintageTremolo::VintageTremolo() : EffModule(nullptr, 1, kParamCount)
{
    // With a centre of zero the LFO value is a signed offset, which gainAndPan adds to its own
    // middle.
    lfo.setCenter(0.0f);
    for (int k = 0; k < kParamCount; ++k)
        setParameter(k, kDefaults[k]);
}

float VintageTremolo::speedToHz(float x)
{
    // Two straight lines that meet at 4.5 Hz: 0.25 gives 2.4 Hz, 0.75 gives 8.75 Hz.
    return x < 0.5f ? 2.0f * x * 4.2f + 0.3f : (x - 0.5f) * 17.0f + 4.5f;
}

void VintageTremolo::setSampleRate(float rate)
{
    EffModule::setSampleRate(rate);
    lfo.setSampleRate(rate);
    reset();
}

void VintageTremolo::reset()
{
    gainPan.reset();
    lfo.restart(0, 0.0f, 0.0f);
    lfo.setFadeIn(0.0f);
}

void VintageTremolo::setParameter(int index, float value)
{
    if (index < 0 || index >= kParamCount || std::isnan(value)) return;
    const float x = clampUnit(value);
    EffModule::setParameter(index, x);
    switch (index)
    {
        case 0: lfo.setRate(speedToHz(x)); break;
        case 1: lfo.setDepth(x * 0.5f); break;
        // The largest move per process call, not per sample: 1 at age 0, 0.1 at 0.5, 0.01 at 1, so
        // a high age rounds off and shrinks fast swings.
        case 2: slewStep = std::max(std::pow(10.0f, -2.0f * x), 1e-6f); break;
        case 3:
        {
            const int item = paramToInt(x);
            if (item >= 0 && item < 3) lfo.setWaveform(kWaveforms[item]);
            break;
        }
        default: break;
    }
}

void VintageTremolo::gainAndPan(float d, float& gain, float& pan) const
{
    const float level = faderToGain(values[4]);
    // Any non-zero value, the default 0.5 included, selects panning; depth then acts only through
    // d, and the make-up gains below are skipped.
    if (values[5] != 0.0f)
    {
        pan = 0.5f + d;
        gain = level;
        return;
    }
    const float g = values[1];
    const float m = faderToGain(faderPositionForDb(1));
    // The middle drops by half the depth, so a swing of that size peaks at 1: depth 0.5 with d =
    // -0.25..0.25 gives 0.5..1. The powers of m make up for the lost loudness.
    gain = std::pow(m, g) * (1.0f - g * 0.5f + d) * m;
    const float age = values[2];
    // The exponent starts from 0 at age 0.5, so the boost sets in without a jump and is complete
    // at age 1.
    if (age > 0.5f) gain *= std::pow(faderToGain(faderPositionForDb(6)), 2.0f * age - 1.0f);
    gain *= level;
    pan = 0.5f;
}

void VintageTremolo::process(float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    const float v = lfo.tick(frames);
    slewTarget = v;
    // min and max stop the step at the target: with a step of 0.1, going from 0 to 0.25 takes 0.1,
    // 0.2, 0.25.
    if (slewCurrent < slewTarget)
        slewCurrent = std::min(slewCurrent + slewStep, slewTarget);
    else if (slewCurrent > slewTarget)
        slewCurrent = std::max(slewCurrent - slewStep, slewTarget);
    float gain = 1.0f, pan = 0.5f;
    gainAndPan(slewCurrent, gain, pan);

    processAsStereo(in, out, frames, [&](float* const* i, float* const* o, int n) {
        // The ramp works in place on the output, so the input is copied there first unless both
        // are the same buffer.
        for (int c = 0; c < 2; ++c)
            if (o[c] != i[c]) std::memcpy(o[c], i[c], sizeof(float) * size_t(n));
        float* lefts[1] = {o[0]};
        float* rights[1] = {o[1]};
        gainPan.applyBalanceRamped(lefts, rights, 1, pan, gain, n);
    });
}

void VintageTremolo::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    const float x = getParameter(index);
    switch (index)
    {
        case 0: std::snprintf(text, 32, "%.1f Hz", speedToHz(x)); break;
        case 1: std::snprintf(text, 32, "%.1f", x); break;
        case 2: std::snprintf(text, 32, "%.3f", x * 0.639f + 0.006f); break;
        case 4: faderToDbText(x, text); break;
        default: break;
    }
}

bool VintageTremolo::getEffectName(char* text)
{
    std::snprintf(text, 64, "Vintage Tremolo");
    return true;
}

void VintageTremolo::getParameterName(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < kParamCount ? kNames[index] : "");
}

int VintageTremolo::paramKind(int k)
{
    return k == 3 ? 1 : (k == 5 ? 2 : 0);
}

float VintageTremolo::paramDefault(int k)
{
    return k >= 0 && k < kParamCount ? kDefaults[k] : 0.0f;
}

bool VintageTremolo::menuItemText(int k, int j, char* text)
{
    if (k != 3 || j < 0 || j > 2) return false;
    std::snprintf(text, 64, "%s", kWaves[j]);
    return true;
}
