/*
 * Models an optical compressor in which a light level drives a photo-resistance, and that
 * resistance sets the gain of the next sample. Of the three sections, the first compresses linked
 * stereo or mono, while the other two add input harmonics for left and right and, in mid-side
 * mode, also compress mid and side. process saves the dry signal, sends the block through
 * processPair by way of runPair, then mixes the two. Parameters write directly into the sections,
 * some as targets that their smoothers approach per block and others as filter designs or time
 * constants.
 */
#include "effects/studio/DynamicsLA2A.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[DynamicsLA2A::kNumParams] = {
    {{0, 0.0f, 100.0f}, "Gain", nullptr},
    {{0, 0.0f, 100.0f}, "Peak Reduction", nullptr},
    {{2, 0.0f, 1.0f}, "Comp/Limit", nullptr},
    {{0, 0.0f, 100.0f}, "Side Gain", nullptr},
    {{0, 0.0f, 100.0f}, "Side Peak Reduction", nullptr},
    {{2, 0.0f, 1.0f}, "Side Comp/Limit", nullptr},
    {{2, 0.0f, 1.0f}, "Model", ""},
    {{0, -15.0f, 15.0f}, "In Level", "dB"},
    {{2, 0.0f, 1.0f}, "Mid-Side Mode", ""},
    {{0, 0.0f, 480.0f}, "Sidechain", "Hz"},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -15.0f, 15.0f}, "Output", "dB"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{0, -15.0f, 15.0f}, "Harmonics", nullptr},
    {{2, 0.0f, 1.0f}, "Mid Solo", ""},
    {{2, 0.0f, 1.0f}, "Side Solo", ""},
    {{2, 0.0f, 2.0f}, "Oversampling", nullptr},
    {{0, -1.0f, 1.0f}, "Time Constant modifier", nullptr},
};

/** Photo-resistance in ohms for the clipped cell level v: 1 megohm dark, 1 kilohm at v = 1. */
float cellResistance (float v)
{
    // Two branches keep the base of the 1.5 power from going negative, which would give NaN. They
    // meet at v = 1, and v = 2 gives 1 ohm.
    if (v < 1.0f) return std::pow (1000.0f, 1.0f + std::pow (1.0f - v, 1.5f));
    return std::pow (1000.0f, 1.0f - std::pow (v - 1.0f, 1.5f));
}
} // namespace

OpticalChannel::OpticalChannel()
{
    peakReduction.jump (1.0f);
    makeUp.jump (1.0f);
    cellClip.configure (3, 0.35f, 0.0f, 0.25f, 0.0f);
    setRate (44100.0f, 2);
}

void OpticalChannel::setRate (float newRate, int numChannels)
{
    rate = newRate;
    channels = numChannels;
    for (int c = 0; c < 2; ++c)
    {
        // The filters need the new rate before the design calls below, which work out their
        // coefficients from it.
        sidechain[c].fs = newRate;
        trebleHighPass[c].fs = newRate;
    }
    toneP1.fs = inputLowPass.fs = toneP2.fs = newRate;
    inputHighPass.fs = newRate;
    inputLowPass.setLowPass (5000.0f, 1.42f);
    setSidechainFilter();
    setTimeConstants();
    configureModel();
}

void OpticalChannel::setSidechainFilter()
{
    // The Sidechain parameter arrives inverted: 0 Hz gives a = 1, hence a peak of -1 at 360 Hz and
    // no added gain, while 480 Hz gives a = 0, hence -19 at 60 Hz and 4 dB of gain.
    const float a = sidechainSetting;
    const float b = 1.0f - a;
    sidechain[0].setPeak (-1.0f - 18.0f * b, 60.0f * std::pow (6.0f, a), 0.5f - 0.15f * b);
    sidechain[0].setGainDb (4.0f * b);
    copyDesign (sidechain[1], sidechain[0]);
}

void OpticalChannel::setTimeConstants()
{
    trebleHighPass[0].setHighPass (2500.0f);
    copyDesign (trebleHighPass[1], trebleHighPass[0]);
    inputHighPass.setHighPass (16.0f);
    const double r = rate;
    const double m = modifier;
    const double attackTime = model == 1 ? 0.06 : 0.12;
    // Each coefficient leaves 1% of the distance after its time: at 44100 Hz and modifier 1, 0.12
    // s is 5292 samples. The modifier divides the attack but multiplies the releases, so 4 gives
    // 0.03 s of attack and releases of 4 s and 40 s.
    attack = 1.0 - std::pow (10.0, -2.0 / (attackTime / m * r));
    fastRelease = 1.0 - std::pow (10.0, -2.0 / (r * m));
    slowRelease = 1.0 - std::pow (10.0, -2.0 / (r * 10.0 * m));
    // Both meter constants are used once per block, not per sample; the fall is in dB, about 0.029
    // per block at 44100 Hz.
    meterRise = float (1.0 - std::pow (10.0, -42.666668 / r));
    meterFall = float (1280.0 / r);
}

void OpticalChannel::configureModel()
{
    // The sign decides whether a brighter cell adds high frequencies (model 1) or takes them away
    // (model 0).
    trebleFactor = model == 1 ? 0.75f : -0.55f;
    inputClip.configure (1, 16.0f, -12.0f, 0.0f, 0.0f);
    if (model == 1)
    {
        toneP1.setIdentity();
        toneP1.clearState();
        toneP2.setPeak (0.6f, 60.0f, 0.5f);
    }
    else
    {
        toneP1.setPeak (2.5f, 65.0f, 0.7f);
        toneP2.setPeak (-3.2f, 63.0f, 0.6f);
    }
    setTimeConstants();
}

void OpticalChannel::setGain (float norm)
{
    // The two laws meet at 0.1, where both give about 0.707. The linear part lets the knob reach
    // true silence at 0, and full scale gives about 12.9.
    makeUpValue = norm >= 0.1f ? std::pow (10.0f, 1.4f * norm - 0.29f) : 7.07f * norm;
    updateTargets();
}

void OpticalChannel::updateTargets()
{
    // Gain and solo are kept as separate factors, so either can change without losing the other.
    makeUp.target = makeUpValue * soloFactor;
}

void OpticalChannel::reset()
{
    light = 0.0;
    // The dark value, the same as cellResistance gives for 0, so the first sample after a reset
    // passes uncompressed.
    resistance = 1000000.0f;
    gainReductionDb = heldDb = 0.0f;
    harmonicsMeter = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        sidechain[c].clearState();
        trebleHighPass[c].clearState();
    }
    toneP1.clearState();
    inputLowPass.clearState();
    toneP2.clearState();
    inputHighPass.clearState();
}

void OpticalChannel::processHarmonics (float* block)
{
    toneP1.process (block);
    copyScaledBlock (stage, block, drive * (model == 1 ? 0.6f : 1.1f));
    inputLowPass.process (stage);
    // Only the difference made by the clipper is kept, then high-passed at 16 Hz and added to the
    // block, so the clean signal is not doubled.
    inputClip.processDifference (stage, kBlockSize);
    inputHighPass.process (stage);
    accumulateBlock (block, stage);
    toneP2.process (block);
    // A leaky sum rather than a peak hold: at rates up to 48 kHz a steady peak P settles at 99.5
    // P. Higher rates use a slower leak because blocks pass faster.
    harmonicsMeter = (rate <= 48000.0f ? 0.995f : 0.9978f) * (0.5f * blockPeak (stage) + harmonicsMeter);
    if (harmonicsMeter < 1e-8f) harmonicsMeter = 0.0f;
}

void OpticalChannel::process (SampleBlock* out, const SampleBlock* in, int side)
{
    const float a = peakReduction.next();
    const float b = makeUp.next();
    // The detector listens to the external blocks when there are any. In stereo with one side
    // block both channels read in[2]; with two they read in[2] and in[3].
    sidechain[0].processBlock (sc, in[side > 0 ? channels : 0]);
    if (channels == 2)
    {
        // Both channels share the larger magnitude and therefore one gain, which keeps the stereo
        // image still.
        sidechain[1].processBlock (sc2, in[side + 1]);
        for (int i = 0; i < kBlockSize; ++i)
            sc[i] = std::max (std::fabs (sc[i]), std::fabs (sc2[i]));
    }
    else
        absBlock (sc);

    for (int i = 0; i < kBlockSize; ++i)
    {
        // The gain uses the resistance left by the previous sample, so this loop has to run
        // strictly in order. In the dark the compress gain is exactly 1; at 1 kilohm it is about
        // 0.0155, or -36 dB.
        const float r = resistance;
        float g, k1;
        if (compLimit == 0)
            g = k1 = 1.068f * r / (r + 68000.0f);
        else
        {
            // Compress mode feeds the detector with the same gain as the output. Limit mode uses a
            // separate one that falls less: at 1 kilohm and peak setting 0 it is 0.055 against an
            // output gain of 0.016, so the cell is driven harder.
            g = 1.086f * r / (r + 68000.0f);
            k1 = (2883.6f - 2018.52f * peakSetting + 1.068f * r) / (r + 70700.0f);
        }
        gain[i] = g;
        const double h = double (k1 * sc[i] * a) - light;
        double coefficient;
        if (h >= 0.0) coefficient = attack;
        else if (light > 0.57) coefficient = fastRelease;
        else if (light <= 0.47) coefficient = slowRelease;
        else coefficient = 1.0 - std::pow (10.0, -2.0 / (std::pow (10.0, 10.0 * (0.57 - light)) * double (rate)));
        light += coefficient * h;
        const float v = cellClip.residualSample (float (light));
        cell[i] = v;
        resistance = cellResistance (v);
    }
    if (light < 1e-6) light = 1e-6;

    // The divider's gain can reach 0 under extreme drive; the meter reads at most -200 dB.
    const float e = 20.0f * std::log10 (std::max (gain[0], 1e-10f));
    // Returning towards 0 dB is eased, while going deeper into reduction is limited to a fixed
    // step per block and stops at the actual value.
    if (e >= heldDb) heldDb += (e - heldDb) * meterRise;
    else heldDb = std::max (heldDb - meterFall, e);
    gainReductionDb = heldDb;

    scaleBlock (cell, trebleFactor);
    for (int c = 0; c < channels; ++c)
    {
        // The high band is scaled by the cell level and added before the gain, so the tone shifts
        // with the amount of compression.
        trebleHighPass[c].processBlock (stage, in[c]);
        multiplyIntoBlock (stage, cell);
        for (int i = 0; i < kBlockSize; ++i)
            out[c][i] = (in[c][i] + stage[i]) * gain[i] * b;
    }
}

//==============================================================================
DynamicsLA2A::DynamicsLA2A() : SectionedDynamics (kParams, kNumParams, true)
{
    inLevel.jump (1.0f);
    mix.jump (0.0f);
    output.jump (1.0f);
}

const ParamDesc* DynamicsLA2A::parameterTable()
{
    return kParams;
}

void DynamicsLA2A::applyParameter (int index, float native, float norm)
{
    OpticalChannel& a = sections[0];
    OpticalChannel& b = sections[1];
    OpticalChannel& c = sections[2];
    switch (index)
    {
        case kGain: a.setGain (norm); b.setGain (norm); break;
        case kSideGain: c.setGain (norm); break;
        case kPeakReduction:
        case kSidePeakReduction:
            for (OpticalChannel* s : {&a, &b, &c})
            {
                // The third section follows only the side knob, and the first two follow only the
                // main one.
                if ((s == &c) != (index == kSidePeakReduction)) continue;
                // Drives the detector from 1 at knob 0 to about 50 at full.
                s->peakReduction.target = std::pow (10.0f, 1.7f * norm);
                s->peakSetting = norm;
            }
            break;
        case kCompLimit: a.compLimit = b.compLimit = int (native); break;
        case kSideCompLimit: c.compLimit = int (native); break;
        case kModel:
            for (OpticalChannel& s : sections)
            {
                s.model = int (native);
                s.configureModel();
            }
            break;
        case kInLevel: inLevel.jump (dbToGain (native)); break;
        case kMidSideMode: midSide = native > 0.5f; break;
        case kSidechain:
            for (OpticalChannel& s : sections)
            {
                s.sidechainSetting = 1.0f - norm;
                s.setSidechainFilter();
            }
            break;
        case kParallel: mix.jump (norm); break;
        case kOutput: output.jump (dbToGain (native)); break;
        case kMeterCalibration: meters.setThresholdFromDb (native); break;
        case kMeterFullScale: meters.setMaximumDb (native); break;
        // The bottom of the range means nearly off: 0.01 instead of the 0.178 that -15 dB would
        // give. The first section is left out because its harmonics stage never runs.
        case kHarmonics: b.drive = c.drive = norm < 0.001f ? 0.01f : dbToGain (native); break;
        case kMidSolo: midSolo = native > 0.5f; updateSolo(); break;
        case kSideSolo: sideSolo = native > 0.5f; updateSolo(); break;
        case kOversampling: setOversamplingSetting (native); break;
        case kTimeConstant:
            for (OpticalChannel& s : sections)
            {
                s.modifier = std::pow (2.0f, 2.0f * native);
                s.setTimeConstants();
            }
            break;
        default: break;
    }
}

void DynamicsLA2A::processPair (SampleBlock* out, const SampleBlock* in, int side)
{
    const float l = inLevel.next();
    LevelDetector* d = meters.detectors;
    // work: the input stages' results, then the external sidechain blocks.
    copyScaledBlock (work[0], in[0], l);
    sections[1].processHarmonics (work[0]);
    if (channels == 2)
    {
        copyScaledBlock (work[1], in[1], l);
        sections[2].processHarmonics (work[1]);
    }
    if (!midSide || channels == 1)
    {
        // The section expects side blocks right behind the main channels, so they are copied into
        // that place.
        for (int j = 0; j < side; ++j)
            work[channels + j].copyFrom (in[channels + j]);
        d[0].process (work[0]);
        if (channels == 2) d[1].process (work[1]);
        sections[0].process (out, work, side);
        d[2].process (out[0]);
        if (channels == 2) d[3].process (out[1]);
        return;
    }
    // The side path is doubled before its section and quartered after it.
    SampleBlock* ms = midSideBlocks;
    for (int n = 0; n < kBlockSize; ++n)
    {
        // For L = 1 and R = 0.5, mid is 0.75 and side 1.0; the quartered side is 0.25, and with
        // unity gain their sum and difference give 1 and 0.5 back. The output blocks serve here as
        // input for the level meters.
        out[0][n] = ms[0][n] = 0.5f * (work[0][n] + work[1][n]);
        out[1][n] = ms[2][n] = 2.0f * (work[0][n] - work[1][n]);
        if (side == 1) ms[1][n] = ms[3][n] = in[2][n];
        else if (side == 2)
        {
            ms[1][n] = 0.5f * (in[2][n] + in[3][n]);
            ms[3][n] = 2.0f * (in[2][n] - in[3][n]);
        }
    }
    d[0].process (out[0]);
    d[1].process (out[1]);
    const int external = side > 0 ? 1 : 0;
    // Each section reads one main block followed by its external one, which is why ms holds mid,
    // its key, side, its key. This relies on both sections being set to a single channel.
    sections[1].process (&results[0], &ms[0], external);
    sections[2].process (&results[1], &ms[2], external);
    scaleBlock (results[1], 0.25f);
    d[2].process (results[0]);
    d[3].process (results[1]);
    addBlocks (out[0], results[0], results[1]);
    subtractBlocks (out[1], results[0], results[1]);
}

void DynamicsLA2A::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = std::clamp (sideChannels, 0, 2);
    // Both smoothers advance before the bypass test, so they keep moving while the model is
    // bypassed.
    const float o = output.next();
    const float p = mix.next();
    if (passWhileBypassed (outputs, inputs)) return;
    for (int c = 0; c < channels; ++c)
        dry[c].copyFrom (inputs[c]);
    runPair (outputs, inputs, side, [this, side] (SampleBlock* out, const SampleBlock* in) { processPair (out, in, side); });
    for (int c = 0; c < channels; ++c)
    {
        // A time offset between dry and oversampled wet would cause comb filtering in the mix.
        if (oversampler.factor > 1) oversampler.alignDry (c, dry[c]);
        // The output level acts on the wet part only: 50% parallel at +6 dB gives about 1.0 wet
        // and 0.5 dry.
        scaleBlock (outputs[c], p * o);
        accumulateScaledBlock (outputs[c], dry[c], 1.0f - p);
    }
}

float DynamicsLA2A::getMeterValue (int kind)
{
    if (kind != 6 && kind != 7) return readGainReductionOrLevel (kind);
    float& meter = sections[kind == 6 ? 1 : 2].harmonicsMeter;
    // Reading also decays the meter by 2%, so the rate at which it is polled affects how fast it
    // falls.
    meter *= 0.98f;
    return harmonicsMeterDb (meter, 1e-5f);
}

