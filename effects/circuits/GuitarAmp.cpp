/*
 * Runs a guitar amp block by block: input shelf and filters, two triode stages with filters
 * between them, output filters, power stage and output level. Settings arrive through
 * setNativeParameter, which stores a knob value, lets a voicing hook recompute the shared sections
 * F and Q or the gain targets, and then has refreshFilters load the sections into both channels. A
 * new rate or channel count rebuilds the whole circuit through applyCircuit in the same direction,
 * from defaults over hooks to channels. Gains are smoothed once per block, and a fade-in covers
 * the start after construction or reset.
 */
#include "effects/circuits/GuitarAmp.h"

#include "effects/models/SampleBlock.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr int kParamCount = 12;

// The row order must match the case numbers in setNativeParameter.
const ParamDesc kParams[kParamCount] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},   {{0, 0.0f, 10.0f}, "Bass", nullptr},
    {{0, 0.0f, 10.0f}, "Mid", nullptr},     {{0, 0.0f, 10.0f}, "High", nullptr},
    {{0, 0.0f, 10.0f}, "Presence", nullptr}, {{0, 0.0f, 10.0f}, "Volume", nullptr},
    {{2, 0.0f, 2.0f}, "Mode1", nullptr},    {{2, 0.0f, 2.0f}, "Mode2", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},    {{2, 0.0f, 1.0f}, "Low/High", nullptr},
    {{2, 0.0f, 2.0f}, "Mode3", nullptr},    {{2, 0.0f, 2.0f}, "Mode4", nullptr},
};

/** The amp's delay at the host rate; the 2x resampling pair at rates up to 48 kHz adds one frame. */
constexpr int kLatency = 12;
constexpr int kResamplingLatency = 1;
/** The audio band the stages' output keeps above 48 kHz, where no decimator band-limits it. */
constexpr float kBandLimit = 20000.0f;
} // namespace

float LumoraGuitarAMP::SmoothedGain::step()
{
    current += (target - current) * 0.08f;
    // An exponential approach to 0 would otherwise linger at ever smaller values; the snap ends
    // it, and refreshFilters relies on an exact 0 being possible.
    if (std::fabs (current) < 0.000001f) current = 0.0f;
    return current;
}

LumoraGuitarAMP::LumoraGuitarAMP()
{
    stage1.init();
    stage2.init();
    for (Channel& c : channel)
    {
        c.power.init();
        clearChannel (c);
    }
    // Starts at its target, so the output level does not ramp up on top of the fade-in.
    outputLevel = {1.0f, 1.0f};
    applyBrightness (0.0f);
    // While this constructor runs, the virtual hooks resolve to this class. A voicing has to call
    // applyCircuit from its own constructor, because a later setSampleRate with 44100 and one
    // input returns early.
    LumoraGuitarAMP::setSampleRate (44100.0f, 1, 1);
    fadeIn = {0.0f, 0.0f};
}

// Clears signal memory but keeps coefficients. The power stage is left to the callers, which use
// init or reset as fits.
void LumoraGuitarAMP::clearChannel (Channel& c)
{
    c.clearState();
    c.inputShelf.clearState();
    c.outputShelf.clearState();
    for (BiquadSection& s : c.bandLimit)
        s.clearState();
    for (float& s : c.upState)
        s = 0.0f;
    c.down.reset();
}

void LumoraGuitarAMP::reset()
{
    // Knob values, coefficients and the smoothed gains other than the fade-in survive a reset.
    for (Channel& c : channel)
    {
        clearChannel (c);
        c.power.reset();
    }
    stage1.reset();
    stage2.reset();
    fadeIn = {0.0f, 0.0f};
    processedSinceReset = false;
}

void LumoraGuitarAMP::setSampleRate (float rate, int numInputs, int)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (! (rate > 0.0f) || ! std::isfinite (rate)) return;
    if (rate == sampleRate && numInputs == channelCount) return;
    sampleRate = rate;
    channelCount = numInputs;
    applyCircuit();
}

void LumoraGuitarAMP::applyCircuit()
{
    // At 44100 Hz the triode stages run at 88200 Hz; at 96000 Hz they run at 96000 Hz.
    stageRate = sampleRate <= 48000.0f ? 2.0f * sampleRate : sampleRate;
    // The design calls further down take no rate argument, so each section needs its fs first.
    // F[6] to F[9] and Q[2] are designed for the rate of the triode stages, the others for the
    // host rate.
    for (int i = 0; i < 12; ++i)
        F[i].fs = i >= 6 && i <= 9 ? stageRate : sampleRate;
    for (int i = 0; i < 5; ++i)
        Q[i].fs = i == 2 ? stageRate : sampleRate;
    for (Channel& c : channel)
    {
        c.inputShelf.fs = c.outputShelf.fs = sampleRate;
        c.power.setSampleRate (sampleRate);
        // These are 2 cos(3π/8) and 2 cos(π/8), the damping pair that makes two second-order
        // sections a Butterworth filter; equal values would droop earlier.
        const float dampings[2] = {0.76536686f, 1.8477591f};
        for (int i = 0; i < 2; ++i)
        {
            c.bandLimit[i].fs = sampleRate;
            c.bandLimit[i].setLowPass (kBandLimit, dampings[i]);
        }
    }
    stage1.setSampleRate (stageRate, channelCount);
    stage2.setSampleRate (stageRate, channelCount);
    // The defaults overwrite sections and gain targets, so the hooks must follow to put the
    // current knob settings back, and the refresh must come last to carry the result into the
    // channels.
    setupCircuit();
    updateDrive();
    updateToneStack();
    updatePresence();
    updateVolume();
    updateModes();
    refreshFilters();
}

void LumoraGuitarAMP::setupCircuit()
{
    for (BilinSection& f : F)
        f.setIdentity();
    // Apart from these two high-passes, the default sections let the signal through unchanged.
    F[0].setHighPass (15.0f);
    F[6].setHighPass (15.0f);
    for (BiquadSection& q : Q)
        q.setIdentity();
    for (TubeStageCore* s : {&stage1, &stage2})
    {
        s->setTransfer (-2000.0f, 0.0f, 2000.0f);
        s->setBiasAndCoupling (270000.0f, 10.0f, 2.2e-7f, 100000.0f);
    }
    inputGain.target = stageGain.target = powerDrive.target = powerScale.target = 1.0f;
    applyBrightness (0.0f);
}

// A brightness of 1 gives a drive gain of about 2.24, an input shelf of about 5.01 and an output
// shelf of about 1.38; 0 makes all three 1.
void LumoraGuitarAMP::applyBrightness (float value)
{
    brightness = value;
    driveGain = std::pow (10.0f, 0.35f * value);
    Channel& left = channel[0];
    left.inputShelf.setHighShelf (5000.0f, driveGain * driveGain);
    left.outputShelf.setHighShelf (5000.0f, std::pow (driveGain, 0.4f));
    // Channel 1 takes the coefficients of channel 0 but keeps its own x1 and y1, so a change while
    // audio plays does not disturb its filter memory.
    channel[1].inputShelf = BilinSection {left.inputShelf.fs, channel[1].inputShelf.x1, channel[1].inputShelf.y1,
                                          left.inputShelf.b0, left.inputShelf.b1, left.inputShelf.a1};
    channel[1].outputShelf = BilinSection {left.outputShelf.fs, channel[1].outputShelf.x1, channel[1].outputShelf.y1,
                                           left.outputShelf.b0, left.outputShelf.b1, left.outputShelf.a1};
}

void LumoraGuitarAMP::refreshFilters()
{
    for (Channel& c : channel)
        c.load (F, Q);
    // The power scale settles over refreshes while audio plays (before the first block it takes
    // its target at once); both channels take the same value, and a scale still at 0 mutes the
    // stage instead of dividing by zero.
    if (! processedSinceReset)
        powerScale.current = powerScale.target;
    // Four steps leave 0.92^4, about 72 %, of the distance to the target, so one refresh covers
    // about 28 % of it.
    for (int i = 0; i < 4; ++i)
        powerScale.step();
    const float s = powerScale.current;
    for (Channel& c : channel)
    {
        c.power.inputGain = s;
        // The two gains multiply to 1, for instance 0.5 and 2, so the scale changes how hard the
        // power stage is driven rather than the overall gain.
        c.power.outputGain = s > 0.000001f ? 1.0f / s : 0.0f;
    }
}

void LumoraGuitarAMP::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 0;
    info.flags = 0;
    // The result depends on the rate: 13 frames up to 48 kHz and 12 above.
    info.latency = kLatency + (isOversampled() ? kResamplingLatency : 0);
}

float LumoraGuitarAMP::setParameter (int index, float value, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return 0.0f;
    const float native = kParams[index].range.toNative (value);
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}

// Returns the normalized value, or 0 for a bad index or NaN. With convertOnly set, nothing in the
// amp changes.
float LumoraGuitarAMP::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount || std::isnan (v)) return 0.0f;
    const float normalized = kParams[index].range.toNormalized (v);
    if (convertOnly != 0) return normalized;
    const float knob = v * 0.1f;
    switch (index)
    {
        case 0: drive = knob; updateDrive(); break;
        case 1: bass = knob; updateToneStack(); break;
        case 2: mid = knob; updateToneStack(); break;
        case 3: high = knob; updateToneStack(); break;
        case 4: presence = knob; updatePresence(); break;
        case 5: volume = knob; updateVolume(); break;
        case 6: mode1 = int (v); updateModes(); break;
        case 7: mode2 = int (v); updateModes(); break;
        case 10: mode3 = int (v); updateModes(); break;
        case 11: mode4 = int (v); updateModes(); break;
        // Decibels to gain: 6 dB gives about 2. Level and Low/High touch no filter, so they return
        // before refreshFilters, which would also move the power scale.
        case 8: outputLevel.target = std::pow (10.0f, v * 0.05f); return normalized;
        case 9: lowHigh = int (v); return normalized;
        default: return normalized;
    }
    refreshFilters();
    return normalized;
}

void LumoraGuitarAMP::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    processedSinceReset = true;
    const int channels = channelCount > 1 ? 2 : 1;
    // The gains advance once per block and outside the channel loop, so both channels get the same
    // values. Low/High doubles the gain into the first stage.
    const float a = inputGain.step() * driveGain * (lowHigh != 0 ? 2.0f : 1.0f);
    const float b = stageGain.step();
    const float c = powerDrive.step();
    for (int ch = 0; ch < channels; ++ch)
    {
        Channel& k = channel[ch];
        float* x = outputs[ch];
        outputs[ch].copyFrom (inputs[ch]);
        k.inputShelf.process (x);
        k.firstA.process (x);
        k.secondA.process (x);
        scaleBlock (x, a);
    }

    // A null second channel tells the stages to run in mono.
    float* second = channels > 1 ? channel[1].work : nullptr;
    if (isOversampled())
    {
        // Each channel's work buffer holds 128 floats, and 2 * kBlockSize must fit in it.
        for (int ch = 0; ch < channels; ++ch)
            upsample2xCubic (channel[ch].upState, channel[ch].work, outputs[ch], kBlockSize);
        stage1.process (channel[0].work, second, 2 * kBlockSize);
        // The filters take one block per call, so the doubled block goes through as two halves, in
        // time order because the filters carry state from one to the next.
        for (int ch = 0; ch < channels; ++ch)
            for (int half = 0; half < 2; ++half)
            {
                float* w = channel[ch].work + half * kBlockSize;
                channel[ch].firstB.process (w);
                channel[ch].q2.process (w);
                scaleBlock (w, b);
            }
        stage2.process (channel[0].work, second, 2 * kBlockSize);
        for (int ch = 0; ch < channels; ++ch)
            channel[ch].down.decimate2x (outputs[ch], channel[ch].work);
    }
    else
    {
        stage1.process (outputs[0], channels > 1 ? outputs[1].data() : nullptr, kBlockSize);
        for (int ch = 0; ch < channels; ++ch)
        {
            channel[ch].firstB.process (outputs[ch]);
            channel[ch].q2.process (outputs[ch]);
            scaleBlock (outputs[ch], b);
        }
        stage2.process (outputs[0], channels > 1 ? outputs[1].data() : nullptr, kBlockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (BiquadSection& s : channel[ch].bandLimit)
                s.process (outputs[ch]);
    }

    const float e = outputLevel.step();
    for (int ch = 0; ch < channels; ++ch)
    {
        Channel& k = channel[ch];
        float* x = outputs[ch];
        k.secondB.process (x);
        k.outputShelf.process (x);
        k.power.process (x, c);
        scaleBlock (x, e);
    }

    // After a reset the current value and target are both 0, so this step yields 0 and the fade
    // starts from silence: the first samples are scaled by 0, 0.08 and 0.1536. It passes 0.9999
    // after about 111 steps, and later blocks return here.
    if (fadeIn.step() >= 0.9999f) return;
    fadeIn.target = 1.0f;
    for (int n = 0; n < kBlockSize; ++n)
    {
        for (int ch = 0; ch < channels; ++ch)
            outputs[ch][n] *= fadeIn.current;
        fadeIn.step();
    }
}
