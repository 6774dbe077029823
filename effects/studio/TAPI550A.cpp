/*
 * Equalises one or two channels with low, two mid and high bands, adds a soft saturation between
 * the mids and the high band, and can limit the range with a band pass. Parameter changes redesign
 * the affected sections for channel 0 and copy them to channel 1, or store a target that process
 * glides to. A cue setting makes process play one band alone. Low gain is the one band control
 * that glides: its setter only moves the target, and process redesigns the band as the glide
 * advances.
 */
#include "effects/studio/TAPI550A.h"

#include "effects/circuits/AnalogDesign.h"
#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Row order must match the parameter indices, as must kDefaults below, because both are read with
// the same index.
const ParamDesc kParams[TAPI550A::kParamCount] = {
    {{0, -15.0f, 15.0f}, "Gain", "dB"},      {{0, -15.0f, 15.0f}, "Out Level", "dB"},
    {{0, 0.0f, 1.0f}, "High Freq", nullptr}, {{0, 0.0f, 1.0f}, "High Gain", nullptr},
    {{2, 0.0f, 1.0f}, "High Mode", nullptr}, {{2, 0.0f, 1.0f}, "High Power", nullptr},
    {{0, 0.0f, 1.0f}, "Mid1 Freq", nullptr}, {{0, 0.0f, 1.0f}, "Mid1 Gain", nullptr},
    {{2, 0.0f, 1.0f}, "Mid1 Power", nullptr}, {{0, 0.0f, 1.0f}, "Mid2 Freq", nullptr},
    {{0, 0.0f, 1.0f}, "Mid2 Gain", nullptr}, {{2, 0.0f, 1.0f}, "Mid2 Power", nullptr},
    {{0, 0.0f, 1.0f}, "Low Freq", nullptr},  {{0, 0.0f, 1.0f}, "Low Gain", nullptr},
    {{2, 0.0f, 1.0f}, "Low Mode", nullptr},  {{2, 0.0f, 1.0f}, "Low Power", nullptr},
    {{2, 0.0f, 1.0f}, "BPF Power", nullptr}, {{2, 0.0f, 4.0f}, "Cue", nullptr},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr}, {{2, 0.0f, 1.0f}, "Saturation", nullptr},
};

/** Native values at construction (Mode 1 is the shelf); NaN falls back to these. */
const float kDefaults[TAPI550A::kParamCount] = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f,
                                                0.5f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// One row each for the low band, the two mids and the high band, with five frequencies spaced
// evenly along the knob. Neighbouring rows meet at 400 and 4900 Hz.
const float kBandPoints[3][5] = {{50.0f, 100.0f, 200.0f, 300.0f, 400.0f},
                                 {400.0f, 790.0f, 1450.0f, 2930.0f, 4900.0f},
                                 {4900.0f, 7000.0f, 9800.0f, 12000.0f, 15000.0f}};

// One call per block covers 8% of the remaining distance; tiny values become exactly 0 so that a
// fading gain arrives.
void smooth (float& current, float target)
{
    current += (target - current) * 0.08f;
    if (std::fabs (current) < 1e-6f) current = 0.0f;
}
} // namespace

const ParamDesc* TAPI550A::parameterTable() { return kParams; }

// Maps -1..1 to -12..12 dB, symmetric about 0. The first 0.6 of travel gives 10 dB per unit and
// the rest 15, so 0.8 gives 6 + 3 = 9 dB. Beyond 1 it holds at 12.
float TAPI550A::gainLaw (float x)
{
    const float m = std::fabs (x);
    const float dB = m < 0.6f ? 10.0f * m : m < 1.0f ? 6.0f + 15.0f * (m - 0.6f) : 12.0f;
    return x < 0.0f ? -dB : dB;
}

// Interpolates in a straight line between neighbouring points: row 1 at knob 0.6 gives q = 2.4, so
// k = 2, f = 0.4 and 1450 + 0.4 * 1480 = 2042 Hz.
float TAPI550A::bandFrequency (int row, float knob)
{
    const float q = 4.0f * std::clamp (knob, 0.0f, 1.0f);
    // At knob 1, q is 4; holding k at 3 with f = 1 reaches the last point without reading past the
    // row.
    const int k = std::min (int (q), 3);
    const float f = q - float (k);
    return kBandPoints[row][k] + (kBandPoints[row][k + 1] - kBandPoints[row][k]) * f;
}

TAPI550A::TAPI550A()
{
    clipper.configure (1, 1.4f, -1.4f, 0.7f, -0.7f);
    // Must come before setSampleRate, which designs the low band from this value; 0.5 is 0 dB.
    lowGainGlide.value = lowGainGlide.target = 0.5f;
    setSampleRate (44100.0f, 2, 2);
    reset();
    saturationOn = true;
}

void TAPI550A::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* s : {&low[c], &mid1[c], &mid2[c], &high[c], &bandPassHigh[c], &bandPassLow[c],
                                 &saturationLowPass[c]})
            s->clearState();
        dcBlock[c].clearState();
        oversampler[c].reset();
    }
    // A Low Gain glide still under way lands on its target, and the band follows it.
    const bool moving = lowGainGlide.active != 0;
    lowGainGlide.value = lowGainGlide.target;
    lowGainGlide.active = 0;
    if (moving) designLow();
    meter = 0.0f;
}

// Takes the channel count in any case, but redesigns only for a new positive rate.
void TAPI550A::setSampleRate (float rate, int numInputs, int)
{
    channels = std::clamp (numInputs, 1, 2);
    if (! (rate > 0.0f) || rate == fs) return;
    fs = rate;
    for (int c = 0; c < 2; ++c)
    {
        // saturationLowPass is left out because its rate depends on oversampling;
        // designSaturationLowPass sets it.
        for (BiquadSection* s : {&low[c], &mid1[c], &mid2[c], &high[c], &bandPassHigh[c], &bandPassLow[c]})
            s->fs = fs;
        dcBlock[c].fs = fs;
        // The saturation adds even powers of the signal, which carry a constant offset; this
        // high-pass, run straight after it, takes the offset out.
        dcBlock[c].setHighPass (11.0f);
    }
    designLow();
    designMid (mid1, mid1Freq, mid1Gain, mid1Off, kCueMid1);
    designMid (mid2, mid2Freq, mid2Gain, mid2Off, kCueMid2);
    designHigh();
    designBandPass();
    designSaturationLowPass();
}

void TAPI550A::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 6;
    info.flags = 0;
    // Matches the delay that saturate gives the direct signal while oversampling is on.
    info.latency = oversample ? 3 : 0;
}

float TAPI550A::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

// Stores the value, redesigns what depends on it and returns the normalised value; an unknown
// index gives -1. convertOnly stops before any state changes.
float TAPI550A::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    // Also limits v itself, so the cases below work with a value inside the parameter's range.
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kGain: inputGainTarget = decibelsToGain (v); break;
        case kOutLevel: outputGainTarget = decibelsToGain (v); break;
        case kHighFreq: highFreq = v, designHigh(); break;
        case kHighGain: highGain = v, designHigh(); break;
        case kHighMode: highBell = v < 0.5f, designHigh(); break;
        case kHighPower: highOff = v < 0.5f, designHigh(); break;
        // The mid settings are only stored here; the index tests after the switch redesign the
        // band once for any of its three parameters.
        case kMid1Freq: mid1Freq = v; break;
        case kMid1Gain: mid1Gain = v; break;
        case kMid1Power: mid1Off = v < 0.5f; break;
        case kMid2Freq: mid2Freq = v; break;
        case kMid2Gain: mid2Gain = v; break;
        case kMid2Power: mid2Off = v < 0.5f; break;
        case kLowFreq: lowFreq = v, designLow(); break;
        // No redesign here: process calls designLow as the glide steps, which spreads the
        // coefficient change over several blocks.
        case kLowGain: lowGainGlide.target = v, lowGainGlide.active = 1; break;
        case kLowMode: lowBell = v < 0.5f, designLow(); break;
        case kLowPower: lowOff = v < 0.5f, designLow(); break;
        case kBpfPower: bandPassOn = v > 0.5f, designBandPass(); break;
        case kCue:
            cue = int (v);
            // Both the band being cued and the one being released need new coefficients, so the
            // four are redesigned together.
            designHigh();
            designMid (mid1, mid1Freq, mid1Gain, mid1Off, kCueMid1);
            designMid (mid2, mid2Freq, mid2Gain, mid2Off, kCueMid2);
            designLow();
            break;
        // The saturation low-pass runs at twice the rate when oversampling, so it has to be
        // redesigned with the switch.
        case kOversampling: oversample = v > 0.5f, designSaturationLowPass(); break;
        case kSaturation: saturationOn = v > 0.5f; break;
        default: break;
    }
    // Relies on each mid's frequency, gain and power having consecutive indices.
    if (index >= kMid1Freq && index <= kMid1Power) designMid (mid1, mid1Freq, mid1Gain, mid1Off, kCueMid1);
    if (index >= kMid2Freq && index <= kMid2Power) designMid (mid2, mid2Freq, mid2Gain, mid2Off, kCueMid2);
    return norm;
}

// Shows nothing up to 0.2 and full scale from about 0.533; 0.4 gives 0.6, squared to 0.36.
float TAPI550A::getMeterValue (int)
{
    const float x = std::min (std::max (meter - 0.2f, 0.0f) * 3.0f, 1.0f);
    return x * x;
}

// Designs a bell from a 0..1 gain, where 0.5 is flat. A cued band ignores the gain knob and uses d
// = 0.8, which is 9 dB.
void TAPI550A::designBell (BiquadSection* band, float frequency, float gain, bool cued)
{
    const float d = cued ? 0.8f : 2.0f * gain - 1.0f;
    const float dB = gainLaw (d);
    const float w = 6.2831855f * frequency;
    // The bell narrows as gain moves away from the centre: k falls from about 4.76 near 0 to 1.71
    // at half travel and 0.885 at either end.
    const float k = 1.0f / (0.92f * std::pow (std::fabs (d), 1.3f) + 0.21f);
    if (std::fabs (dB) < 0.01f)
        band[0].setIdentity();
    else if (dB > 0.0f)
    {
        const float A = decibelsToGain (dB);
        // Without its outer numerator terms the cued section becomes a band-pass that peaks at A,
        // so only the region around the frequency is heard.
        const float b2 = cued ? 0.0f : 1.0f, b0 = cued ? 0.0f : w * w;
        designBiquadFromAnalog (band[0], fs, b2, A * k * w, b0, 1.0f, k * w, w * w);
    }
    else
    {
        const float A = decibelsToGain (-dB);
        // A moves to the denominator, which makes a cut the exact inverse of a boost of the same
        // size and frequency.
        designBiquadFromAnalog (band[0], fs, 1.0f, k * w, w * w, 1.0f, A * k * w, w * w);
    }
    copyCoefficients (band[1], band[0]);
}

void TAPI550A::designMid (BiquadSection* band, float freq, float gain, bool off, int cueValue)
{
    const bool cued = cue == cueValue;
    // Cueing overrides the power switch, so a band that is off can still be listened to.
    if (off && ! cued)
    {
        band[0].setIdentity();
        copyCoefficients (band[1], band[0]);
        return;
    }
    designBell (band, bandFrequency (1, freq), gain, cued);
}

void TAPI550A::designLow()
{
    const bool cued = cue == kCueLow;
    const float F = bandFrequency (0, lowFreq);
    if (lowOff && ! cued)
        low[0].setIdentity();
    else if (lowBell)
    {
        // Returning here is enough, since designBell has already copied the result to channel 1.
        designBell (low, F, lowGainGlide.value, cued);
        return;
    }
    else
    {
        const float dB = gainLaw (2.0f * lowGainGlide.value - 1.0f);
        BilinSection shelf;
        shelf.fs = fs;
        // The corner drops towards the chosen frequency as gain grows: with F = 100 Hz it is about
        // 438 Hz near 0 dB, 219 at 6 dB and 110 at 12 dB.
        const float corner = F * std::pow (10.0f, (12.0f - std::fabs (dB)) * 0.05f) * 1.1f;
        if (cued) shelf.setLowPass (corner);
        else shelf.setLowShelf (corner, decibelsToGain (dB));
        // Stored in second-order form so that process runs the same kind of section for shelf and
        // bell.
        setFromFirstOrder (low[0], shelf);
    }
    copyCoefficients (low[1], low[0]);
}

// Mirrors designLow at the top of the range, but reads its gain straight from the knob without a
// glide.
void TAPI550A::designHigh()
{
    const bool cued = cue == kCueHigh;
    const float F = bandFrequency (2, highFreq);
    if (highOff && ! cued)
        high[0].setIdentity();
    else if (highBell)
    {
        designBell (high, F, highGain, cued);
        return;
    }
    else
    {
        const float dB = gainLaw (2.0f * highGain - 1.0f);
        BilinSection shelf;
        shelf.fs = fs;
        // The corner rises with gain: with F = 9800 Hz it goes from about 2051 Hz near 0 dB to
        // 8167 Hz at 12 dB.
        const float corner = F * std::pow (10.0f, -(12.0f - std::fabs (dB)) * 0.05f) * 0.8333333f;
        if (cued) shelf.setHighPass (corner);
        else shelf.setHighShelf (corner, decibelsToGain (dB));
        setFromFirstOrder (high[0], shelf);
    }
    copyCoefficients (high[1], high[0]);
}

// The edges are fixed, so only the switch and the sample rate call for a redesign. Switched off,
// both sections become identities and stay in the chain.
void TAPI550A::designBandPass()
{
    for (int c = 0; c < 2; ++c)
    {
        if (bandPassOn)
        {
            bandPassLow[c].setFromQuadratics (0.0f, 0.0f, 1.5790435e10f, 1.0f, 251320.0f, 1.5790435e10f);
            bandPassHigh[c].setAnalogCoefficients (1.0, 0.0, 0.0, 1.0, 376.98, 35528.48);
        }
        else
        {
            bandPassLow[c].setIdentity();
            bandPassHigh[c].setIdentity();
        }
    }
}

void TAPI550A::designSaturationLowPass()
{
    for (int c = 0; c < 2; ++c)
    {
        // The filter sees upsampled audio when oversampling, so its design rate must double as
        // well.
        saturationLowPass[c].fs = oversample ? 2.0f * fs : fs;
        saturationLowPass[c].setLowPass (oversample ? 7000.0f : 4000.0f, 1.42f);
    }
}

// Adds low-passed, clipped harmonics to x and leaves the direct signal in place, at most delayed.
void TAPI550A::saturate (int c, float* x)
{
    if (! saturationOn)
    {
        // The delay is kept even without saturation, so switching saturation does not shift the
        // signal in time.
        if (oversample) oversampler[c].alignBlockDelay (x);
        return;
    }
    if (oversample)
    {
        oversampleBlock (oversampler[c], upBuffer, x);
        // The upsampled block has 64 samples and process handles 32 at a time; the second call
        // continues from the state of the first.
        saturationLowPass[c].process (upBuffer);
        saturationLowPass[c].process (upBuffer + 32);
        clipper.process (upBuffer, 64);
        float peak = 0.0f;
        for (float& u : upBuffer)
        {
            peak = std::max (peak, u * u);
            // Expands to 0.125 u^2 + 0.04 u^3 + 0.005 u^4; u = 0.5 gives about 0.0366.
            u = ((0.005f * u + 0.04f) * u + 0.125f) * u * u;
        }
        // Only channel 0 feeds the meter.
        if (c == 0) meter += 0.1f * peak;
        oversampler[c].decimate2x (termBlock, upBuffer);
        // The added terms come out of the up and down conversion late, so x is delayed to line up
        // with them before the sum.
        oversampler[c].alignBlockDelay (x);
        accumulateBlock (x, termBlock);
        return;
    }
    saturationLowPass[c].processBlock (copyBlock, x);
    clipper.process (copyBlock, kBlockSize);
    multiplyBlocks (termBlock, copyBlock, copyBlock);
    // termBlock holds squares at this point, so this is the squared peak, as in the oversampled
    // branch; the scaling below must come afterwards.
    if (c == 0) meter += 0.1f * blockPeak (termBlock);
    // t = s^2 / 8, then t + 0.3 t (s + t): 0.125 s^2 + 0.0375 s^3 + 0.0046875 s^4.
    scaleBlock (termBlock, 0.125f);
    accumulateBlock (copyBlock, termBlock);
    multiplyIntoBlock (copyBlock, termBlock);
    accumulateScaledBlock (termBlock, copyBlock, 0.3f);
    accumulateBlock (x, termBlock);
}

void TAPI550A::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    smooth (inputGain, inputGainTarget);
    smooth (outputGain, outputGainTarget);
    // Steps before the branches, so the low band keeps following its target during bypass and cue.
    if (lowGainGlide.step()) designLow();

    if (active == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            // Bypass with oversampling still goes through the delay history, so the signal does
            // not jump in time.
            if (oversample) oversampler[c].shiftBlock (outputs[c], inputs[c]);
            else outputs[c].copyFrom (inputs[c]);
        }
    }
    else if (cue != kCueNone)
    {
        for (int c = 0; c < channels; ++c)
        {
            copyScaledBlock (outputs[c], inputs[c], inputGain);
            // The cued band runs alone between the two gains; saturation, DC filter and band pass
            // are skipped.
            BiquadSection* band = cue == kCueLow ? low : cue == kCueMid2 ? mid2 : cue == kCueMid1 ? mid1 : high;
            band[c].process (outputs[c]);
            scaleBlock (outputs[c], outputGain);
        }
    }
    else if (channels == 2)
    {
        // Each channel's chain as below; the two channels' sections run side by side.
        float* x[2] = {outputs[0], outputs[1]};
        for (int c = 0; c < 2; ++c)
            copyScaledBlock (x[c], inputs[c], inputGain);
        // Order matters: low and mids shape what the saturation receives, while the high band and
        // band pass act on its result. The single-channel branch must keep the same order.
        for (BiquadSection* s : {low, mid1, mid2})
            BiquadSection::processPair (s[0], x[0], s[1], x[1]);
        for (int c = 0; c < 2; ++c)
        {
            saturate (c, x[c]);
            dcBlock[c].process (x[c]);
        }
        for (BiquadSection* s : {high, bandPassHigh, bandPassLow})
            BiquadSection::processPair (s[0], x[0], s[1], x[1]);
        for (int c = 0; c < 2; ++c)
            scaleBlock (x[c], outputGain);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
        {
            float* x = outputs[c];
            copyScaledBlock (x, inputs[c], inputGain);
            low[c].process (x);
            mid1[c].process (x);
            mid2[c].process (x);
            saturate (c, x);
            dcBlock[c].process (x);
            high[c].process (x);
            bandPassHigh[c].process (x);
            bandPassLow[c].process (x);
            scaleBlock (x, outputGain);
        }
    }
    // Falls by 1% per block while saturate adds a tenth of the squared peak, so a steady squared
    // peak of 0.05 settles near 0.495.
    meter *= 0.99f;
    if (meter < 1e-8f) meter = 0.0f;
}
