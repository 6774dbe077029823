/*
 * Runs one or two channels through a passive-style equaliser, three mid bands, cuts, saturation
 * and fixed colouring, block by block. Parameter changes either redesign the affected filters at
 * once or, for the five passive knobs, set a glide target that process follows with one redesign
 * per block. The channels share coefficients but keep separate filter states. The response curve
 * is computed from target values through separate design sections and cached until curveChanged
 * asks for a refill. The sample rate has to reach the sections before they are designed.
 */
#include "effects/studio/EQPultecDSP.h"

#include "effects/circuits/AnalogDesign.h"
#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[EQPultecDSP::kParamCount] = {
    {{2, 0.0f, 1.0f}, "HPF/LPF On", ""},  {{0, -15.0f, 15.0f}, "In Level", "dB"},
    {{0, -15.0f, 15.0f}, "Out Level", "dB"}, {{0, -12.0f, 1.0f}, "Clipper", ""},
    {{2, 0.0f, 1.0f}, "Mid On", ""},      {{0, -12.0f, 12.0f}, "Mid Level", "dB"},
    {{2, 0.0f, 4.0f}, "Peak Freq", ""},   {{0, 0.0f, 10.0f}, "Peak Boost", ""},
    {{2, 0.0f, 10.0f}, "DP Freq", ""},    {{0, 0.0f, 10.0f}, "DP Boost", ""},
    {{2, 0.0f, 4.0f}, "Peak Freq", ""},   {{0, 0.0f, 10.0f}, "Peak Boost", ""},
    {{2, 0.0f, 1.0f}, "EQP On", ""},      {{0, -12.0f, 12.0f}, "EQP Level", "dB"},
    {{0, 0.0f, 10.0f}, "Boost", ""},      {{0, 0.0f, 10.0f}, "Atten", ""},
    {{2, 0.0f, 3.0f}, "Low CPS", ""},     {{0, 0.0f, 10.0f}, "Bandwidth", ""},
    {{0, 0.0f, 10.0f}, "Boost", ""},      {{0, 0.0f, 10.0f}, "Atten", ""},
    {{2, 0.0f, 6.0f}, "High Frequency KCS", ""}, {{2, 0.0f, 2.0f}, "Atten Sel", ""},
    {{0, 0.0f, 10.0f}, "High Cut", ""},   {{0, 0.0f, 10.0f}, "Low Cut", ""},
    {{2, 0.0f, 1.0f}, "Oversampling", ""}, {{0, -24.0f, 0.0f}, "Calibration", "dB"},
    {{2, 0.0f, 1.0f}, "Saturation Type", ""},
};

/** Native values at construction; NaN falls back to these. The saturation starts polynomial. */
const float kDefaults[EQPultecDSP::kParamCount] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f,
                                                   0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f,
                                                   0.0f, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, -14.0f, 0.0f};

const float kLowCutHz[11] = {50, 50, 80, 100, 150, 250, 500, 750, 1000, 1500, 2000};
const float kHighCutHz[11] = {1500, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 15000};
const float kHighPeakHz[7] = {3040, 4060, 5050, 7900, 10100, 12000, 16000};

/** Curve display axis: 22 Hz to 20 kHz. */
constexpr float kAxisStart = 22.0f;
constexpr float kAxisSpan = 909.09088f;

// Linear interpolation between neighbours: 2.5 in kLowCutHz gives 90 Hz, midway between 80 and
// 100. From 10 upwards the last entry is returned directly, because i + 1 would lie past the
// eleven values.
float interpolateTable (const float* table, float v)
{
    const int i = std::clamp (int (v), 0, 10);
    if (i >= 10) return table[10];
    const float f = v - float (i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// The offset keeps a selector that arrives slightly low on its row: 2.95 becomes 3, where plain
// truncation would give 2.
int selectorIndex (float native)
{
    return int (native + 0.1f);
}
} // namespace

// The last step is clipped to the target, so a glide cannot overshoot. With value equal to target
// the falling branch subtracts one step and lands back at once.
bool StepGlide::advance()
{
    if (! active) return false;
    if (value < target)
    {
        value += step;
        if (value >= target) value = target, active = false;
    }
    else
    {
        value -= step;
        if (value <= target) value = target, active = false;
    }
    return true;
}

const ParamDesc* EQPultecDSP::parameterTable() { return kParams; }

EQPultecDSP::EQPultecDSP()
{
    for (int c = 0; c < 2; ++c)
    {
        oversampler[c].mode = harmonicDown[c].mode = 2;
        stages[c].init();
        stages[c].setMode (2);
        stages[c].driveSetting = 1.0f;
    }
    for (BlockSmoother* s : {&inLevel, &outLevel, &midLevel, &eqpLevel})
        s->jump (1.0f);
    for (StepGlide* g : {&highBoost, &highAtten, &bandwidth})
        g->step = 0.01f;
    for (StepGlide* g : {&lowBoost, &lowAtten})
        g->step = 0.002f;
    configureInputClipper();
    saturationClipper.configure (1, 1.4f, -1.4f, 0.7f, -0.7f);
    setSampleRate (44100.0f, 2, 2);
    reset();
}

void EQPultecDSP::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* s : {&lowNet[c], &highPeak[c], &mids[0][c], &mids[1][c], &mids[2][c], &lowCut2[c],
                                 &highCut2[c], &bump[c], &saturationLowPass[c]})
            s->clearState();
        for (BilinSection* s : {&highShelf[c], &lowCut1[c], &highCut1[c], &lowPass32k[c], &highPass9[c]})
            s->clearState();
        oversampler[c].reset();
        harmonicDown[c].reset();
        stages[c].reset();
    }
    designLowNet.clearState();
    designHighPeak.clearState();
    designHighShelf.clearState();
    meter = 0.0f;
    // Glides still under way land on their targets, and the passive section follows them.
    bool moving = false;
    for (StepGlide* g : {&highBoost, &highAtten, &lowBoost, &bandwidth, &lowAtten})
    {
        // Collected before active is cleared; otherwise the coefficients would stay at the
        // half-way values of an interrupted glide.
        moving = moving || g->active;
        g->value = g->target;
        g->active = false;
    }
    if (moving) designPassive (false);
}

void EQPultecDSP::setSampleRate (float rate, int numInputs, int)
{
    channels = std::clamp (numInputs, 1, 2);
    // The negated comparison refuses NaN along with zero and negative rates. The old rate and
    // designs then stay, but the channel count has already changed.
    if (! (rate > 0.0f)) return;
    fs = rate;
    configureHarmonics();
    designLowNet.fs = designHighPeak.fs = designHighShelf.fs = fs;
    for (int c = 0; c < 2; ++c)
    {
        // The design calls below read the rate from the section, so it must be in place first.
        // designSaturationLowPass later doubles its own when oversampling.
        for (BiquadSection* s : {&lowNet[c], &highPeak[c], &mids[0][c], &mids[1][c], &mids[2][c], &lowCut2[c],
                                 &highCut2[c], &bump[c], &saturationLowPass[c]})
            s->fs = fs;
        for (BilinSection* s : {&highShelf[c], &lowCut1[c], &highCut1[c], &lowPass32k[c], &highPass9[c]})
            s->fs = fs;
    }
    designMids();
    designPassive (false);
    designCuts();
    designFixed();
    designSaturationLowPass();
}

void EQPultecDSP::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 6;
    info.flags = 0;
    info.latency = oversample ? oversampler[0].latency() : 0;
}

float EQPultecDSP::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

// Returns the normalised value, or -1 for an index outside the table; with convertOnly set,
// nothing is stored. Levels and passive knobs only move a target here, while selectors, mid bands
// and cuts redesign their filters straight away.
float EQPultecDSP::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kCutsOn: cutsOn = v > 0.5f; break;
        case kInLevel: inLevel.target = decibelsToGain (v); break;
        case kOutLevel: outLevel.target = decibelsToGain (v); break;
        case kClipper:
            // Scales the clipper thresholds: -12 dB gives a drive of about 0.25 and an outer
            // threshold near 0.23. Settings above 0 dB turn the clipper off.
            drive = decibelsToGain (v);
            clipActive = v <= 0.0f;
            configureInputClipper();
            break;
        case kMidOn: midOn = v > 0.5f; break;
        case kMidLevel: midLevel.target = decibelsToGain (v); break;
        case kPeakFreq: peakFreq = v, designMids(); break;
        case kPeakBoost: boosts[0] = norm, designMids(); break;
        case kDpFreq: dpFreq = v, designMids(); break;
        case kDpBoost: boosts[1] = norm, designMids(); break;
        case kPeak3Freq: peak3Freq = v, designMids(); break;
        case kPeak3Boost: boosts[2] = norm, designMids(); break;
        case kEqpOn: eqpOn = v > 0.5f; break;
        case kEqpLevel: eqpLevel.target = decibelsToGain (v); break;
        case kLowBoost: lowBoost.setTarget (norm); break;
        case kLowAtten: lowAtten.setTarget (norm); break;
        case kLowCps: lowCps = v, designPassive (false); break;
        case kBandwidth: bandwidth.setTarget (norm); break;
        case kHighBoost: highBoost.setTarget (norm); break;
        case kHighAtten: highAtten.setTarget (norm); break;
        case kHighKcs: highKcs = v, designPassive (false); break;
        case kAttenSel: attenSel = v, designPassive (false); break;
        case kHighCut: highCut = v, designCuts(); break;
        case kLowCut: lowCut = v, designCuts(); break;
        case kOversampling: oversample = v > 0.5f, designSaturationLowPass(); break;
        // A setting of -14 is neutral with a factor of 1, and -24 gives about 3.16. process
        // multiplies by it on the way in and divides on the way out, so it shifts the level
        // reaching the non-linear stages but not the linear gain.
        case kCalibration: calibration = std::pow (10.0f, (-v - 14.0f) / 20.0f); break;
        case kSaturationType: polynomial = v <= 0.5f; break;
        default: break;
    }
    if (index != kClipper && index != kOversampling && index != kCalibration && index != kSaturationType)
        curveChanged = true;
    return norm;
}

// With useTargets false this works from the gliding values and copies the result to both channels.
// With true it works from the targets and leaves the audio sections alone, so refillCurve can show
// the end state while the sound still glides.
void EQPultecDSP::designPassive (bool useTargets)
{
    const auto pick = [useTargets] (const StepGlide& g) { return useTargets ? g.target : g.value; };
    const float b = pick (lowBoost), a = pick (lowAtten), hb = pick (highBoost), ha = pick (highAtten);
    const float bw = pick (bandwidth);

    // Exponential tapers turn the knobs into resistances: Rb runs from 72 through about 1520 at
    // half travel to about 7128, and Ra from 1000 to about 99000.
    const float Rb = 72.0f + 504.00006f * (std::pow (15.0f, b) - 1.0f);
    const float Ra = 1000.0f + 7000.001f * (std::pow (15.0f, a) - 1.0f);
    const float caps[4][2] = {{1e-7f, 2.2e-6f}, {4.7e-8f, 1e-6f}, {2.2e-8f, 4.7e-7f}, {1.5e-8f, 3.3e-7f}};
    const int cps = std::clamp (int (lowCps), 0, 3);
    const float C1 = caps[cps][0], C2 = caps[cps][1];
    const double N2 = 350000.0 * C1 * C2 * Rb * Ra;
    const double N1 = 350000.0 * C1 * Ra + 350000.0 * C2 * Rb + 1050.0 * C1 * Rb * Ra;
    const double N0 = 0.35 * Rb * Ra + 1050.0 * Rb + 350000.0;
    const double D2 = 373000.0 * C1 * C2 * Rb * Ra;
    const double D1 = (132.0 * C2 + 65.0 * C1) * Rb * Ra + 373000.0 * C2 * Rb + 373000.0 * C1 * Ra;
    const double D0 = 0.001 * Ra * Rb + 65.0 * Rb + (0.022 * Rb + 132.0) * Ra + 372999.97;
    designLowNet.setAnalogCoefficients (N2, N1, N0, D2, D1, D0);

    // The damping term is w / k, so more bandwidth lowers k and widens the peak, while more boost
    // narrows it. Without boost, k goes from 0.675 down to 0.275.
    const float k = (1.35f - 0.8f * bw) * (hb + 0.5f);
    // The peak stays below Nyquist, where the analog design's correction still has a solution.
    const float F0 = kHighPeakHz[std::clamp (int (highKcs), 0, 6)];
    const float F = fs > 0.0f ? std::min (F0, 0.45f * fs) : F0;
    const float w = 6.283f * F, w2 = 39.476089f * F * F;
    // Only the numerator's s term carries g, so g is the gain at the centre and the response
    // returns to 1 on both sides. Full boost gives about 16.6 dB at the narrowest bandwidth and
    // 10.6 dB at the widest.
    const float g = std::pow (10.0f, (0.83f - 0.3f * bw) * hb);
    designBiquadFromAnalog (designHighPeak, fs, 1.0f, g * (w / k), w2, 1.0f, w / k, w2);

    // Attenuation follows the square of the knob: about -3.8 dB at half travel and -15.1 dB at
    // full. The shelf keeps low frequencies at 1 and approaches A far above its corner.
    const float A = std::pow (10.0f, -0.755f * ha * ha);
    const float corners[3] = {800.0f, 1600.0f, 3200.0f};
    const float t = 0.15915963f / corners[std::clamp (int (attenSel), 0, 2)];
    designHighShelf.setAnalog (A * t, 1.0f, t, 1.0f);

    if (! useTargets)
        for (int c = 0; c < 2; ++c)
        {
            copyCoefficients (lowNet[c], designLowNet);
            copyCoefficients (highPeak[c], designHighPeak);
            copyCoefficients (highShelf[c], designHighShelf);
        }
    curveChanged = true;
}

// Each band is a resonant biquad centred where its s^2 and constant terms cancel, at 1 / (2 pi
// sqrt(r[0] * r[1])); row 1 of band 1 gives about 298 Hz. A selector outside its table falls back
// to row 0.
void EQPultecDSP::designMids()
{
    // Band 1.
    {
        const float rows[5][2] = {{0.56f, 1e-6f}, {0.42f, 6.8e-7f}, {0.28f, 3.3e-7f}, {0.2f, 2.7e-7f}, {0.12f, 2e-7f}};
        const int i = selectorIndex (peakFreq);
        const float* r = rows[i >= 0 && i < 5 ? i : 0];
        const float c = r[0], C = r[1];
        // R falls from 2426 to 25 as the boost rises. The centre gain is 800 / (R + 800), about
        // 0.97 at full boost, against 800 / 3300 far from the centre.
        const float R = 2426.0f - 2401.0f * boosts[0];
        designBiquadFromAnalog (mids[0][0], fs, 800.0f * c * C, 800.0f * C * (2500.0f - R), 800.0f, 3300.0f * c * C,
                                (R + 800.0f) * (2500.0f - R) * C, 3300.0f);
        // Makes up the 800 / 3300 loss, so the band rests near 0 dB and peaks at about +12 dB.
        mids[0][0].setGainDb (12.3f);
    }
    // The DP band.
    {
        const float rows[11][2] = {{0.42f, 1.515e-6f}, {0.277f, 1e-6f},  {0.145f, 6.8e-7f}, {0.145f, 3.3e-7f},
                                   {0.1f, 2.2e-7f},    {0.061f, 1.7e-7f}, {0.034f, 1.7e-7f}, {0.034f, 8.2e-8f},
                                   {0.034f, 4.7e-8f},  {0.032f, 2.7e-8f}, {0.03f, 1.85e-8f}};
        const int i = selectorIndex (dpFreq);
        const float* r = rows[i >= 0 && i < 11 ? i : 0];
        const float e = r[0], C = r[1];
        // Raising this control deepens a dip. At full setting the centre gain is about 0.175, or
        // -15.1 dB, which the 5 dB make-up leaves at roughly -10 dB; at 0 the band is almost flat.
        const float R = 2376.5f * boosts[1] + 74.0f, Rp = 2500.0f - R;
        designBiquadFromAnalog (mids[1][0], fs, 12500000.0f * C * e, 5000.0f * C * R * Rp + 3.375e9f * C, 12500000.0f,
                                22250000.0f * C * e,
                                (6300.0f * C * Rp + 8201000.0f * C) * R + 1.755e9f * C + 1701000.0f * C * Rp,
                                22250000.0f);
        mids[1][0].setGainDb (5.0f);
    }
    // Band 3.
    {
        const float rows[5][2] = {{0.5f, 2.25e-8f},
                                  {0.375f, 1.3666666e-8f},
                                  {0.36f, 8.1666665e-9f},
                                  {0.36f, 4.2666666e-9f},
                                  {0.36f, 2.6666667e-9f}};
        const int i = selectorIndex (peak3Freq);
        const float* r = rows[i >= 0 && i < 5 ? i : 0];
        const float m = r[0], C = r[1];
        // The centre gain is 3500 / (13500 - R3), about 0.97 at full boost, where R3 is 9900. The
        // make-up gain offsets the resting ratio 3500 / 13500.
        const float R3 = 9604.0f * boosts[2] + 296.0f;
        designBiquadFromAnalog (mids[2][0], fs, 3500.0f * C * m, 3500.0f * C * R3, 3500.0f, 13500.0f * C * m,
                                (13500.0f - R3) * C * R3, 13500.0f);
        mids[2][0].setGainDb (11.7f);
    }
    for (int band = 0; band < 3; ++band)
    {
        // At zero boost the circuit still leaves a small residue, about 0.2 dB in band 1, so the
        // band becomes a straight pass. This must follow the design and make-up gain and precede
        // the copy to channel 1.
        if (boosts[band] < 0.02f) mids[band][0].setIdentity();
        copyCoefficients (mids[band][1], mids[band][0]);
    }
    curveChanged = true;
}

// Each cut pairs a biquad with a one-pole section at the same corner, which together form a
// third-order Butterworth filter, 3 dB down at F. A low cut below 1 or a high cut of 10 passes the
// signal unchanged; a low cut of 5.5 lands at 375 Hz.
void EQPultecDSP::designCuts()
{
    if (lowCut > 10.0f) lowCut = 10.0f;
    if (lowCut < 1.0f)
    {
        lowCut2[0].setIdentity();
        lowCut1[0].setIdentity();
    }
    else
    {
        const float F = interpolateTable (kLowCutHz, lowCut);
        const float w = 6.283f * F, w2 = 39.476089f * F * F;
        designBiquadFromAnalog (lowCut2[0], fs, 1.0f, 0.0f, 0.0f, 1.0f, w, w2);
        lowCut1[0].setAnalog (1.0f, 0.0f, 1.0f, w);
    }
    if (highCut >= 10.0f)
    {
        highCut2[0].setIdentity();
        highCut1[0].setIdentity();
    }
    else
    {
        const float F = interpolateTable (kHighCutHz, highCut);
        const float w = 6.283f * F, w2 = 39.476089f * F * F;
        designBiquadFromAnalog (highCut2[0], fs, 0.0f, 0.0f, w2, 1.0f, w, w2);
        highCut1[0].setAnalog (0.0f, w, 1.0f, w);
    }
    copyCoefficients (lowCut2[1], lowCut2[0]);
    copyCoefficients (highCut2[1], highCut2[0]);
    copyCoefficients (lowCut1[1], lowCut1[0]);
    copyCoefficients (highCut1[1], highCut1[0]);
    curveChanged = true;
}

void EQPultecDSP::designFixed()
{
    bump[0].setPeak (0.8f, 42.0f, 0.56f);
    lowPass32k[0].setLowPassAnalog (32000.0f);
    highPass9[0].setHighPass (9.0f);
    copyCoefficients (bump[1], bump[0]);
    copyCoefficients (lowPass32k[1], lowPass32k[0]);
    copyCoefficients (highPass9[1], highPass9[0]);
}

void EQPultecDSP::designSaturationLowPass()
{
    for (BiquadSection& s : saturationLowPass)
    {
        // The filter receives twice as many samples per second when oversampling; with the plain
        // rate its corner would land at twice the intended frequency.
        s.fs = oversample ? 2.0f * fs : fs;
        s.setLowPass (oversample ? 7000.0f : 4000.0f, 1.42f);
    }
}

void EQPultecDSP::configureHarmonics()
{
    for (HarmonicsStage& s : stages)
        s.setSampleRate (fs);
    HarmonicsStage& s = stages[0];
    s.productFilter.setHighPass (10.0f);
    // The gains of this shelf and the output shelf multiply to 1 (+6 and -6 dB), so the lows drive
    // the stage harder without a lasting change in tone.
    s.inputFilter.setLowShelf (34.0f, 1.9952624f);
    s.outputFilter.setLowShelf (34.0f, 0.5011872f);
    s.setHarmonics (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
    stages[1].copySettings (s);
}

void EQPultecDSP::configureInputClipper()
{
    inputClipper.configure (1, 0.9f * drive, -0.9f * drive, 0.6f * drive, -0.6f * drive);
}

void EQPultecDSP::polynomialSaturation (int c, float* x)
{
    if (! oversample)
    {
        if (clipActive) inputClipper.process (x, kBlockSize);
        saturationLowPass[c].processBlock (work, x);
        saturationClipper.process (work, kBlockSize);
        multiplyBlocks (product, work, work);
        // Taken before scaling, so the meter follows the squared peak. Only channel 0 feeds it;
        // with the decay in process, a steady squared peak p settles near 9.9 p.
        if (c == 0) meter += 0.1f * blockPeak (product);
        // x^2 / 8 + 0.3 (x^2 / 8) (x + x^2 / 8) of the filtered, clipped copy.
        scaleBlock (product, 0.125f);
        accumulateBlock (work, product);
        multiplyIntoBlock (work, product);
        accumulateScaledBlock (product, work, 0.3f);
        accumulateBlock (x, product);
        return;
    }
    // One up-sampling feeds both the clip and the harmonic pass, so each decimator and the
    // dry alignment keep a state of their own and the latency stays that of one pass.
    oversampleBlock (oversampler[c], upBuffer, x);
    if (clipActive)
    {
        inputClipper.process (upBuffer, 64);
        oversampler[c].decimate2x (x, upBuffer);
    }
    else
    {
        // Without the clip x needs no decimation, but it must still be delayed to line up with the
        // harmonics added below.
        oversampler[c].alignBlockDelay (x);
    }
    saturationLowPass[c].process (upBuffer);
    saturationLowPass[c].process (upBuffer + 32);
    saturationClipper.process (upBuffer, 64);
    float peak = 0.0f;
    for (float& u : upBuffer)
    {
        peak = std::max (peak, u * u);
        // Close to the direct branch, which expands to factors of 0.125, 0.0375 and 0.0046875. For
        // u = 0.5 this gives about 0.0366, against 0.0362 there.
        u = u * u * (0.125f + 0.04f * u + 0.005f * u * u);
    }
    if (c == 0) meter += 0.1f * peak;
    harmonicDown[c].decimate2x (work, upBuffer);
    accumulateBlock (x, work);
}

// The whole signal passes through the stage here, so one decimator carries everything and no dry
// alignment is needed. The stage takes one block at a time, so the doubled buffer goes through
// half in two parts, in time order.
void EQPultecDSP::harmonicsSaturation (int c, SampleBlock& x)
{
    if (! oversample)
    {
        if (clipActive) inputClipper.process (x, kBlockSize);
        stages[c].processAndMeter (x, product);
        return;
    }
    oversampleBlock (oversampler[c], upBuffer, x);
    if (clipActive) inputClipper.process (upBuffer, 64);
    for (int part = 0; part < 2; ++part)
    {
        half.assign (upBuffer + 32 * part);
        stages[c].processAndMeter (half, product);
        std::copy (half.data(), half.data() + kBlockSize, upBuffer + 32 * part);
    }
    oversampler[c].decimate2x (x, upBuffer);
}

void EQPultecDSP::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    for (BlockSmoother* s : {&inLevel, &outLevel, &midLevel, &eqpLevel})
        s->next();
    const float inputGain = inLevel.current * calibration;
    const float outputGain = outLevel.current / calibration;
    bool moved = false;
    // advance stands before the || so that all five glides step in each block; the other order
    // would short-circuit and stall the later ones.
    for (StepGlide* g : {&highBoost, &highAtten, &lowBoost, &bandwidth, &lowAtten})
        moved = g->advance() || moved;
    if (moved) designPassive (false);

    if (active == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            // The bypassed signal is delayed too, so the latency that getInfo reports also holds
            // in this state.
            if (oversample) oversampler[c].shiftBlock (outputs[c], inputs[c]);
            else outputs[c].copyFrom (inputs[c]);
        }
    }
    else
    {
        for (int c = 0; c < channels; ++c)
        {
            SampleBlock& x = outputs[c];
            copyScaledBlock (x, inputs[c], inputGain);
            if (eqpOn)
            {
                lowNet[c].process (x);
                highPeak[c].process (x);
                highShelf[c].process (x);
                scaleBlock (x, eqpLevel.current);
            }
            if (midOn)
            {
                for (int band = 0; band < 3; ++band)
                    mids[band][c].process (x);
                scaleBlock (x, midLevel.current);
            }
            if (cutsOn)
            {
                lowCut2[c].process (x);
                highCut2[c].process (x);
                lowCut1[c].process (x);
                highCut1[c].process (x);
            }
            if (polynomial) polynomialSaturation (c, x);
            else harmonicsSaturation (c, x);
            bump[c].process (x);
            lowPass32k[c].process (x);
            scaleBlock (x, outputGain);
            highPass9[c].process (x);
        }
    }
    if (polynomial)
    {
        meter *= 0.99f;
        // Ends the decay, which would otherwise creep through ever smaller values. The factor 0.99
        // halves the meter in about 69 blocks.
        if (meter < 1e-8f) meter = 0.0f;
    }
}

// The polynomial meter reads 0 up to 0.2 and 1 from about 0.533; 0.4 gives 0.6 squared, or 0.36.
// The harmonics mode takes the larger stage meter of the channels in use, times 10.
float EQPultecDSP::getMeterValue (int)
{
    if (polynomial)
    {
        const float x = std::min (1.0f, 3.0f * std::max (0.0f, meter - 0.2f));
        return x * x;
    }
    float level = stages[0].decayMeter();
    if (channels == 2) level = std::max (level, stages[1].decayMeter());
    return std::clamp (level * 10.0f, 0.0f, 1.0f);
}

// Multiplies the section magnitudes at n logarithmically spaced frequencies, using target levels.
// n must not exceed kCurvePoints, and the last point lies just under 20 kHz because i / n stays
// below 1.
void EQPultecDSP::refillCurve (int n)
{
    designPassive (true);
    // Cleared after designPassive, which sets it; the other order would force a refill on each
    // request.
    curveChanged = false;
    curveCount = n;
    for (int i = 0; i < n; ++i)
    {
        const float f = kAxisStart * std::pow (kAxisSpan, float (i) / float (n));
        // The square root halves the share of the fixed bump and low-pass in dB.
        double m = std::sqrt (double (bump[0].magnitudeAt (f)) * double (lowPass32k[0].magnitudeAt (f)));
        if (eqpOn)
            m *= double (designLowNet.magnitudeAt (f)) * designHighPeak.magnitudeAt (f)
                 * designHighShelf.magnitudeAt (f) * eqpLevel.target;
        if (midOn)
            m *= double (mids[0][0].magnitudeAt (f)) * mids[1][0].magnitudeAt (f) * mids[2][0].magnitudeAt (f)
                 * midLevel.target;
        if (cutsOn)
            m *= double (lowCut2[0].magnitudeAt (f)) * highCut2[0].magnitudeAt (f) * lowCut1[0].magnitudeAt (f)
                 * highCut1[0].magnitudeAt (f);
        // A response of 0 (or less, or NaN) reads as -200 dB, never as the logarithm of it.
        curve[i] = float (20.0 * std::log10 (m > 1e-10 ? m : 1e-10));
    }
}

int EQPultecDSP::getDisplayData (int kind, float* values, int count)
{
    if (values == nullptr || count <= 0) return 0;
    switch (kind)
    {
        case kFrequencyToPosition:
            if (! (values[0] > 0.0f) || ! std::isfinite (values[0])) return 0;
            // Inverts the axis formula with 1 / 22 and 1 / ln(909.09): 2000 Hz with a count of
            // 1000 gives 662. Frequencies off the axis are not clamped.
            return int (float (count) * std::log (values[0] * 0.045454547f) * 0.14679018f);
        case kPositionToFrequency:
            if (! std::isfinite (values[0])) return 0;
            // The clamp limits the result to 22 * 909.09^2, about 18.2 million, which fits an int.
            return int (kAxisStart * std::pow (kAxisSpan, std::clamp (values[0] / float (count), -1.0f, 2.0f)));
        case kResponseDb:
        {
            // The cache holds kCurvePoints values; a request for more gets that many, and a
            // request with another count than the cached one refills the cache.
            const int n = std::min (count, kCurvePoints);
            if (curveChanged || n != curveCount) refillCurve (n);
            std::copy (curve, curve + n, values);
            return n;
        }
        default: return 0;
    }
}
