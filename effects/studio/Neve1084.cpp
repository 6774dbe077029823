/*
 * Runs a channel strip block by block: scaled input, optional colouring, equaliser, output
 * colouring, high-pass and low-pass, then level. Parameter changes store a value and redesign the
 * affected filters on channel 0, whose coefficients are then copied to channel 1. The low band's
 * frequency and gain and the high-pass frequency instead set glide targets, which process steps
 * once a block before redesigning. A cued band replaces the whole chain with that band alone
 * between input gain and level. upBuffer and lowPassBuffer are scratch shared by both channels and
 * both colouring stages, so these run one channel at a time.
 */
#include "effects/studio/Neve1084.h"

#include "effects/circuits/AnalogDesign.h"
#include "effects/circuits/CircuitFilters.h"
#include "effects/circuits/Polynomial.h"
#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows are looked up by Param value, so their order must match that enum and kDefaults.
const ParamDesc kParams[Neve1084::kParamCount] = {
    {{0, 0.0f, 1.0f}, "Gain", "dB"},           {{0, 0.0f, 1.0f}, "High Freq", nullptr},
    {{0, 0.0f, 1.0f}, "High Gain", nullptr},   {{2, 0.0f, 1.0f}, "High Power", nullptr},
    {{0, 0.0f, 1.0f}, "Mid1 Freq", nullptr},   {{0, 0.0f, 1.0f}, "Mid1 Gain", nullptr},
    {{2, 0.0f, 1.0f}, "Mid1 Q", nullptr},      {{2, 0.0f, 1.0f}, "Mid1 Power", nullptr},
    {{0, 0.0f, 1.0f}, "Mid2 Freq", nullptr},   {{0, 0.0f, 1.0f}, "Mid2 Gain", nullptr},
    {{2, 0.0f, 1.0f}, "Mid2 Q", nullptr},      {{2, 0.0f, 1.0f}, "Mid2 Power", nullptr},
    {{0, 0.0f, 1.0f}, "Low Freq", nullptr},    {{0, 0.0f, 1.0f}, "Low Gain", nullptr},
    {{2, 0.0f, 1.0f}, "Low Power", nullptr},   {{0, 0.0f, 1.0f}, "HPF Freq", nullptr},
    {{2, 0.0f, 1.0f}, "HPF Mute", nullptr},    {{0, 0.0f, 1.0f}, "LPF Freq", nullptr},
    {{2, 0.0f, 1.0f}, "LPF Mute", nullptr},    {{2, 0.0f, 4.0f}, "Cue", nullptr},
    {{2, 0.0f, 1.0f}, "Phase", nullptr},       {{2, 0.0f, 1.0f}, "EQ Power", nullptr},
    {{0, -16.0f, 16.0f}, "Level", "dB"},       {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
};

/** Native values at construction; a NaN native value falls back to these. */
const float kDefaults[Neve1084::kParamCount] = {0.2f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f,
                                                0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f,
                                                0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

/** The mid bands' component rows {X1, X3, X2}, by switch position. */
const float kMidRows[7][3] = {{8.16e-6f, 0.189312f, 2000.0f},    {1.6456e-5f, 0.3817792f, 2000.0f},
                              {3.196e-5f, 0.74147195f, 2000.0f}, {8.296e-5f, 1.9246719f, 2000.0f},
                              {1.496e-4f, 3.47072f, 4500.0f},    {3.196e-4f, 7.41472f, 11000.0f},
                              {6.8e-4f, 15.776f, 20000.0f}};

// Pot value that a cued high or mid band uses instead of its gain setting. It lies below the
// neutral 5000, so the band is heard as a fixed boost: the difference term 10000 - 2a comes to
// about 5880.
constexpr float kCuedPot = 2060.0002f;

// Coefficients run in ascending powers of s: c0 is the constant and c3 belongs to s cubed. The
// high-pass numerator therefore fills only c3 and the low-pass numerator only c0.
Polynomial polynomial (float c0, float c1, float c2, float c3)
{
    Polynomial p;
    p.coefficients[0] = c0;
    p.coefficients[1] = c1;
    p.coefficients[2] = c2;
    p.coefficients[3] = c3;
    p.count = 4;
    p.trim();
    return p;
}

// Moves 8% of the remaining way per call, and process calls it once a block: from 1 towards 0 it
// gives 0.92, then 0.8464. The cut to zero ends a fade that would otherwise shrink into denormal
// numbers.
void smooth (float& current, float target)
{
    current += (target - current) * 0.08f;
    if (std::fabs (current) < 1e-6f) current = 0.0f;
}
} // namespace

const ParamDesc* Neve1084::parameterTable() { return kParams; }

Neve1084::Neve1084()
{
    preClipper.configure (1, 1.2f, -1.2f, 0.7f, -0.7f);
    outClipper.configure (1, 1.4f, -1.4f, 0.7f, -0.7f);
    for (int c = 0; c < 2; ++c)
        preOversampler[c].mode = outOversampler[c].mode = 2;
    // The glides need their values before setSampleRate, because designLow and designHighPass read
    // them there.
    for (circuit::ParameterGlide* g : {&lowGainGlide, &lowFreqGlide, &highPassGlide})
        g->value = g->target = 0.5f;
    setSampleRate (44100.0f, 2, 2);
    reset();
}

void Neve1084::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* s : {&low[c], &mid1[c], &mid2[c], &high[c], &highPass[c], &lowPass[c], &preLowPass[c],
                                 &outLowPass[c]})
            s->clearState();
        for (BilinSection* s : {&lowFirst[c], &highFirst[c], &highPassFirst[c], &lowPassFirst[c], &preDcBlock[c],
                                &outDcBlock[c]})
            s->clearState();
        preOversampler[c].reset();
        outOversampler[c].reset();
    }
    // A glide that was still moving lands on its target; the sections follow it at once
    // rather than keeping the coefficients of its last step.
    const bool moving = lowGainGlide.active || lowFreqGlide.active || highPassGlide.active;
    // The flags are gathered before this loop because it clears them. inputGain and level are left
    // as they are, so a gain change under way carries on after a reset.
    for (circuit::ParameterGlide* g : {&lowGainGlide, &lowFreqGlide, &highPassGlide})
    {
        g->value = g->target;
        g->active = 0;
    }
    if (moving)
    {
        designLow();
        designHighPass();
    }
}

void Neve1084::setSampleRate (float rate, int numInputs, int)
{
    // The channel count is taken even when the rate is refused or unchanged.
    channels = std::clamp (numInputs, 1, 2);
    // Written as a negated comparison so that a NaN rate is refused too. fs starts at 0, which
    // lets the constructor's call through to design every filter.
    if (! (rate > 0.0f) || rate == fs) return;
    fs = rate;
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* s : {&low[c], &mid1[c], &mid2[c], &high[c], &highPass[c], &lowPass[c]})
            s->fs = fs;
        for (BilinSection* s : {&lowFirst[c], &highFirst[c], &highPassFirst[c], &lowPassFirst[c], &preDcBlock[c],
                                &outDcBlock[c]})
            s->fs = fs;
        preDcBlock[c].setHighPass (11.0f);
        outDcBlock[c].setHighPass (11.0f);
        // The high shelf is only second order, so its first-order partner passes the signal
        // unchanged.
        highFirst[c].setIdentity();
    }
    // The designs come after the loop above because designLow, designHighPass and designLowPass
    // pass no rate along; the sections must already hold it.
    designLow();
    designMid (mid1, mid1Freq, mid1Gain, mid1Q, mid1Off, kCueMid1);
    designMid (mid2, mid2Freq, mid2Gain, mid2Q, mid2Off, kCueMid2);
    designHigh();
    designLowPass();
    designHighPass();
    designColourationLowPasses();
}

void Neve1084::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 6;
    info.flags = 0;
    // The figure changes with kOversampling, so a caller must ask again after switching it.
    info.latency = oversample ? 6 : 0;
}

float Neve1084::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

float Neve1084::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    // A conversion request leaves here, before any state is touched.
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kGain:
            // The knob has two gain ranges with silence between them. Up to 0.4 the preamp is off
            // and the gain runs from 10^-0.6 (about 0.25) to 10^0.6 (about 3.98), with unity at
            // 0.2. From 0.6 the same curve repeats with the preamp on, so 0.8 is unity.
            if (v <= 0.4f) gainValue = std::pow (10.0f, 3.0f * v - 0.6f), preampOn = false;
            else if (v < 0.6f) gainValue = 0.0f, preampOn = false;
            else gainValue = std::pow (10.0f, 3.0f * (v - 0.6f) - 0.6f), preampOn = true;
            // The sign is kept apart from gainValue so that kPhase can flip it without working out
            // the gain again. process glides to the new target through zero.
            inputGainTarget = gainValue * polarity;
            break;
        case kHighFreq: highFreq = v, designHigh(); break;
        case kHighGain: highGain = v, designHigh(); break;
        case kHighPower: highOff = v < 0.5f, designHigh(); break;
        case kMid1Freq: mid1Freq = v; break;
        case kMid1Gain: mid1Gain = v; break;
        case kMid1Q: mid1Q = v; break;
        case kMid1Power: mid1Off = v < 0.5f; break;
        case kMid2Freq: mid2Freq = v; break;
        case kMid2Gain: mid2Gain = v; break;
        case kMid2Q: mid2Q = v; break;
        case kMid2Power: mid2Off = v < 0.5f; break;
        // Only the target changes here. The coefficients stay put until process steps the glide,
        // which spreads the move over several blocks.
        case kLowFreq: lowFreqGlide.target = v, lowFreqGlide.active = 1; break;
        case kLowGain: lowGainGlide.target = v, lowGainGlide.active = 1; break;
        case kLowPower: lowOff = v < 0.5f, designLow(); break;
        case kHpfFreq: highPassGlide.target = v, highPassGlide.active = 1; break;
        case kHpfMute: highPassMuted = v > 0.5f, designHighPass(); break;
        case kLpfFreq: lpfFreq = v, designLowPass(); break;
        case kLpfMute: lowPassMuted = v > 0.5f, designLowPass(); break;
        case kCue:
            // All four bands are redesigned: the newly cued one needs its solo response and the
            // one cued before needs its normal response back.
            cue = int (v);
            designLow();
            designMid (mid1, mid1Freq, mid1Gain, mid1Q, mid1Off, kCueMid1);
            designMid (mid2, mid2Freq, mid2Gain, mid2Q, mid2Off, kCueMid2);
            designHigh();
            break;
        case kPhase:
            polarity = v >= 0.5f ? -1.0f : 1.0f;
            inputGainTarget = gainValue * polarity;
            break;
        // No redesign is needed, since process simply skips the sections while this is set.
        case kEqPower: eqOff = v < 0.5f; break;
        case kLevel: levelTarget = std::pow (10.0f, v * 0.05f); break;
        case kOversampling: oversample = v > 0.5f, designColourationLowPasses(); break;
        default: break;
    }
    // The mid cases above only store their value; the band is designed here, once, from all of its
    // settings.
    if (index >= kMid1Freq && index <= kMid1Power) designMid (mid1, mid1Freq, mid1Gain, mid1Q, mid1Off, kCueMid1);
    if (index >= kMid2Freq && index <= kMid2Power) designMid (mid2, mid2Freq, mid2Gain, mid2Q, mid2Off, kCueMid2);
    return norm;
}

// Each design works on s[0] alone and ends with this copy, which keeps both channels on the same
// response.
void Neve1084::copyToSecondChannel (BiquadSection* s)
{
    copyCoefficients (s[1], s[0]);
}

void Neve1084::designHigh()
{
    const bool cued = cue == kCueHigh;
    // A cue overrides the power switch, so a band that is off can still be soloed.
    if (highOff && ! cued)
    {
        high[0].setIdentity();
        copyToSecondChannel (high);
        return;
    }
    // a is the gain pot, from 9000 at gain 0 to 1000 at gain 1. At 0.5 it is 5000, which makes b2
    // equal a2 and the shelf flat. At gain 1 b2 / a2 is about 8.06, or +18 dB at the top; gain 0
    // gives the inverse.
    const float a = cued ? kCuedPot : 1000.0f + 8000.0f * (1.0f - highGain);
    // A higher frequency setting means a smaller capacitor: 3.2e-8 at 0, 2.1e-8 at 0.5 and 1e-8 at
    // 1.
    const float C = 1e-8f + 2.2e-8f * (1.0f - highFreq);
    const float C2 = C * C;
    const float a2 = 75729.9f * C2 * a + 1.116f * C2 * a * (10000.0f - a);
    const float a1 = 1.116f * C * a + 7.44e11f * C2 + 75729.9f * C + 1.116f * C * (10000.0f - a);
    const float a0 = 1.488e8f * C + 1.116f;
    float b2 = (75729.9f * C2 + 1.116f * C2 * a) * (10000.0f - a), b1 = a1, b0 = a0;
    // For the cue b2 becomes the normal b2 minus a2, in which the a * (10000 - a) terms cancel.
    // With b0 at zero nothing passes at DC.
    if (cued)
    {
        b2 = 75729.9f * C2 * (10000.0f - 2.0f * a);
        b1 = 1.116f * C * (10000.0f - a);
        b0 = 0.0f;
    }
    designBiquadFromAnalog (high[0], fs, b2, b1, b0, a2, a1, a0);
    copyToSecondChannel (high);
}

void Neve1084::designMid (BiquadSection* band, float freq, float gain, float q, bool off, int cueValue)
{
    const bool cued = cue == cueValue;
    if (off && ! cued)
    {
        band[0].setIdentity();
        copyToSecondChannel (band);
        return;
    }
    // Gain 0.5 gives a = 5000 and so ra = 5000, where b1 equals a1 and the band is flat. b2 and b0
    // always start equal to a2 and a0, so boost or cut acts around the centre only.
    const float a = cued ? kCuedPot : 100.0f + 9800.0f * (1.0f - gain);
    // A higher q lowers rq and with it the shared damping term, which narrows the bell.
    const float rq = 6800.0f - 3233.0f * q;
    // p runs from 1 at frequency 1 to 6 at frequency 0, and its fraction blends neighbouring rows:
    // 0.5 gives 3.5, halfway between rows 3 and 4. The centre is sqrt(a0 / a2), about 7.2 kHz for
    // row 1 and 356 Hz for row 6.
    const float p = 1.0f + 5.0f * (1.0f - freq);
    const int k = std::min (int (p), 6);
    const float f = p - float (int (p));
    const float* r0 = kMidRows[k];
    // Row 6 has no successor, so the index stops there and the lines below take its values
    // unblended.
    const float* r1 = kMidRows[std::min (k + 1, 6)];
    const float X1 = k >= 6 ? r0[0] : r0[0] + (r1[0] - r0[0]) * f;
    const float X3 = k >= 6 ? r0[1] : r0[1] + (r1[1] - r0[1]) * f;
    const float X2 = k >= 6 ? r0[2] : r0[2] + (r1[2] - r0[2]) * f;
    const float ra = 10000.0f - a;
    const float a2 = X1 * X2, a0 = 6.8e7f;
    const float shared = X1 * ra * rq + X1 * a * ra + X1 * a * rq;
    const float a1 = X3 * a + shared;
    float b2 = a2, b0 = a0, b1 = X3 * ra + shared;
    // Numerator minus denominator: b2 and b0 cancel, and of b1 only X3 * (ra - a) remains, which
    // leaves a pure band-pass.
    if (cued)
    {
        b2 = 0.0f;
        b0 = 0.0f;
        b1 = X3 * (10000.0f - 2.0f * a);
    }
    designBiquadFromAnalog (band[0], fs, b2, b1, b0, a2, a1, a0);
    copyToSecondChannel (band);
}

void Neve1084::designLow()
{
    const bool cued = cue == kCueLow;
    if (lowOff && ! cued)
    {
        low[0].setIdentity();
        lowFirst[0].setIdentity();
    }
    else
    {
        // p falls from 3 at frequency 0 to 0.12 at 1. Its whole part picks a capacitor segment and
        // its fraction the place within it; 0.5 gives p = 1.56 and C of about 7.67e-8. The
        // segments meet at their ends, so a glide crosses them without a jump.
        const float p = 3.0f - 2.88f * lowFreqGlide.value;
        const int k = int (p);
        const float f = p - float (k);
        const float C = k <= 0 ? 1.5e-8f + 3.2e-8f * f
                        : k == 1 ? 4.7e-8f + 5.3e-8f * f
                        : k == 2 ? 1e-7f * (1.0f + f)
                                 : 2e-7f;
        // Gain 0 gives a = 49000 and gain 1 gives 500. The constant terms of num and den set the
        // gain at DC, here about 0.13 and 8.3, while the shared n2 and n3 hold the highest
        // frequencies at unity.
        const float a = cued ? 10300.001f : 49000.0f - 48500.0f * lowGainGlide.value;
        const float b = 50000.0f - a;
        const float n2 = (8.36256e11f * C + 55051.273f) * C * a * b + 2.6354608e8f * C * 50000.0f;
        const float n3 = 2.6354608e8f * C * C * a * b;
        Polynomial num = polynomial (1.3488e8f * b + 8.36256e11f,
                                     (2.0232f * a + 30368.232f) * b + 24683.04f * a + 2.6354608e8f + 4.18128e16f * C
                                         + 1.3488e8f * a * b * C,
                                     n2, n3);
        const Polynomial den = polynomial (1.3488e8f * a + 8.36256e11f,
                                           (2.0232f * a + 24683.04f) * b + 30368.232f * a + 2.6354608e8f
                                               + 4.18128e16f * C + 1.3488e8f * a * b * C,
                                           n2, n3);
        // Subtracting the denominator takes away the dry signal and leaves what the band adds.
        if (cued) num.subtract (den);
        factorTransferFunctionSimple (low[0], lowFirst[0], num, den);
    }
    copyToSecondChannel (low);
    copyCoefficients (lowFirst[1], lowFirst[0]);
}

void Neve1084::designHighPass()
{
    if (highPassMuted)
    {
        highPass[0].setIdentity();
        // Muting still leaves a first-order high-pass at this low corner, so the stage never
        // becomes a plain wire as the muted low-pass does.
        highPassFirst[0].setHighPass (7.23f);
    }
    else
    {
        // q falls from 3 at setting 0 to 0.003 at 1. Each whole step is one segment of the
        // component values e and d: 0.5 gives q of about 1.5, so e is near 5 and d near 3.45e-7.
        // At q = 3 the starting values 10 and 1e-6 apply.
        const double q = 3.0 - 2.997 * double (highPassGlide.value);
        const int k = int (q);
        const float f = float (q - double (k));
        float e = 10.0f, d = 1e-6f;
        if (k <= 0) e = 1.3f + 1.7f * f, d = 1e-7f + 1.2e-7f * f;
        else if (k == 1) e = 3.0f + 4.0f * f, d = 2.2e-7f + 2.5e-7f * f;
        else if (k == 2) e = 7.0f + 3.0f * f, d = 4.7e-7f + 5.3e-7f * f;
        // The same s cubed term stands in numerator and denominator, which puts the gain far above
        // the corner at exactly 1.
        const float top = 6900.0f * d * d * e;
        factorTransferFunctionSimple (highPass[0], highPassFirst[0], polynomial (0.0f, 0.0f, 0.0f, top),
                                      polynomial (1.0f, 6900.0f * d, 2.0f * d * e + 9.18e6f * d * d, top));
    }
    copyToSecondChannel (highPass);
    copyCoefficients (highPassFirst[1], highPassFirst[0]);
}

void Neve1084::designLowPass()
{
    if (lowPassMuted)
    {
        lowPass[0].setIdentity();
        lowPassFirst[0].setIdentity();
    }
    else
    {
        // q runs from 0 at setting 1 to 4 at setting 0, where the initial d and c apply. Setting
        // 0.5 gives q = 2, hence d = 0.1 and c = 5.5e-9. Equal constant terms of 6900 keep the
        // gain at DC at 1.
        const float q = 4.0f * (1.0f - lpfFreq);
        const int k = int (q);
        const float f = q - float (k);
        float d = 0.2f, c = 6.8e-9f;
        if (k <= 0) d = 0.05f + 0.029999997f * f, c = 3.3e-9f;
        else if (k == 1) d = 0.08f + 0.020000003f * f, c = 3.2999998e-9f + 2.2e-9f * f;
        else if (k == 2) d = 0.1f + 0.059999995f * f, c = 5.5e-9f - 8.000002e-10f * f;
        else if (k == 3) d = 0.16f + 0.040000007f * f, c = 4.6999995e-9f + 2.1000004e-9f * f;
        factorTransferFunctionSimple (lowPass[0], lowPassFirst[0], polynomial (6900.0f, 0.0f, 0.0f, 0.0f),
                                      polynomial (6900.0f, 1.836e7f * c + d, 6900.0f * c * d, 9.18e6f * c * c * d));
    }
    copyToSecondChannel (lowPass);
    copyCoefficients (lowPassFirst[1], lowPassFirst[0]);
}

void Neve1084::designColourationLowPasses()
{
    // With oversampling these sections see 64 samples per block, so they must be designed for
    // twice the rate. Any change of fs or of oversample has to come through here.
    const float rate = oversample ? 2.0f * fs : fs;
    const float corner = oversample ? 6500.0f : 5000.0f;
    for (int c = 0; c < 2; ++c)
        for (BiquadSection* s : {&preLowPass[c], &outLowPass[c]})
        {
            s->fs = rate;
            s->setLowPass (corner, 1.42f);
        }
}

void Neve1084::preColouration (int c, float* x)
{
    if (! preampOn)
    {
        // The signal is still delayed while the preamp is off, so the latency does not depend on
        // the gain knob.
        if (oversample) preOversampler[c].alignBlockDelay (x);
        return;
    }
    if (oversample)
    {
        oversampleBlock (preOversampler[c], upBuffer, x);
        preClipper.process (upBuffer, 64);
        std::copy (upBuffer, upBuffer + 64, lowPassBuffer);
        preLowPass[c].process (lowPassBuffer);
        // The section takes 32 samples a call and carries its state over, so the halves must go in
        // this order.
        preLowPass[c].process (lowPassBuffer + 32);
        // Adding a square brings in even harmonics: a sine of amplitude 1 yields 0.1 of DC and 0.1
        // at twice its frequency. The DC part is why preDcBlock follows.
        for (int i = 0; i < 64; ++i)
            upBuffer[i] += 0.2f * lowPassBuffer[i] * lowPassBuffer[i];
        preOversampler[c].decimate2x (x, upBuffer);
    }
    else
    {
        preClipper.process (x, kBlockSize);
        preLowPass[c].processBlock (lowPassBuffer, x);
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += 0.2f * lowPassBuffer[i] * lowPassBuffer[i];
    }
    preDcBlock[c].process (x);
}

void Neve1084::outColouration (int c, float* x)
{
    if (oversample)
    {
        // Only the low-passed copy is clipped; the main signal is delayed to meet it.
        oversampleBlock (outOversampler[c], upBuffer, x);
        outLowPass[c].process (upBuffer);
        outLowPass[c].process (upBuffer + 32);
        outClipper.process (upBuffer, 64);
        // Squaring doubles the bandwidth, so it is done before returning to the lower rate.
        for (int i = 0; i < 64; ++i)
            upBuffer[i] *= upBuffer[i];
        outOversampler[c].decimate2x (lowPassBuffer, upBuffer);
        outOversampler[c].alignBlockDelay (x);
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += 0.2f * lowPassBuffer[i];
    }
    else
    {
        outClipper.process (x, kBlockSize);
        outLowPass[c].processBlock (lowPassBuffer, x);
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += 0.2f * lowPassBuffer[i] * lowPassBuffer[i];
    }
    outDcBlock[c].process (x);
}

void Neve1084::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // These moves run ahead of the bypass and cue branches, so gains and glides keep advancing
    // there too.
    smooth (inputGain, inputGainTarget);
    smooth (level, levelTarget);
    // Both glides step every block, whichever moved.
    const bool lowGainMoved = lowGainGlide.step();
    const bool lowFreqMoved = lowFreqGlide.step();
    if (lowGainMoved || lowFreqMoved) designLow();
    if (highPassGlide.step()) designHighPass();

    if (active == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (! oversample)
            {
                outputs[c].copyFrom (inputs[c]);
                continue;
            }
            // Bypass passes through the delays of both oversamplers, so switching the effect off
            // does not shift the signal in time.
            preOversampler[c].shiftBlock (outputs[c], inputs[c]);
            outOversampler[c].shiftBlock (outputs[c], outputs[c]);
        }
        return;
    }
    // The cue skips both colouring stages and the high-pass and low-pass. With the equaliser off
    // it is ignored and the normal chain runs.
    if (cue != kCueNone && ! eqOff)
    {
        for (int c = 0; c < channels; ++c)
        {
            float* x = outputs[c];
            copyScaledBlock (x, inputs[c], inputGain);
            switch (cue)
            {
                case kCueLow:
                    low[c].process (x);
                    lowFirst[c].process (x);
                    break;
                case kCueMid2: mid2[c].process (x); break;
                case kCueMid1: mid1[c].process (x); break;
                default:
                    high[c].process (x);
                    highFirst[c].process (x);
                    break;
            }
            scaleBlock (x, level);
        }
        return;
    }
    if (channels == 2)
    {
        // Each channel's chain as below; the two channels' second-order sections run side by side.
        float* x[2] = {outputs[0], outputs[1]};
        // Both channels must have passed the preceding stage before a pair runs, which is why the
        // two-channel path goes stage by stage. Its order has to match the single-channel loop
        // below.
        const auto pair = [&x] (BiquadSection* s) { BiquadSection::processPair (s[0], x[0], s[1], x[1]); };
        const auto each = [&x] (BilinSection* s)
        {
            s[0].process (x[0]);
            s[1].process (x[1]);
        };
        for (int c = 0; c < 2; ++c)
        {
            copyScaledBlock (x[c], inputs[c], inputGain);
            preColouration (c, x[c]);
        }
        if (! eqOff)
        {
            pair (low);
            each (lowFirst);
            pair (mid1);
            pair (mid2);
            pair (high);
            each (highFirst);
        }
        for (int c = 0; c < 2; ++c)
            outColouration (c, x[c]);
        if (! eqOff)
        {
            each (highPassFirst);
            pair (highPass);
            each (lowPassFirst);
            pair (lowPass);
        }
        for (int c = 0; c < 2; ++c)
            scaleBlock (x[c], level);
        return;
    }
    // Only a single channel gets here, since channels is 1 or 2 and the pair has returned above.
    for (int c = 0; c < channels; ++c)
    {
        float* x = outputs[c];
        copyScaledBlock (x, inputs[c], inputGain);
        preColouration (c, x);
        if (! eqOff)
        {
            low[c].process (x);
            lowFirst[c].process (x);
            mid1[c].process (x);
            mid2[c].process (x);
            high[c].process (x);
            highFirst[c].process (x);
        }
        outColouration (c, x);
        if (! eqOff)
        {
            highPassFirst[c].process (x);
            highPass[c].process (x);
            lowPassFirst[c].process (x);
            lowPass[c].process (x);
        }
        scaleBlock (x, level);
    }
}
