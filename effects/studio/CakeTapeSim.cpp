/*
 * Models a tape machine on blocks of one or two channels. process() applies the record gain,
 * meters the result, drives a saturation stage placed between an emphasis filter and its inverse,
 * applies the playback gain, adds coloured hiss and hum, band-limits the sum and passes it through
 * a modulated delay for wow and flutter. The level and depth parameters set targets that smoothers
 * approach, while tape speed and bias redesign the filters through setUpTapeEq(). reset() clears
 * the histories and puts the gains at their targets.
 */
#include "effects/studio/CakeTapeSim.h"

#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
const ParamDesc kParams[CakeTapeSim::kParamCount] = {
    {{0, -24.0f, 24.0f}, "Rec Level", "dB"},
    {{0, -24.0f, 24.0f}, "Play Back Level", "dB"},
    {{2, 0.0f, 2.0f}, "Tape Speed", nullptr},
    {{2, 0.0f, 1.0f}, "Bias", nullptr},
    {{0, 0.0f, 10.0f}, "Noise Level", nullptr},
    {{2, 0.0f, 1.0f}, "VU/PPM", nullptr},
    {{0, 0.0f, 100.0f}, "Wow", nullptr},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
    {{0, 0.0f, 100.0f}, "Blend", "%"},
    {{0, 0.0f, 100.0f}, "Flutter", nullptr},
};

// In native units and in the same order as kParams: both tables are read with one index.
const float kDefaults[CakeTapeSim::kParamCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                   0.0f, -14.0f, 0.0f, 0.0f, 100.0f, 0.0f};

/** 2 pi x 60 Hz: the mains fundamental in radians per second. */
constexpr double kMains = 376.98;

/** The sample-and-hold LFOs start from this held value. */
const float kInitialHeld = std::bit_cast<float> (0x80008000u);

void restartLfo (DspLfo& lfo)
{
    lfo.reset (0.5f); // phase 0
    lfo.heldValue = kInitialHeld;
    lfo.nextValue();
}

// ramp is advanced in place, one step per frame. At 8% a step, 32 frames leave 0.92^32, about 7%,
// of the distance to the target.
void stepRamp (BlockSmoother& ramp, float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
        block[i] *= ramp.next();
}
} // namespace

const ParamDesc* CakeTapeSim::parameterTable() { return kParams; }

CakeTapeSim::CakeTapeSim()
{
    recordGain.jump (1.0f);
    playbackGain.jump (1.0f);
    blend.jump (1.0f);
    int kinds[4] = {3, 4, 3, 4};
    DspLfo* lfos[4] = {&wowSine, &wowModulator, &flutterSine, &flutterModulator};
    for (int i = 0; i < 4; ++i)
    {
        lfos[i]->configure (kinds[i], 1.0f, 0.5f);
        restartLfo (*lfos[i]);
    }
    for (int c = 0; c < 2; ++c)
        oversampler[c].mode = 4;
    saturation.configure (2, 2.0f, -1.9f, 0.0f, -0.2f);
    for (LevelDetector& m : meters)
        m.setMode (0);
    setSampleRate (1.0f, 2, -1);
}

void CakeTapeSim::reset()
{
    for (BlockSmoother* s : {&recordGain, &playbackGain, &noiseGain, &wowAmount, &flutterAmount})
        s->current = s->target;
    // The ramps land on the gains the next block asks for.
    const float a = 1.162f * recordGain.current;
    // These lines repeat the gain formulas of process() and must change with them; otherwise the
    // first block after a reset would fade between two levels. With a record gain of 1, a is 1.162
    // and the playback gain is raised by 1.1%.
    inputRamp.jump (a);
    outputRamp.jump (a > 1.0f ? playbackGain.current * (1.0f + 0.07f * (a - 1.0f)) : playbackGain.current);
    for (int c = 0; c < 2; ++c)
    {
        for (BilinSection* s : {&preEmphasis[c], &deEmphasis[c], &tapeLowPass[c], &lowCut[c]})
            s->clearState();
        midDip[c].clearState();
        hissColour[c].clearState();
        meters[c].reset();
        lines[c].clear();
        oversampler[c].reset();
    }
    previousDelay = 0;
    for (HumOscillator& o : oscillators)
        o.x = 1.0, o.y = 0.0, o.counter = 0;
    for (DspLfo* lfo : {&wowSine, &wowModulator, &flutterSine, &flutterModulator})
        restartLfo (*lfo);
    wowSmoother.clearState();
    flutterSmoother.clearState();
}

void CakeTapeSim::setSampleRate (float rate, int numInputs, int)
{
    // Set before the early return, so that a new channel count takes effect at an unchanged rate.
    channels = std::clamp (numInputs, 1, 2);
    // Written as a negation so that NaN is rejected along with zero and negative rates.
    if (! (rate > 0.0f) || rate == fs) return;
    fs = rate;
    for (int c = 0; c < 2; ++c)
    {
        for (BilinSection* s : {&preEmphasis[c], &deEmphasis[c], &tapeLowPass[c], &lowCut[c]})
            s->fs = fs;
        midDip[c].fs = hissColour[c].fs = fs;
        meters[c].setSampleRate (fs);
    }
    for (int k = 0; k < kHumHarmonics; ++k)
    {
        // Angle per frame of harmonic k + 1; at 44100 the first turns by 0.00855 radians.
        const double w = double (k + 1) * kMains / double (fs);
        oscillators[k].sine = std::sin (w);
        oscillators[k].cosine = std::cos (w);
    }
    setUpTapeEq();
    // The LFOs step per block, not per frame, so their rate is fs / 32, about 1378 at 44100.
    for (DspLfo* lfo : {&wowSine, &wowModulator, &flutterSine, &flutterModulator})
        lfo->setUpdateRate (fs / kBlockSize);
    wowSine.configure (3, wowSine.rate, 0.5f);
    flutterSine.configure (3, flutterSine.rate, 0.5f);
    wowModulator.configure (4, 0.8f, 0.5f);
    flutterModulator.configure (4, 3.5f, 0.5f);
    wowSmoother.fs = flutterSmoother.fs = fs / kBlockSize;
    wowSmoother.setLowPass (1.7f, 1.2f);
    flutterSmoother.setLowPass (2.5f, 1.0f);
}

void CakeTapeSim::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 1;
    info.flags = 0;
    info.latency = 0;
}

float CakeTapeSim::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

float CakeTapeSim::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kRecLevel: recordGain.target = decibelsToGain (v); break;
        case kPlayBackLevel: playbackGain.target = decibelsToGain (v); break;
        case kTapeSpeed: speed = int (v), setUpTapeEq(); break;
        case kBias: bias = int (v), setUpTapeEq(); break;
        case kNoiseLevel:
            noiseGain.target = 0.0005f * norm;
            // At or below 0.01 process() skips the noise pass, so hiss and hum stop at once and
            // noiseGain holds its value instead of fading.
            hissAndHum = v > 0.01f;
            break;
        case kMeterMode:
            for (LevelDetector& m : meters)
                m.setMode (v >= 0.5f ? 1 : 0);
            break;
        // Squaring gives finer control near zero: a norm of 0.5 yields a depth of 0.25.
        case kWow: wowAmount.target = norm * norm; break;
        case kMeterCalibration:
            for (LevelDetector& m : meters)
                m.setThresholdFromDb (v);
            break;
        case kMeterFullScale:
            for (LevelDetector& m : meters)
                m.setMaximumDb (v + 1.5f);
            break;
        case kOversampling: oversample = v > 0.5f; break;
        case kBlend: blend.target = norm; break;
        case kFlutter: flutterAmount.target = norm * norm; break;
        default: break;
    }
    return norm;
}

float CakeTapeSim::getMeterValue (int kind)
{
    if (kind != 0 && kind != 1) return 0.0f;
    // In mono, kind 1 also reads the first channel's meter.
    const LevelDetector& m = meters[kind == 1 && channels == 2 ? 1 : 0];
    return levelToDb (m.output, -1.5f, -10001.5f);
}

void CakeTapeSim::decayMeters (int elapsedMs)
{
    for (LevelDetector& m : meters)
        m.decay (float (elapsedMs));
}

void CakeTapeSim::setUpTapeEq()
{
    // Only the first channel is designed; the copies at the end give the second the same
    // coefficients.
    hissColour[0].setPeak (8.0f, 96.0f, bias == 1 ? 0.35f : 0.3f);
    if (bias == 1) midDip[0].setPeak (-0.7f, 370.0f, 0.4f);
    else midDip[0].setPeak (-1.4f, 340.0f, 0.45f);
    const float cuts[2][3] = {{36.0f, 24.0f, 19.0f}, {39.5f, 31.0f, 26.0f}};
    // Picks the column by speed: 0 and 2 have their own, and other values use the middle one.
    const int row = speed == 0 ? 0 : speed == 2 ? 2 : 1;
    lowCut[0].setHighPass (cuts[bias == 1 ? 1 : 0][row]);
    const float lowPass[3] = {22000.0f, 17500.0f, 9500.0f};
    const float corner[3] = {24503.69921875f, 18220.69921875f, 13508.4501953125f};
    const float emphasis[3] = {16.0f, 17.0f, 20.0f};
    tapeLowPass[0].setLowPassAnalog (lowPass[row]);
    const float e = decibelsToGain (bias == 1 ? emphasis[row] - 9.0f : emphasis[row]);
    const float w = corner[row];
    preEmphasis[0].setAnalog (e, w * e, 1.0f, w * e);
    // Swaps the two coefficient pairs of preEmphasis, making this its inverse: without the
    // saturation between them the two would cancel. Bias 1 takes 9 dB off the emphasis, so at
    // speed 0 e falls from 6.31 to 2.24.
    deEmphasis[0].setAnalog (1.0f, w * e, e, w * e);
    copyCoefficients (hissColour[1], hissColour[0]);
    copyCoefficients (midDip[1], midDip[0]);
    for (BilinSection* s : {preEmphasis, deEmphasis, tapeLowPass, lowCut})
        copyCoefficients (s[1], s[0]);
}

void CakeTapeSim::renderHum()
{
    hum[0].fill (0);
    for (int k = 0; k < kHumHarmonics; ++k)
    {
        HumOscillator& o = oscillators[k];
        // counter grows by 32 a block and reaches 1000000 after 31250 blocks, about 23 seconds at
        // 44100. It then stays there until x passes 0.96, which may take several blocks; the
        // counter > 0 test allows a single restart within that block.
        const bool renormalise = o.counter >= 1000000;
        if (! renormalise) o.counter += kBlockSize;
        const float amplitude = kHumAmplitudes[k];
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Long runs of rotations drift in amplitude; near the top of a cycle the
            // oscillator is put back on the unit circle.
            if (renormalise && o.x > 0.96 && o.counter > 0) o.x = 1.0, o.y = 0.0, o.counter = 0;
            hum[0][i] += amplitude * float (o.x);
            const double x = o.cosine * o.x - o.sine * o.y;
            o.y = o.sine * o.x + o.cosine * o.y;
            o.x = x;
        }
    }
    // Opposite polarity on the second channel makes the hum cancel when the two are summed.
    if (channels == 2) copyScaledBlock (hum[1], hum[0], -1.0f);
}

void CakeTapeSim::wowAndFlutter (SampleBlock* outputs)
{
    const float W = wowAmount.next(), F = flutterAmount.next();
    // An exact comparison works because BlockSmoother snaps values under 1e-6 to 0.
    if (W == 0.0f && F == 0.0f) return;
    const float r1 = wowSmoother.processSample (wowModulator.nextValue());
    wowSine.configure (3, 0.8f + 0.2f * r1, 0.5f);
    const float mw = wowSine.nextValue() + 1.02f;
    const float r2 = flutterSmoother.processSample (flutterModulator.nextValue());
    flutterSine.configure (3, 11.0f + 1.6f * r2, 0.5f);
    const float mf = flutterSine.nextValue() + 1.05f;
    // Delay in frames, at least 1: W = 1, F = 0 and mw = 1.02 at 44100 give 0.007 x 1.02 x 44100,
    // about 315.
    const float D = std::max ((0.007f * W * mw + 0.0004f * F * mf) * fs, 1.0f);
    int reached = previousDelay;
    for (int c = 0; c < channels; ++c)
    {
        lines[c].writeBlock (outputs[c]);
        reached = lines[c].readModulatedTap (outputs[c], previousDelay, D, 1.0f);
    }
    // Stored after the loop so that both channels sweep from the same start toward the same D;
    // updating it inside would pull them apart in time.
    previousDelay = reached;
}

void CakeTapeSim::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    if (active == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            // While the model is inactive the meters still fall instead of freezing at their last
            // reading.
            meters[c].decayBlock();
            if (oversample) oversampler[c].shiftBlock (outputs[c], inputs[c]);
            else outputs[c].copyFrom (inputs[c]);
        }
        return;
    }
    const float a = 1.162f * recordGain.next();
    float p = playbackGain.next();
    if (a > 1.0f) p *= 1.0f + 0.07f * (a - 1.0f);
    inputRamp.target = a;
    outputRamp.target = p;

    // The ramps advance once per frame, shared by both channels.
    const BlockSmoother rampStart = inputRamp;
    for (int c = 0; c < channels; ++c)
    {
        // Rewinds the ramp so the second channel gets the same gain at each frame, and the ramp
        // ends the block 32 steps on, not 64.
        inputRamp = rampStart;
        outputs[c].copyFrom (inputs[c]);
        stepRamp (inputRamp, outputs[c]);
    }
    for (int c = 0; c < channels; ++c)
    {
        float* x = outputs[c];
        meters[c].process (x);
        preEmphasis[c].process (x);
        if (oversample)
        {
            oversampleBlock (oversampler[c], upBuffer, x);
            saturation.process (upBuffer, 128);
            oversampler[c].decimate4x (x, upBuffer);
        }
        else
        {
            saturation.process (x, kBlockSize);
        }
        deEmphasis[c].process (x);
    }
    const BlockSmoother outputStart = outputRamp;
    for (int c = 0; c < channels; ++c)
    {
        outputRamp = outputStart;
        stepRamp (outputRamp, outputs[c]);
    }

    if (hissAndHum)
    {
        const float N = noiseGain.next();
        renderHum();
        for (int c = 0; c < channels; ++c)
        {
            // Refilled per channel, since adding hum and colouring change the buffer in place.
            noise.fill (2);
            accumulateBlock (noise, hum[c]);
            hissColour[c].process (noise);
            accumulateScaledBlock (outputs[c], noise, N);
        }
    }
    for (int c = 0; c < channels; ++c)
    {
        tapeLowPass[c].process (outputs[c]);
        lowCut[c].process (outputs[c]);
        midDip[c].process (outputs[c]);
    }
    wowAndFlutter (outputs);
}
