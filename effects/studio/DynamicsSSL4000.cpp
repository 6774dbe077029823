/*
 * Runs a feedback compressor block by block, on a linked stereo pair or on separate mid and side
 * signals. applyParameter turns settings into clipper shapes, resistor values and smoother
 * targets, and updateNetwork derives the charge and leak coefficients from the resistors. In
 * SslChannel::process the filtered detector signal charges vm and va; the resulting cv lowers the
 * detector level of the next sample, and a low-passed copy becomes the gain on the audio.
 * DynamicsSSL4000::process picks the mode, blends wet with dry and feeds the level detectors.
 */
#include "effects/studio/DynamicsSSL4000.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows follow the order of the Param enum, since one index stands for both a row here and a case
// in applyParameter.
const ParamDesc kParams[DynamicsSSL4000::kNumParams] = {
    {{0, 15.0f, -15.0f}, "Threshold", "dB"},
    {{0, 0.0f, 1.0f}, "Attack", ""},
    {{0, 0.0f, 1.0f}, "Ratio", ""},
    {{0, 0.0f, 1.0f}, "Release", ""},
    {{0, -15.0f, 15.0f}, "Make-up", "dB"},
    {{0, -15.0f, 15.0f}, "Side Threshold", "dB"},
    {{0, 0.0f, 1.0f}, "Side Attack", ""},
    {{0, 0.0f, 1.0f}, "Side Ratio", ""},
    {{0, 0.0f, 1.0f}, "Side Release", ""},
    {{0, -15.0f, 15.0f}, "Side Make-up", "dB"},
    {{0, -15.0f, 15.0f}, "Gain", "dB"},
    {{2, 0.0f, 1.0f}, "Mode", ""},
    {{0, 0.0f, 480.0f}, "Sidechain", "Hz"},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -15.0f, 15.0f}, "Output", "dB"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{0, -24.0f, 0.0f}, "Fondo scala gain reduction", "dB"},
    {{2, 0.0f, 1.0f}, "Mid Solo", ""},
    {{2, 0.0f, 1.0f}, "Side Solo", ""},
};

// Together with the factor 8.3 in process, one unit of cv lowers the detector exponent by 8.3 x
// 0.042 = 0.3486, about 7 dB.
constexpr float kFeedback = 0.042f;

/** Resistor start, span and clipper base of the five attack positions. */
struct AttackStep
{
    float start, span, base;
};

// Start plus span equals the start of the next row (820 + 1880 = 2700), so the resistor sweeps
// without a jump; changing one row means adjusting its neighbour.
constexpr AttackStep kAttackSteps[5] = {
    {820.0f, 1880.0f, 0.6f},
    {2700.0f, 5500.0f, 0.55f},
    {8200.0f, 18800.0f, 0.49f},
    {27000.0f, 55000.0f, 0.43f},
    {82000.0f, 188000.0f, 0.37f},
};
} // namespace

SslChannel::SslChannel()
{
    inputGain.jump (1.0f);
    makeUp.jump (1.0f);
    setThreshold (0.5f);
    setRatio (0.5f);
    setAttack (0.5f);
    setRelease (0.5f);
    setRate (44100.0f, 2);
}

void SslChannel::setRate (float newRate, int numChannels)
{
    rate = newRate;
    channels = numChannels;
    controlLowPass.fs = sidechain[0].fs = sidechain[1].fs = newRate;
    controlLowPass.setLowPassAnalog (15000.0f);
    setSidechainFilter();
    updateNetwork();
}

// Falls as norm rises: 0 gives about 0.229, 0.5 about 0.103 and 1 about -0.007. A norm above 1
// would make the power's base negative and the result NaN.
void SslChannel::setThreshold (float norm)
{
    threshold = std::pow (1.0f - norm, 1.1f) * 0.23615454137325287f - 0.007063637021929026f;
}

void SslChannel::setRatio (float norm)
{
    // The factor 1.998 keeps p below 2 at norm 1, so i is 0 or 1. The two segments meet at ratio
    // 14 and knee 0.07; norm 0.75 gives f = 0.4985, ratio about 21.5 and knee about 0.13.
    const float p = 1.998f * norm;
    const int i = int (p);
    const float f = p - float (i);
    float knee;
    if (i == 1)
    {
        ratio = 14.0f + 30.0f * f * f;
        knee = 0.07f + 0.12f * f;
    }
    else
    {
        ratio = 7.0f + 7.0f * f * f;
        knee = 0.0035f * std::pow (20.0f, f);
    }
    kneeClip.configure (3, knee, 0.0f, 0.6f * knee, 0.0f);
}

void SslChannel::setAttack (float norm)
{
    // Staying below 5 keeps i within the five rows at norm 1. Norm 0.5 gives p = 2.4975, so row 2
    // with f = 0.4975 and a resistor of about 17553 ohms.
    const float p = 4.995f * norm;
    const int i = int (p);
    const float f = p - float (i);
    const AttackStep& step = kAttackSteps[i >= 1 && i <= 4 ? i : 0];
    attackResistor = step.start + step.span * f;
    // The slope of 0.05 in row 0 and 0.06 in the others lands on the next row's base, so t is
    // continuous too. It stays just positive at the top: 0.37 - 0.06 x 0.995 - 0.3 is about 0.01.
    const float t = step.base - (i >= 1 && i <= 4 ? 0.06f : 0.05f) * f - 0.3f;
    attackClip.configure (3, 2.0f * t, 0.0f, t, 0.0f);
    updateNetwork();
}

void SslChannel::setRelease (float norm)
{
    const float x = 1.155f * norm;
    const float p = 3.0f * x;
    const int i = int (p);
    const float f = p - float (i);
    // Cases 0 to 2 join up, rising from 180 kilohm to 1.2 megohm. Case 3 begins where x reaches 1,
    // at a norm of about 0.866, and holds a fixed 750 kilohm for the automatic release.
    switch (i)
    {
        case 1: releaseResistor = 270000.0f + 290000.0f * f; break;
        case 2: releaseResistor = 560000.0f + 640000.0f * f; break;
        case 3: releaseResistor = 750000.0f; break;
        default: releaseResistor = 180000.0f + 90000.0f * f; break;
    }
    // The autoRelease test makes the charge move once per crossing, not on every call. The split
    // keeps vm + va equal to the old vm, so cv does not jump; va must be taken before vm is scaled
    // down.
    if (x >= 1.0f && !autoRelease)
    {
        va = 0.1 * vm;
        vm = 0.9 * vm;
        autoRelease = true;
    }
    else if (x < 1.0f && autoRelease)
    {
        vm += va;
        autoRelease = false;
    }
    updateNetwork();
}

void SslChannel::setSidechainFilter()
{
    if (sidechainFrequency > 20.0f) sidechain[0].setHighPass (sidechainFrequency);
    else sidechain[0].setIdentity();
    // One design serves both channels; the copy leaves the second filter's running state alone.
    copyDesign (sidechain[1], sidechain[0]);
}

// Must run again whenever the rate or either resistor changes. Each coefficient is 1 / (R x C x
// fs): 820 ohms with 0.47 uF at 44.1 kHz gives a1 of about 0.059. b2 ignores the release resistor
// and gives va a fixed decay time constant of about 0.62 s.
void SslChannel::updateNetwork()
{
    const double fs = rate;
    a1 = 1.0 / (double (attackResistor) * 0.47e-6 * fs);
    a2 = 1.0 / (double (attackResistor) * 6.8e-6 * fs);
    b1 = 1.0 / (double (releaseResistor) * 0.47e-6 * fs);
    b2 = 1.6160310426829645 / fs;
}

void SslChannel::updateTargets()
{
    inputGain.target = inputValue;
    makeUp.target = makeUpValue * soloFactor;
}

void SslChannel::reset()
{
    controlLowPass.clearState();
    sidechain[0].clearState();
    sidechain[1].clearState();
    vm = va = 0.0;
    cv = 0.0f;
    gainReductionDb = 0.0f;
}

void SslChannel::process (SampleBlock* out, const SampleBlock* in, int external)
{
    const float input = inputGain.next();
    const float g = 8.0f * input;
    // The audio blocks arrive without input gain, so it enters twice: through g for the detector
    // and through m for the signal.
    const float m = makeUp.next() * input;
    // External blocks follow the channels, so in stereo this reads in[2]. The second detector
    // reads in[external + 1]: in[1] without a sidechain, in[2] again with one block, in[3] with
    // two.
    sidechain[0].processBlock (detectA, in[external != 0 ? channels : 0]);
    const bool stereo = channels == 2;
    if (stereo) sidechain[1].processBlock (detectB, in[external + 1]);
    const float base = -8.3f * threshold;
    for (int n = 0; n < kBlockSize; ++n)
    {
        // cv still holds the previous sample's value here, which closes the feedback loop.
        const float k = g * std::pow (10.0f, base - 8.3f * kFeedback * cv);
        float x = std::fabs (k * detectA[n]);
        if (stereo) x = std::max (x, std::fabs (k * detectB[n]));
        // The louder channel drives both, keeping the stereo image steady. The cap of 11 bounds
        // the charging target, equal to about 84 dB of reduction.
        const float z = std::min (kneeClip.residualSample (x) * ratio, 11.0f);
        if (autoRelease)
        {
            // Both capacitors charge from the same difference, va far more slowly through its
            // larger capacitance, and each leaks at its own rate.
            const double r = attackClip.residualSample (float (z - (vm + va)));
            vm += a1 * r - b1 * vm;
            va += a2 * r - b2 * va;
            cv = float (vm + va);
        }
        else
        {
            const double r = attackClip.residualSample (float (z - vm));
            if (r > 0.0) va *= 0.9;
            vm += a1 * r - b1 * vm;
            cv = float (vm);
        }
        control[n] = cv;
    }
    // The floor stops the charges from decaying toward denormal values or staying negative between
    // blocks.
    if (vm < 1e-6) vm = 1e-6;
    if (va < 1e-6) va = 1e-6;
    controlLowPass.process (control);
    // Has to be read before the next loop overwrites control with linear gain. The factor matches
    // that loop: 20 x -0.384 = -7.68 dB per unit, so a control of 1 gives a gain of about 0.413.
    gainReductionDb = -7.68f * control[0];
    for (int n = 0; n < kBlockSize; ++n)
        control[n] = std::pow (10.0f, -0.384f * control[n]) * m;
    for (int c = 0; c < channels; ++c)
        multiplyBlocks (out[c], in[c], control);
}

//==============================================================================
// The level meters are not re-tuned to the host rate: they keep the 44.1 kHz they start at.
DynamicsSSL4000::DynamicsSSL4000() : SectionedDynamics (kParams, kNumParams, false)
{
    // With both at 0 the wet weight p * o is 0 and the dry weight 1 - p is 1.
    parallel.jump (0.0f);
    output.jump (0.0f);
}

const ParamDesc* DynamicsSSL4000::parameterTable()
{
    return kParams;
}

void DynamicsSSL4000::applyParameter (int index, float native, float norm)
{
    // Stereo and mid sections share the main controls and are set together whichever mode is
    // running; section 2 has its own Side controls.
    SslChannel* stereoAndMid[2] = {&sections[0], &sections[1]};
    SslChannel& side = sections[2];
    switch (index)
    {
        case kThreshold:
            for (SslChannel* s : stereoAndMid)
                s->setThreshold (norm);
            break;
        case kAttack:
            for (SslChannel* s : stereoAndMid)
                s->setAttack (norm);
            break;
        case kRatio:
            for (SslChannel* s : stereoAndMid)
                s->setRatio (norm);
            break;
        case kRelease:
            for (SslChannel* s : stereoAndMid)
                s->setRelease (norm);
            break;
        case kMakeUp:
            for (SslChannel* s : stereoAndMid)
            {
                s->makeUpValue = dbToGain (native);
                s->updateTargets();
            }
            break;
        case kSideThreshold: side.setThreshold (norm); break;
        case kSideAttack: side.setAttack (norm); break;
        case kSideRatio: side.setRatio (norm); break;
        case kSideRelease: side.setRelease (norm); break;
        case kSideMakeUp:
            side.makeUpValue = dbToGain (native);
            side.updateTargets();
            break;
        case kGain:
        {
            const float g = dbToGain (native);
            for (SslChannel& s : sections)
            {
                s.inputValue = g;
                s.updateTargets();
            }
            // The input detectors see blocks before the gain is applied, so they receive it
            // separately.
            meters.detectors[0].inputGain = meters.detectors[1].inputGain = g;
            break;
        }
        case kMode: midSide = native > 0.5f; break;
        case kSidechain:
            for (SslChannel& s : sections)
            {
                s.sidechainFrequency = native;
                s.setSidechainFilter();
            }
            break;
        case kParallel: parallel.target = norm; break;
        case kOutput: output.target = dbToGain (native); break;
        case kMeterCalibration: meters.setThresholdFromDb (native); break;
        case kMeterFullScale: meters.setMaximumDb (native); break;
        case kGainReductionFullScale:
            for (SslChannel& s : sections)
                s.fullScale = -native;
            break;
        case kMidSolo: midSolo = native > 0.5f; updateSolo(); break;
        case kSideSolo: sideSolo = native > 0.5f; updateSolo(); break;
        default: break;
    }
}

// inputs is read again after outputs has been written, so the two must not share storage.
void DynamicsSSL4000::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = std::clamp (sideChannels, 0, 2);
    const float p = parallel.next();
    const float o = output.next();
    LevelDetector* d = meters.detectors;
    if (midSideActive())
    {
        SampleBlock* ms = midSideBlocks;
        for (int n = 0; n < kBlockSize; ++n)
        {
            // Mid is the half sum and side the full difference; halving the side result later
            // restores the channels. Left 1 and right 0.5 give mid 0.75 and side 0.5, then 0.75 +
            // 0.25 = 1 and 0.75 - 0.25 = 0.5.
            outputs[0][n] = ms[0][n] = 0.5f * (inputs[0][n] + inputs[1][n]);
            outputs[1][n] = ms[2][n] = inputs[0][n] - inputs[1][n];
            // A single sidechain block drives both the mid and the side detector.
            if (side == 1) ms[1][n] = ms[3][n] = inputs[2][n];
            else if (side == 2)
            {
                ms[1][n] = 0.5f * (inputs[2][n] + inputs[3][n]);
                ms[3][n] = inputs[2][n] - inputs[3][n];
            }
        }
        d[0].process (outputs[0]);
        d[1].process (outputs[1]);
        runMidSideSections (results, outputs, ms, side, p * o, 1.0f - p);
        scaleBlock (results[1], 0.5f);
        d[2].process (results[0]);
        d[3].process (results[1]);
        addBlocks (outputs[0], results[0], results[1]);
        subtractBlocks (outputs[1], results[0], results[1]);
        return;
    }
    d[0].process (inputs[0]);
    if (channels == 2) d[1].process (inputs[1]);
    // With no active section the input passes through without the output level or the mix.
    if (active == 0)
        for (int c = 0; c < channels; ++c)
            outputs[c].copyFrom (inputs[c]);
    else
    {
        sections[0].process (outputs, inputs, side);
        for (int c = 0; c < channels; ++c)
        {
            // Output level acts on the wet part alone: p = 0.5 and o = 2 weight wet by 1 and dry
            // by 0.5.
            scaleBlock (outputs[c], p * o);
            accumulateScaledBlock (outputs[c], inputs[c], 1.0f - p);
        }
    }
    d[2].process (outputs[0]);
    if (channels == 2) d[3].process (outputs[1]);
}

float DynamicsSSL4000::getMeterValue (int kind)
{
    return readGainReductionOrLevel (kind);
}

