/*
 * Drives a clipping stage at four times the host rate, with input and output gains that both
 * depend on a bias-controlled operating point. Parameter changes store a value and then redesign a
 * filter, recompute the clipper's constants or set a smoother's target. For each block of 32
 * samples, process steps the gains, then runs upsampling, DC block, tone peak, shaper, high-pass,
 * treble cut, dry mix and decimation in that order. setSampleRate has to come before reset,
 * because the high-pass design divides by terms made from the rate.
 */
#include "effects/studio/TTCultureVulture.h"

#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
const ParamDesc kParams[TTCultureVulture::kParamCount] = {
    {{0, -12.0f, 18.0f}, "Drive", "dB"},
    {{2, 0.0f, 1.0f}, "Overdrive", nullptr},
    {{2, 0.0f, 9.0f}, "Dist Type", nullptr},
    {{0, 1.0f, 11.0f}, "Bias", nullptr},
    {{1, 6500.0f, 20000.0f}, "LPF Cutoff", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{2, 0.0f, 1.0f}, "Output Damping", nullptr},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{1, 30.0f, 4000.0f}, "HPF Cutoff", nullptr},
};

/** Native fallbacks for NaN values. */
const float kDefaults[TTCultureVulture::kParamCount] = {0.0f,  0.0f,    0.0f,   1.0f, 20000.0f, -15.0f,
                                                        0.0f, 100.0f, -14.0f, 0.0f, 30.0f};

constexpr float kHalfPi = 1.5707964f;

/** Gain factor G and bias level V by distortion type (types 3 to 8 use type 1's rows). */
const float kGain[4][11] = {{22.3f, 16.9f, 13.0f, 11.2f, 9.7f, 8.4f, 7.5f, 4.6f, 2.65f, 1.57f, 0.9f},
                            {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
                            {3.612f, 1.302f, 0.875f, 0.6125f, 0.4375f, 0.35f, 0.21f, 0.1575f, 0.0875f, 0.0455f, 0.0175f},
                            {51.6f, 18.6f, 12.5f, 8.75f, 6.25f, 5.0f, 3.0f, 2.25f, 1.25f, 0.65f, 0.25f}};
// The bias level divides the signal ahead of the shaper and, raised to 0.7, multiplies the wet
// output after it, so only part of the level change is given back.
const float kBiasLevel[4][11] = {{65.0f, 64.5f, 63.5f, 63.0f, 62.0f, 61.5f, 61.0f, 57.0f, 52.0f, 46.5f, 44.5f},
                                 {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
                                 {9.1f, 6.16f, 4.48f, 3.92f, 3.36f, 2.8f, 2.38f, 1.722f, 1.358f, 0.98f, 0.77f},
                                 {65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f}};

int tableRow (int type)
{
    return type == 0 ? 0 : type == 2 ? 2 : type == 9 ? 3 : 1;
}

// Constants for one distortion type, read by setUpCircuit. Knees are on the shaper's scale, where
// clipping settles at -0.5 and 0.5; a toneHz of 0 means no tone peak.
struct TypeVoice
{
    float upperKnee, lowerKnee;
    // The operating point is slope times the 0..1 bias plus base: type 0 at mid bias gives 0.5 *
    // 0.5 + 0.15 = 0.4.
    float offsetSlope, offsetBase;
    float chargeRate;
    float spillSlope, spillBase;
    float toneDb, toneHz, toneQ;
    float makeup;
};

const TypeVoice kTypes[10] = {
    {0.225f, -0.125f, 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f},
    {0.225f, -0.25f, 0.5f, 0.3f, 0.35f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.3f, -0.3f, 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 0.0f, 0.0f, 5.841f},
    {0.225f, -0.2f, 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 250.0f, 1.5f, 0.9f},
    {0.225f, -0.2f, 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 450.0f, 1.2f, 0.9f},
    {0.225f, -0.2f, 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 3.0f, 800.0f, 1.0f, 0.9f},
    {0.225f, -0.35f, 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 2000.0f, 0.8f, 0.9f},
    {0.225f, -0.35f, 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 4000.0f, 0.65f, 0.9f},
    {0.175f, -0.125f, 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 10.0f, 632.0f, 0.075f, 0.4f},
    {0.225f, -0.275f, 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 0.0f, 0.0f, 1.0f},
};
} // namespace

const ParamDesc* TTCultureVulture::parameterTable() { return kParams; }

TTCultureVulture::TTCultureVulture()
{
    biasLevel.jump (10.0f);
    biasOffset.jump (0.2f);
    damping.jump (1.0f);
    parallel.jump (1.0f);
    hpfGlide.value = hpfGlide.target = 0.0f;
    meter.setMode (0);
    setSampleRate (44100.0f, 2, 2);
    reset();
}

void TTCultureVulture::reset()
{
    for (BlockSmoother* s : {&biasOffset, &outputLevel, &damping, &biasLevel, &parallel})
        s->current = s->target;
    // Lets a type change that arrives before the next process call apply at once instead of
    // through the fade.
    justReset = true;
    // -1 means the start-up hold has run out; only then is it rewound. A count still running
    // carries on.
    if (startupCounter == -1)
    {
        startupFade.jump (0.0f);
        startupCounter = kStartupBlocks;
    }
    hpfGlide.value = hpfGlide.target;
    hpfGlide.active = 0;
    setUpHighPass();
    for (int k = 0; k < 2; ++k)
    {
        std::fill (upState[k], upState[k] + 3, 0.0f);
        clearState24 (down[k].downState1);
        clearState24 (down[k].downState2);
        dcBlock[k].clearState();
        tone[k].clearState();
        trebleCut[k].clearState();
        // The high-pass starts as if it had seen the operating point, so the offset the
        // shaper adds does not thump on the first block.
        highPass[k].x1 = highPass[k].x2 = biasOffset.current;
        highPass[k].y1 = highPass[k].y2 = 0.0;
        charge[k] = 1e-6f;
    }
    meter.reset();
    fadeState = 0;
    fade = 1.0f;
}

void TTCultureVulture::setSampleRate (float rate, int numInputs, int numOutputs)
{
    inputs = std::clamp (numInputs, 1, 2);
    outputs = std::clamp (numOutputs, 1, 2);
    // The negated test also turns away NaN. The old rate and designs then stay, though the channel
    // counts above are already updated.
    if (! (rate > 0.0f)) return;
    fs = rate;
    for (int k = 0; k < 2; ++k)
    {
        dcBlock[k].fs = 4.0f * fs;
        dcBlock[k].setHighPass (15.0f);
        tone[k].fs = trebleCut[k].fs = 4.0f * fs;
        down[k].mode = 4;
    }
    setUpTrebleCut();
    setUpHighPass();
    setUpCircuit();
    meter.setSampleRate (fs);
}

void TTCultureVulture::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 6;
    info.flags = 0;
    info.latency = 4;
}

float TTCultureVulture::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

float TTCultureVulture::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kDrive: drive = v, setUpCircuit(); break;
        case kOverdrive: overdrive = v >= 0.5f, setUpCircuit(); break;
        case kDistType:
            type = std::clamp (int (v), 0, 9);
            // Once audio has run, the circuit is not rebuilt here: process does it when the wet
            // path has faded to 0, where a jump in knees and gains is silent.
            if (justReset) setUpCircuit();
            else fadeState = 1;
            break;
        case kBias: bias = norm, setUpCircuit(); break;
        case kLpfCutoff: lpfCutoff = norm, setUpTrebleCut(); break;
        case kLevel: outputLevel.target = decibelsToGain (v); break;
        case kOutputDamping: damping.target = v > 0.5f ? 0.1f : 1.0f; break;
        case kParallel: parallel.target = norm; break;
        case kMeterCalibration: meter.setThresholdFromDb (v); break;
        case kMeterFullScale: meter.setMaximumDb (v); break;
        case kHpfCutoff: hpfGlide.target = norm, hpfGlide.active = 1; break;
        default: break;
    }
    return norm;
}

float TTCultureVulture::getMeterValue (int kind)
{
    return kind == 0 ? levelToDb (meter.output) : 0.0f;
}

void TTCultureVulture::decayMeters (int elapsedMs)
{
    meter.decay (float (elapsedMs));
}

void TTCultureVulture::setUpCircuit()
{
    const int row = tableRow (type);
    const float beta = bias, omega = 1.0f - bias;
    // The bias spans 0 to 9.9 on the 11-point rows, so i + 1 stays inside the row even at full
    // bias. At bias 0.5, p is 4.95, i is 4 and f is 0.95; row 0 blends 9.7 and 8.4 to 8.465, and g
    // becomes about 0.38.
    const float p = beta * 9.9f;
    const int i = std::clamp (int (p), 0, 9);
    const float f = p - float (i);
    const float* G = kGain[row];
    const float* V = kBiasLevel[row];
    const float g = ((1.0f - f) * G[i] + f * G[i + 1]) / G[0];
    biasLevel.target = (1.0f - f) * V[i] + f * V[i + 1];
    // Overdrive raises the input gain about 18 times, or 25 dB; process lowers its output factor
    // from 0.08 to 0.05 to match.
    const float K = overdrive ? 14.3278169631958f : 0.7880299091339111f;
    inputGain.target = decibelsToGain (drive) * K * G[0] * std::pow (g, 0.7f);

    const TypeVoice& t = kTypes[type];
    // A span is the distance from the knee to 0.5 or -0.5, and the sine peaks a quarter period
    // past the knee, at the limit. Type 0 has knee 0.225 and span 0.275, so its upper limit is
    // about 0.657. The slope at the knee is 1, which joins the straight part without a corner.
    upperKnee = t.upperKnee;
    upperSpan = 0.5f - upperKnee;
    upperLimit = upperKnee + upperSpan * kHalfPi;
    lowerKnee = t.lowerKnee;
    lowerSpan = -0.5f - lowerKnee;
    lowerLimit = lowerKnee + lowerSpan * kHalfPi;
    biasOffset.target = t.offsetSlope * beta + t.offsetBase;
    gridChargeRate = t.chargeRate * omega;
    spill = t.spillSlope * beta + t.spillBase;
    makeup = t.makeup;
    if (t.toneHz > 0.0f) tone[0].setPeak (t.toneDb, t.toneHz, t.toneQ);
    else tone[0].setIdentity();
    copyCoefficients (tone[1], tone[0]);
}

// Above 1 percent of the knob's travel this is a second-order cut whose gain rises to 9 dB at the
// top. At or below that a 30 Hz first-order cut stays in, so the shaper's offset is still removed.
void TTCultureVulture::setUpHighPass()
{
    const float h = hpfGlide.value;
    const double rate = 4.0 * double (fs);
    if (h > 0.01f)
        highPass[0].setSecondOrder (kParams[kHpfCutoff].range.toNative (h), 1.8, 9.0 * h, rate);
    else
        highPass[0].setFirstOrder (30.0, rate);
    // Only the coefficients go across; copying the whole struct would overwrite the right
    // channel's filter history.
    PreciseHighPass& right = highPass[1];
    right.b0 = highPass[0].b0, right.b1 = highPass[0].b1, right.b2 = highPass[0].b2;
    right.a1 = highPass[0].a1, right.a2 = highPass[0].a2;
}

// Bilinear transform with k = 2 fs and no prewarping. The feedback coefficients are stored with
// their signs turned, so process adds them while magnitudeAt subtracts them. The numerator is a
// double zero at DC.
void TTCultureVulture::PreciseHighPass::setSecondOrder (double f, double damping, double gainDb, double fs)
{
    rate = fs;
    const double w = 2.0 * 3.141592653589793 * std::min (f, 0.49 * rate), ww = w * w;
    const double k = 2.0 * rate, kk = k * k;
    const double v = 1.0 / (kk + damping * w * k + ww);
    const double g = std::pow (10.0, gainDb / 20.0);
    b0 = b2 = g * kk * v;
    b1 = -2.0 * g * kk * v;
    a1 = 2.0 * (kk - ww) * v;
    a2 = -(kk - damping * w * k + ww) * v;
}

void TTCultureVulture::PreciseHighPass::setFirstOrder (double f, double fs)
{
    rate = fs;
    const double w = 2.0 * 3.141592653589793 * std::min (f, 0.49 * rate), k = 2.0 * rate;
    b0 = k / (k + w);
    b1 = -b0;
    b2 = a2 = 0.0;
    a1 = (k - w) / (k + w);
}

double TTCultureVulture::PreciseHighPass::magnitudeAt (double f) const
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate), z2 = z1 * z1;
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 - a1 * z1 - a2 * z2));
}

void TTCultureVulture::PreciseHighPass::process (float* block)
{
    for (int n = 0; n < 32; ++n)
    {
        const double x = block[n];
        const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        block[n] = float (y);
    }
}

// This is a bell-shaped dip rather than a low-pass: 15 dB deep at the bottom of the knob, 7.5 dB
// at the middle, and switched out from 0.99 up.
void TTCultureVulture::setUpTrebleCut()
{
    const float n = lpfCutoff;
    if (n >= 0.99f) trebleCut[0].setIdentity();
    else trebleCut[0].setPeak ((1.0f - n) * -15.0f, kParams[kLpfCutoff].range.toNative (n), 2.0f);
    copyCoefficients (trebleCut[1], trebleCut[0]);
}

// Adds the operating point and the charge to the input, clips the sum and feeds the charge into
// the next sample. The offset ramps from o0 towards o1 over the 128 samples, so a bias change
// leaves no step between blocks.
void TTCultureVulture::shape (float* w, int k, float o0, float o1)
{
    const float b = upperKnee, D = upperSpan, c = lowerKnee, E = lowerSpan;
    const float rate = gridChargeRate * 0.02f;
    float q = charge[k];
    for (int n = 0; n < 128; ++n)
    {
        const float x = w[n] + o0 + (o1 - o0) * float (n) * (1.0f / 128.0f) + q;
        float y = x, excess = 0.0f;
        if (x > b) y = x >= upperLimit ? 0.5f : b + D * std::sin ((x - b) / D);
        else if (x < c)
        {
            // Past the lower limit the output turns back up by the spill. For type 2 at bias 0.5
            // the limit is about -0.614 and the spill 0.56, so x = -1 leaves as -0.5 + 0.386 *
            // 0.56, about -0.28.
            if (x > lowerLimit) y = c + E * std::sin ((x - c) / E);
            else y = -0.5f, excess = lowerLimit - x;
        }
        // y exceeds x only where the negative half is bent or clipped, so positive peaks add no
        // charge. The factor 0.9994 gives a decay of about 1667 upsampled samples, 9.4 ms at 44.1
        // kHz.
        q = 0.9994f * q + std::max (y - x, 0.0f) * rate;
        w[n] = y + excess * spill;
    }
    // The floor keeps a decaying charge out of the denormal range.
    charge[k] = q < 1e-6f ? 1e-6f : q;
}

void TTCultureVulture::runBiquads (BiquadSection* sections)
{
    for (int part = 0; part < 4; ++part)
    {
        if (inputs == 2)
            BiquadSection::processPair (sections[0], wet[0] + 32 * part, sections[1], wet[1] + 32 * part);
        else
            sections[0].process (wet[0] + 32 * part);
    }
}

void TTCultureVulture::process (SampleBlock* outs, SampleBlock* ins, int)
{
    justReset = false;
    const float o0 = biasOffset.current;
    biasOffset.next (0.04f);
    biasLevel.next (0.04f);
    const float o1 = biasOffset.current;
    if (hpfGlide.step()) setUpHighPass();

    // When inactive, the signal still passes through up- and downsampling, so the delay matches
    // the active path and both filters' histories stay current.
    if (active == 0)
    {
        meter.decayBlock();
        for (int k = 0; k < inputs; ++k)
        {
            upsample4xCubic (upState[k], dry[k], ins[k]);
            down[k].decimate4x (outs[k], dry[k]);
        }
        if (outputs > inputs) outs[1].copyFrom (outs[0]);
        return;
    }

    // Steps are per block of 32 samples: the fade empties in about 20 ms and refills in about 300
    // ms, whatever the rate.
    if (fadeState == 1)
    {
        fade -= 1600.0f / fs;
        if (fade <= 0.0f) fade = 0.0f, fadeState = 2, setUpCircuit();
    }
    else if (fadeState == 2)
    {
        fade += 106.666664f / fs;
        if (fade >= 1.0f) fade = 1.0f, fadeState = 0;
    }
    inputGain.next();
    damping.next();
    outputLevel.next();
    parallel.next();
    // The squared fade scales both the shaper's input and its output, so quiet wet signals fall
    // with its fourth power.
    const float fade2 = fade * fade;
    const float u = biasLevel.current > 0.0f ? inputGain.current * fade2 / biasLevel.current : 0.0f;
    const float w = std::pow (biasLevel.current, 0.7f) * fade2 * damping.current * makeup * (overdrive ? 0.05f : 0.08f);

    // The meter's own scratch block: no output channel is borrowed for it, whatever the
    // channel count.
    if (inputs == 1)
        copyScaledBlock (meterScratch, ins[0], u);
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            meterScratch[i] = std::fabs (ins[0][i]) + std::fabs (ins[1][i]);
        scaleBlock (meterScratch, 0.5f * u);
    }
    meter.process (meterScratch);

    const float P = parallel.current, L = outputLevel.current;
    // Each stage runs over both channels before the next; the two channels' biquads run side by side.
    for (int k = 0; k < inputs; ++k)
    {
        upsample4xCubic (upState[k], dry[k], ins[k]);
        for (int n = 0; n < 128; ++n)
            wet[k][n] = u * dry[k][n];
        for (int part = 0; part < 4; ++part)
            dcBlock[k].process (wet[k] + 32 * part);
    }
    runBiquads (tone);
    for (int k = 0; k < inputs; ++k)
    {
        shape (wet[k], k, o0, o1);
        for (int part = 0; part < 4; ++part)
            highPass[k].process (wet[k] + 32 * part);
    }
    runBiquads (trebleCut);
    // Output level and damping act on the wet share only. Mixing before decimation gives dry and
    // wet the same filter delay.
    const float gain = P * w * L;
    for (int k = 0; k < inputs; ++k)
    {
        for (int n = 0; n < 128; ++n)
            wet[k][n] = (1.0f - P) * dry[k][n] + gain * wet[k][n];
        down[k].decimate4x (outs[k], wet[k]);
    }

    // Holds the crossfade for 200 active blocks, about 145 ms at 44.1 kHz, before the processed
    // signal is let in.
    if (startupCounter >= 0)
    {
        --startupCounter;
        if (startupCounter == 0) startupFade.target = 1.0f, startupCounter = -1;
    }
    for (int s = 0; s < kBlockSize; ++s)
    {
        // Stepped per sample, unlike the other smoothers. ins is read after outs has been written,
        // so the two must be separate blocks.
        const float g = startupFade.next();
        for (int k = 0; k < inputs; ++k)
            outs[k][s] = (1.0f - g) * ins[k][s] + g * outs[k][s];
    }
    if (outputs > inputs) outs[1].copyFrom (outs[0]);
}
