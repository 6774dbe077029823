/*
 * Sweeps a resonant peak filter with the sum of a pedal position, an LFO and an envelope follower.
 * Once per block, CryBaby adds the smoothed position to WahControl's output and setPosition turns
 * the clamped sum into one filter design and gain for both channels. The channels are then
 * filtered, scaled and given a little of their own high-passed square. The envelope follows the
 * first input alone.
 */
#include "effects/circuits/WahModel.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int kWahCategory = 5;

const ParamDesc kCryBabyParams[] = {
    {{0, 0.0f, 10.0f}, "Filter", nullptr},      {{1, 0.3f, 22.2f}, "Speed", "Hz"},        {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Sensitivity", "%"},    {{1, 0.06f, 1.5f}, "Release", "Sec"},     {{2, 0.0f, 1.0f}, "Polarity", nullptr},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},  {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};

float releaseCoefficient (float seconds, float rate)
{
    // The coefficient applies once per 32-sample block: for 1 s at 48000 Hz it is 0.01^(1/1500) =
    // 0.9969, reaching 1 % after 1500 blocks.
    return float (std::pow (0.01, 32.0 / (double (seconds) * double (rate))));
}
} // namespace

WahControl::WahControl()
{
    lfo.setModulationDefaults();
    lfo.configure (0, 1.0f, 0.5f);
    release = releaseCoefficient (releaseTime, sampleRate);
}

void WahControl::setSampleRate (float rate)
{
    sampleRate = rate;
    lfo.setSampleRate (rate);
    // The coefficient depends on the rate as well as the time, so both setters recompute it.
    release = releaseCoefficient (releaseTime, rate);
    detector.fs = rate;
    detector.setHighPass (400.0f);
}

void WahControl::setRelease (float seconds)
{
    releaseTime = seconds;
    release = releaseCoefficient (seconds, sampleRate);
}

float WahControl::process (const SampleBlock* in)
{
    detector.processBlock (scratch, in[0]);
    const float energy = blockEnergy (scratch);
    // 0.03125 is 1/32, turning the block's energy into a mean before the root.
    envelope = std::sqrt (energy * 0.03125f) * (1.0f - release) + release * envelope;
    const float s = sensitivity.step();
    const float l = lfo.nextValue();
    // An LFO value of -1 adds nothing and 1 adds the full lfoDepth, so the LFO pushes upwards
    // only, while a negative polarity makes louder input lower the sweep.
    return polarity * envelope * (s * 50.0f) + (l + 1.0f) * lfoDepth * 0.5f;
}

void WahControl::reset()
{
    envelope = 0.0f;
    lfo.restart (0.0f);
    detector.clearState();
}

void WahControl::setSyncPeriod (float index)
{
    lfo.setSyncPeriod (syncPeriodA (index));
}

//==============================================================================
CryBaby::CryBaby() : TableModel (kCryBabyParams, int (std::size (kCryBabyParams)), kWahCategory, 0)
{
    setSampleRate (44100.0f, 2, -1);
}

void CryBaby::reset()
{
    for (auto& section : sections)
        section.clearState();
    for (auto& highPass : harmonicHighPass)
        highPass.clearState();
    control.reset();
}

void CryBaby::setSampleRate (float rate, int numInputs, int)
{
    inChannels = numInputs;
    // The channel count is taken before this exit, so it can change while the rate stays the same.
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& section : sections)
        section.fs = rate;
    harmonicHighPass[0].fs = rate;
    harmonicHighPass[0].setHighPass (300.0f);
    copySectionDesign (harmonicHighPass[1], harmonicHighPass[0]);
    control.setSampleRate (rate);
}

void CryBaby::applyParameter (int index, float v, float n)
{
    switch (index)
    {
        // Takes the normalised value, since the sweep works in 0..1 while the control runs 0..10.
        case 0: position.set (n); break;
        case 1: control.lfo.configure (0, v, 0.5f); break;
        case 2: control.lfoDepth = n; break;
        case 3: control.sensitivity.set (n); break;
        case 4: control.setRelease (v); break;
        case 5: control.polarity = v >= 0.5f ? -1.0f : 1.0f; break;
        case 6: control.setSyncPeriod (v); break;
        default: control.lfo.setSync (v > 0.5f); break;
    }
}

float CryBaby::setPosition (float b)
{
    // The exponential terms vanish at b = 0, giving 425 Hz, Q 9, peak 39 and gain 0.119. At b = 1
    // they give 2140 Hz, Q 2.3, peak 26 and gain 0.56.
    const float a = std::pow (80.0f, b) - 1.0f;
    const float gain = a * 0.005582278f + 0.119f;
    const float q = 9.0f - (std::pow (10.0f, b) - 1.0f) * 0.74444443f;
    const float f = (std::pow (56.0f, b) - 1.0f) * 31.181818f + 425.0f;
    sections[0].setPeak (39.0f - a * 0.16455697f, f, q);
    // Copying the design alone preserves the second channel's own history.
    copySectionDesign (sections[1], sections[0]);
    return gain;
}

void CryBaby::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float p = position.step();
    const float c = control.process (inputs);
    const float b = c + p;
    // A NaN sum fails the first comparison and becomes 0, so it never reaches the filter design.
    const float g = setPosition (b > 0.0f ? (b < 1.0f ? b : 1.0f) : 0.0f);
    for (int k = 0; k < inChannels && k < 2; ++k)
    {
        float* out = outputs[k];
        sections[k].processBlock (out, inputs[k]);
        scaleBlock (out, g);
        // Squaring a sine gives a constant plus its double frequency; the high-pass takes out the
        // constant before a tenth is mixed back. The square is taken after the gain, so the added
        // harmonic grows with the output level.
        multiplyBlocks (scratch, out, out);
        harmonicHighPass[k].process (scratch);
        accumulateScaledBlock (out, scratch, 0.1f);
    }
}
