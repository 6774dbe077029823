/*
 * Passes one or two channels block by block through a low-frequency limiter, drive clipping,
 * equalisation and output clipping, then leaks a little of each stereo channel into the other.
 * Parameter changes arrive in setNativeParameter, which stores the value and reruns setUpVoicing
 * where a coefficient depends on it. setUpVoicing derives the filters, clip limits and crosstalk
 * level from the stored settings and the sample rate, and process applies them. The constructor
 * starts at a rate of 1, so setSampleRate has to supply the real one before audio runs.
 */
#include "effects/studio/MixBusDSP.h"

#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// Entries are indexed by the Param enum, as is kDefaults, so the three must keep the same order.
const ParamDesc kParams[MixBusDSP::kParamCount] = {
    {{2, 0.0f, 2.0f}, "Console model", nullptr},
    {{0, -6.0f, 6.0f}, "Input Trim", "dB"},
    {{0, -6.0f, 6.0f}, "Mix Level", "dB"},
    {{2, 0.0f, 1.0f}, "Tolerance On/Off", nullptr},
    {{2, 0.0f, 1.0f}, "VU/PPM", nullptr},
    {{2, 0.0f, 15.0f}, "Instance count", nullptr},
    {{2, 0.0f, 1.0f}, "Power", nullptr},
    {{2, 0.0f, 1.0f}, "Channel/Bus", nullptr},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
};

const float kDefaults[MixBusDSP::kParamCount] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, -14.0f, 0.0f};

// Row 0 is neutral and doubles as the row for tolerance off. Instance 15 plus channel 1 reaches
// row 16, which is why there are 17 rows for 16 instances.
const float kToleranceTable[MixBusDSP::kToleranceRows][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.01f, 0.99f, 1.04f, 1.02f},
    {0.96f, 0.98f, 1.02f, 1.01f},
    {0.9634f, 0.9721f, 0.9844f, 1.0179f},
    {0.9628f, 0.9653f, 1.0146f, 0.9856f},
    {1.0274f, 0.9857f, 0.964f, 0.9876f},
    {0.9624f, 0.9794f, 1.0372f, 1.027f},
    {0.9634f, 0.9805f, 1.0049f, 1.0305f},
    {1.0012f, 1.0086f, 1.0095f, 1.0001f},
    {0.976f, 0.9876f, 0.9788f, 0.9632f},
    {1.0286f, 1.0263f, 0.9764f, 1.0128f},
    {1.0063f, 0.9835f, 1.0251f, 0.9932f},
    {0.9667f, 1.0375f, 1.0008f, 1.0221f},
    {0.9766f, 1.0178f, 1.0044f, 0.9799f},
    {0.9632f, 1.0363f, 0.9883f, 1.0196f},
    {0.9875f, 1.0322f, 0.9833f, 0.9995f},
    {1.0371f, 0.9741f, 0.9796f, 0.9841f},
};

/** Per voicing: drive factor, drive-clipper upper limit factor, output-clipper limit, crosstalk
    high-pass corner, crosstalk factors for channel and bus mode. */
struct Voicing
{
    float drive, driveUpper, outputLimit, crosstalkCorner, channelCrosstalk, busCrosstalk;
};
// The crosstalk factors are linear gains: the first voicing has about -72 dB as a channel and -54
// dB as a bus, the last -54 dB and -30 dB.
const Voicing kVoicings[3] = {
    {4.0f, 3.4f, 1.52f, 100.0f, 0.0002511886996217072f, 0.0019952619913965464f},
    {1.0f, 2.4f, 1.42f, 4000.0f, 0.0010000000474974513f, 0.015848932787775993f},
    {8.0f, 2.8f, 1.42f, 1500.0f, 0.0019952619913965464f, 0.03162277489900589f},
};
} // namespace

const ParamDesc* MixBusDSP::parameterTable() { return kParams; }
const float* MixBusDSP::toleranceRow (int r) { return kToleranceTable[std::clamp (r, 0, kToleranceRows - 1)]; }

MixBusDSP::MixBusDSP()
{
    trim.jump (1.0f);
    mix.jump (1.0f);
    // fs is still 0 here, so the tolerance frequency is not a number and setUpVoicing falls back
    // to an identity section.
    setUpVoicing (0);
    setSampleRate (1.0f, 2, -1);
    for (LevelDetector& m : meters)
        m.setMode (0);
    lowLimiter.configure (0, 0.35f, -0.35f, 0.0f, 0.0f);
}

// Clears signal history only; parameters, coefficients and the trim and mix smoothers keep their
// values.
void MixBusDSP::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* s : {&lowPass3Hz[c], &tone[c], &tolerance[c]})
            s->clearState();
        for (BilinSection* s : {&inputShelf[c], &outputShelf[c], &highPassA[c], &highPassB[c], &crosstalkHighPass[c]})
            s->clearState();
        lines[c].clear();
        meters[c].reset();
    }
}

void MixBusDSP::setSampleRate (float rate, int numInputs, int)
{
    channels = std::clamp (numInputs, 1, 2);
    // The negated test also rejects NaN. The channel count above has already been taken by then,
    // even when the rate is refused.
    if (! (rate > 0.0f)) return;
    fs = rate;
    for (int c = 0; c < 2; ++c)
    {
        // The 3 Hz low-pass keeps its corner in Hz at every rate, so the low end sounds alike at all of them.
        tone[c].fs = tolerance[c].fs = lowPass3Hz[c].fs = fs;
        for (BilinSection* s : {&inputShelf[c], &outputShelf[c], &highPassA[c], &highPassB[c], &crosstalkHighPass[c]})
            s->fs = fs;
        meters[c].setSampleRate (fs);
    }
    setUpVoicing (std::max (voicing, 0));
}

void MixBusDSP::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 1;
    info.flags = 0;
    info.latency = 0;
}

float MixBusDSP::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

float MixBusDSP::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    // With convertOnly set the caller gets the normalised value and no state changes.
    if (convertOnly != 0) return norm;
    switch (index)
    {
        case kConsoleModel:
            if (int (v) != voicing) setUpVoicing (int (v));
            break;
        // No coefficient depends on the trim, so moving the smoother's target is enough.
        case kInputTrim: trimDb = v, trim.target = decibelsToGain (v); break;
        // The mix level acts twice: as a smoothed gain in process, and through mixDb in the drive
        // limit and the tolerance gain, hence the rebuild.
        case kMixLevel: mixDb = v, mix.target = decibelsToGain (v), setUpVoicing (voicing); break;
        case kTolerance: toleranceOn = v > 0.5f, setUpVoicing (voicing); break;
        case kMeterMode:
            for (LevelDetector& m : meters)
                m.setMode (v >= 0.5f ? 1 : 0);
            break;
        case kInstance: instance = int (v), setUpVoicing (voicing); break;
        case kPower: power = int (v); break;
        case kChannelBus: bus = int (v), setUpVoicing (voicing); break;
        case kMeterCalibration:
            for (LevelDetector& m : meters)
                m.setThresholdFromDb (v);
            break;
        case kMeterFullScale:
            for (LevelDetector& m : meters)
                m.setMaximumDb (v);
            break;
        default: break;
    }
    return norm;
}

float MixBusDSP::getMeterValue (int kind)
{
    if (kind != 0 && kind != 1) return 0.0f;
    return levelToDb (meters[kind == 1 && channels == 2 ? 1 : 0].output);
}

void MixBusDSP::decayMeters (int elapsedMs)
{
    for (LevelDetector& m : meters)
        m.decay (float (elapsedMs));
}

// Adding the channel gives the two sides of one instance neighbouring rows, so they differ
// slightly. With tolerance off the row of ones lets the same formulas run unchanged.
const float* MixBusDSP::rowFor (int channel) const
{
    return toleranceOn ? kToleranceTable[std::clamp (instance + channel, 0, kToleranceRows - 1)] : kToleranceTable[0];
}

void MixBusDSP::setUpVoicing (int v)
{
    voicing = std::clamp (v, 0, 2);
    const Voicing& V = kVoicings[voicing];
    const float L = mixDb;
    // A hotter mix level lowers the drive clipper's upper limit. In voicing 0 it is 3.4 * 0.661 =
    // 2.25 at 0 dB, but 0.74 at +6 dB and 6.78 at -6 dB.
    const float B = std::pow (10.0f, -0.18f - 0.08f * L);
    const float cGain = 80.0f * decibelsToGain (L);
    driveFactor = V.drive;
    driveClipper.configure (2, V.driveUpper * B, -10.0f, 0.0f, -8.0f);
    crosstalk = rowFor (0)[2] * (bus != 0 ? V.busCrosstalk : V.channelCrosstalk);
    for (int c = 0; c < 2; ++c)
    {
        const float* r = rowFor (c);
        switch (voicing)
        {
            case 0:
                inputShelf[c].setIdentity();
                outputShelf[c].setIdentity();
                tone[c].setShelfRatio (150.0f, 1.035142183303833f, 3000.0f, 0.9332543015480042f);
                break;
            case 1:
                // The two shelves share a corner and have reciprocal gains, so they cancel for a
                // signal that does not clip, while the clippers between them see boosted highs.
                inputShelf[c].setHighShelf (2700.0f * r[0], 2.0f * r[1]);
                outputShelf[c].setHighShelf (2700.0f * r[0], 0.5f / r[1]);
                tone[c].setPeak (0.7f * r[2], 4000.0f * r[3], 0.4f * r[1]);
                break;
            default:
                inputShelf[c].setHighShelf (3700.0f * r[0], 1.3f * r[1]);
                outputShelf[c].setHighShelf (3700.0f * r[0], 0.7692307829856873f / r[1]);
                tone[c].setIdentity();
                break;
        }
        // Tolerance scales the upper limit alone, which makes the clipping slightly lopsided: row
        // 1 in voicing 0 gives +1.58 against -1.52.
        outputClipper[c].configure (0, V.outputLimit * r[2], -V.outputLimit, 0.0f, 0.0f);
        crosstalkHighPass[c].setHighPass (V.crosstalkCorner * r[1]);
        lowPass3Hz[c].setLowPass (3.0f, 1.0f);
        highPassA[c].setHighPass (13.0f);
        highPassB[c].setHighPass (13.0f);
        // Row 1 at 0 dB gives (0.99 - 1) * 80 = -0.8. Its first factor is 1.01, so the shelf
        // branch below is taken with 2.5 * -0.8 = -2.
        const float G = toleranceOn ? (r[1] - 1.0f) * cGain : 0.0f;
        // Prewarps a 19.5 kHz corner for the bilinear transform. For a factor of 1 the tangent
        // turns negative just below 39 kHz (32 kHz gives 1.91 radians), and the test below then
        // selects identity.
        const float F = (fs / 3.1415927f) * std::tan (61261.05859375f * r[2] / fs);
        if (G == 0.0f || ! (F > 0.0f) || ! std::isfinite (F)) tolerance[c].setIdentity();
        else if (r[0] >= 1.0f) tolerance[c].setHighShelf (G < 0.0f ? 2.5f * G : G, F, 1.0f, 1.0f);
        else tolerance[c].setPeak (G < 0.0f ? 0.6f * G : G, F, 2.0f);
    }
}

void MixBusDSP::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // Both smoothers advance before the power test, so their ramps go on while the unit is off.
    const float T = trim.next(), M = mix.next();
    // Bus mode ignores the trim. In channel mode +6 dB of mix level raises this gain by only about
    // 1.15, since most of its effect lies in the limiter loop.
    const float k = bus != 0 ? 1.0f : std::pow (M, 0.2f) * T;
    if (power == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            meters[c].decayBlock();
            outputs[c].copyFrom (inputs[c]);
        }
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        float* out = outputs[c];
        // Copy first: the owner may hand the same blocks as input and output.
        work.copyFrom (inputs[c]);
        lowPass3Hz[c].processBlock (out, work);
        // The negative sign makes the accumulate below subtract the lows. Voicing 0 at unity mix
        // turns a low component of 0.05 into -0.2, while 0.1 would give -0.4 and meets the 0.35
        // limit, so loud lows are reduced proportionally less.
        scaleBlock (out, -M * driveFactor);
        lowLimiter.process (out, kBlockSize);
        accumulateBlock (out, work);
        scaleBlock (out, k);
        // The meter sees the level after trim and limiter, but before the shelves and clippers.
        meters[c].process (out);
        inputShelf[c].process (out);
        driveClipper.process (out, kBlockSize);
        tone[c].process (out);
        tolerance[c].process (out);
        outputClipper[c].process (out, kBlockSize);
        // Lopsided clipping creates DC, so the high-passes must come after both clippers.
        highPassA[c].process (out);
        highPassB[c].process (out);
        outputShelf[c].process (out);
    }
    if (channels == 2 && crosstalk > 0.0f)
    {
        // Both bleeds are taken before either output changes; otherwise channel 1 would return
        // part of channel 0's own signal.
        crosstalkHighPass[0].processBlock (bleed[1], outputs[0]);
        crosstalkHighPass[1].processBlock (bleed[0], outputs[1]);
        // A 2 ms delay, 88 samples at 44.1 kHz, capped to leave room for a whole block in the
        // line.
        const int tap = std::min (int (0.002f * fs), lines[0].getSize() - kBlockSize);
        for (int c = 0; c < 2; ++c)
        {
            scaleBlock (bleed[c], -crosstalk);
            accumulateBlock (outputs[c], bleed[c]);
            // The bleed is written before the tap is read, and its echo is added at 0.4 of the
            // bleed's level.
            lines[c].writeBlock (bleed[c]);
            lines[c].addTapScaled (outputs[c], tap, 0.4f);
        }
    }
}
