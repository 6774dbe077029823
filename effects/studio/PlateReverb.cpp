/*
 * Turns the input into a reverb tail with a loop of two delay halves that feed each other. The
 * input is summed to mono and goes through predelay, high-pass and four diffusers into both
 * halves; outA and outB carry the feedback, and the stereo output is summed from taps inside the
 * lines. Parameter setters store a value and call the update function that depends on it, except
 * that size asks for a rebuild, which sets every length again. Line lengths are kept in seconds
 * and scaled by size and sample rate.
 */
#include "effects/studio/PlateReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[] = {
    {{1, 0.5f, 20.0f}, "Time", "Sec"},
    {{0, 0.0f, 100.0f}, "Size", "%"},
    {{0, 0.0f, 100.0f}, "Diffusion", "%"},
    {{0, 0.0f, 100.0f}, "Shape", "%"},
    {{1, 0.25f, 4.0f}, "High", "x"},
    {{0, 0.0f, 100.0f}, "Wet", nullptr},
    {{1, 0.25f, 4.0f}, "Low", "x"},
    {{1, 30.0f, 960.0f}, "Low Freq", "Hz"},
    {{1, 1100.0f, 18000.0f}, "High Freq", "Hz"},
    {{0, 0.0f, 100.0f}, "Motion", "%"},
    {{1, 3000.0f, 18000.0f}, "RtHC", "Hz"},
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 0.5f}, "Predelay", "S"},
    {{0, 0.0f, 100.0f}, "Regen", "%"},
    {{2, 0.0f, 1.0f}, "Predelay Sync", nullptr},
    {{2, 0.0f, 8.0f}, "Predelay BPM", nullptr},
    {{0, -1.0f, 1.0f}, "Mix Offset", nullptr},
};
static_assert (sizeof (kParams) / sizeof (kParams[0]) == PlateReverb::kNumParams);

/** Bytes of delay memory: 425,984 floats. */
constexpr int kDelayMemoryBytes = 1703936;

/** Lengths at 29.8 kHz (n / 29800): diffusers 1-4, then the tank. */
constexpr float kDiffuserLengths[4] = {0.0047651008f, 0.0035906041f, 0.012718121f, 0.0092953024f};

// Rounds down to whole samples: at size factor 1 and 44100 Hz the first diffuser's 0.0047651 s is
// 210.14, so 210.
int lengthOf (float x, float constant)
{
    return static_cast<int> (x * constant);
}
} // namespace

PlateReverb::PlateReverb() : RebuildingReverb (kParams, kNumParams, kDelayMemoryBytes), predelay (std::make_unique<Comb> (131072))
{
    predelay->coefficient = 0.0f;
    // Left takes its first four taps from half A and subtracts three from half B; right does the
    // reverse. The fields are line, position in seconds at size factor 1, sign, and whether the
    // Shape setting scales the tap.
    leftTaps[0] = {&delayA1, 0.0089261746f, 1.0f, false};
    leftTaps[1] = {&delayA1, 0.099798657f, 1.0f, false};
    leftTaps[2] = {&allPassA, 0.064194635f, -1.0f, false};
    leftTaps[3] = {&delayA2, 0.06697987f, 1.0f, true};
    leftTaps[4] = {&delayB1, 0.066778526f, -1.0f, false};
    leftTaps[5] = {&allPassB, 0.0062751677f, -1.0f, true};
    leftTaps[6] = {&delayB2, 0.035771813f, -1.0f, true};
    rightTaps[0] = {&delayB1, 0.011845638f, 1.0f, false};
    rightTaps[1] = {&delayB1, 0.12171141f, 1.0f, false};
    rightTaps[2] = {&allPassB, 0.041208055f, -1.0f, true};
    rightTaps[3] = {&delayB2, 0.089697987f, 1.0f, true};
    rightTaps[4] = {&delayA1, 0.07083893f, -1.0f, false};
    rightTaps[5] = {&allPassA, 0.011241611f, -1.0f, true};
    rightTaps[6] = {&delayA2, 0.004060403f, -1.0f, false};
    // This must follow the tap tables, because rebuildGeometry looks at the line behind every tap.
    setSampleRate (44100.0f, 2, 2);
    reset();
}

int PlateReverb::getTankDelay (int i) const
{
    const BasicDelay* lines[4] = {&delayA1, &delayA2, &delayB1, &delayB2};
    return i >= 0 && i < 4 ? lines[i]->getDelay() : 0;
}

void PlateReverb::rebuildGeometry()
{
    const float x = sizeFactor.load (std::memory_order_acquire) * sampleRate;
    for (int i = 0; i < 4; ++i)
        diffuser[i].setDelay (lengthOf (x, kDiffuserLengths[i]));
    modA.setDelay (lengthOf (x, 0.030469799f));
    modB.setDelay (lengthOf (x, 0.022483222f));
    updateMotion();
    delayA1.setDelay (lengthOf (x, 0.14151007f));
    delayA2.setDelay (lengthOf (x, 0.10614094f));
    delayB1.setDelay (lengthOf (x, 0.14942953f));
    delayB2.setDelay (lengthOf (x, 0.12483222f));
    allPassA.setDelay (lengthOf (x, 0.089127518f));
    allPassB.setDelay (lengthOf (x, 0.060402684f));
    // Size also enters the decay gain, so the damping has to follow the new lengths.
    updateDamping();
    // At very high rates a tap would reach past its ring and read what was just written.
    for (int i = 0; i < 7; ++i)
    {
        leftOffsets[i] = std::min (lengthOf (x, leftTaps[i].constant), leftTaps[i].line->getSize() - kBlockSize);
        rightOffsets[i] = std::min (lengthOf (x, rightTaps[i].constant), rightTaps[i].line->getSize() - kBlockSize);
    }
}

void PlateReverb::updateDamping()
{
    const float size = sizeFactor.load (std::memory_order_acquire);
    // Dividing by size keeps the decay time steady as the lines grow. The 0.3 below is roughly one
    // half's delay in seconds at size 0.8, where half A's lines add up to about 0.29 s.
    const float T = std::min (decayTime, 20.0f) * (0.8f / size);
    // 0.001 is -60 dB, so each half loses its share of the decay. A time of 2 s at size 0.8 gives
    // 0.001^0.15, about 0.355.
    tankGain = std::pow (0.001f, 0.3f / T);
    // The shelves hold only the ratio to tankGain, which process applies separately. A multiplier
    // of 1 gives ratio 1; 0.5 in the example above gives 0.126 / 0.355, again about 0.355.
    const float highRatio = std::pow (0.001f, 0.3f / (T * highMultiplier)) / tankGain;
    const float lowRatio = std::pow (0.001f, 0.3f / (T * lowMultiplier)) / tankGain;
    // Prewarped corners; the corner itself is kept below half the rate so that tan stays finite.
    const float rate = sampleRate;
    const float fL = std::tan (3.1415927f * clampDesignFrequency (lowFreq, rate) / rate) * rate * 0.31830987f;
    const float fH = std::tan (3.1415927f * clampDesignFrequency (highFreq, rate) / rate) * rate * 0.31830987f;
    dampingA.setShelfRatio (fL, lowRatio, fH, highRatio);
    // Half B takes the five coefficients but keeps its own filter state. The copy counts on them
    // lying next to each other from b0 on.
    std::copy (dampingA.coefficients(), dampingA.coefficients() + 5, &dampingB.b0);
    dampingB.fs = dampingA.fs;
    inputHighPass.setHighPass (80.0f);
    // The top of the range switches this filter off; the margin of 1 Hz absorbs rounding in the
    // parameter conversion.
    if (rtHcFreq >= 17999.0f)
    {
        rtHcA.setIdentity();
        rtHcB.setIdentity();
        return;
    }
    const float w = 6.283f * rtHcFreq;
    // This is w / (s + w), a one-pole low-pass with unity gain at DC.
    rtHcA.setAnalog (0.0f, w, 1.0f, w);
    rtHcB.fs = rtHcA.fs;
    std::copy (rtHcA.coefficients(), rtHcA.coefficients() + 3, &rtHcB.b0);
}

void PlateReverb::updateDiffusion()
{
    const float d = diffusion;
    // The magnitude runs from 0.15 to 0.75 here and from 0.125 to 0.625 below, so it stays under
    // 1, as a stable all-pass needs.
    diffuser[0].coefficient = diffuser[1].coefficient = -(0.15f + 0.6f * d);
    diffuser[2].coefficient = diffuser[3].coefficient = -(0.125f + 0.5f * d);
    modA.coefficient = modB.coefficient = 0.7f;
    allPassA.coefficient = allPassB.coefficient = -0.5f;
}

void PlateReverb::updateMotion()
{
    // Motion at 0 still leaves k at 0.3, so the modulation never stops entirely.
    const float k = 0.3f + 0.7f * motion;
    modA.setModulation (static_cast<int> (16.0f * k), 1.2f * k);
    modB.setModulation (static_cast<int> (20.0f * k), k);
}

void PlateReverb::updatePredelay()
{
    predelay->setDelay (reverbPredelaySamples (predelaySeconds, predelaySync, beatLength, tempo, sampleRate));
}

void PlateReverb::reset()
{
    // These two blocks are the loop's feedback; left filled, they would send the old tail back
    // into the cleared lines.
    outA.fill (0);
    outB.fill (0);
    for (AllPass& d : diffuser)
        d.clear();
    for (BasicDelay* d : {&delayA1, &delayA2, &delayB1, &delayB2})
        d->clear();
    allPassA.clear();
    allPassB.clear();
    predelay->clear();
    dampingA.clearState();
    dampingB.clearState();
    rtHcA.clearState();
    rtHcB.clearState();
    inputHighPass.clearState();
    modA.reset (0.0f);
    modB.reset (0.25f);
}

void PlateReverb::setSampleRate (float rate, int numInputs, int numOutputs)
{
    if (!acceptSampleRate (rate, numInputs, numOutputs)) return;
    // The filters need the new rate before the updates below work out their coefficients.
    inputHighPass.fs = rtHcA.fs = rtHcB.fs = rate;
    dampingA.fs = dampingB.fs = rate;
    modA.setSampleRate (rate);
    modB.setSampleRate (rate);
    rebuildGeometry();
    updateDamping();
    updateDiffusion();
    updateMotion();
    updatePredelay();
}

float PlateReverb::setNativeParameter (int index, float v, int convertOnly)
{
    float p = 0.0f;
    // From here on v is in the parameter's own units and p is the normalised 0..1 value.
    if (!prepareNative (index, v, p, convertOnly)) return p;
    switch (index)
    {
        case kTime: decayTime = v; updateDamping(); break;
        case kSize:
        {
            const float size = p * 0.77f + 0.36f;
            // An unchanged size stops here and spares a rebuild. A new one, from 0.36 to 1.13,
            // takes effect on the lines only once rebuildGeometry runs.
            if (size == sizeFactor.load (std::memory_order_acquire)) break;
            sizeFactor.store (size, std::memory_order_release);
            requestRebuild();
            break;
        }
        case kDiffusion: diffusion = p; updateDiffusion(); break;
        case kShape: shapeTarget = p; break;
        case kHigh: highMultiplier = v; updateDamping(); break;
        case kLow: lowMultiplier = v; updateDamping(); break;
        case kLowFreq: lowFreq = v; updateDamping(); break;
        case kHighFreq: highFreq = v; updateDamping(); break;
        case kRtHC: rtHcFreq = v; updateDamping(); break;
        case kWet: wetTarget = p; break;
        case kMotion: motion = p; updateMotion(); break;
        case kDry: dryTarget = p; break;
        case kPredelay: predelaySeconds = v; updatePredelay(); break;
        // Full regeneration feeds back 0.85, so the predelay's repeats always die away.
        case kRegen: predelay->coefficient = p * 0.85f; break;
        case kPredelaySync: predelaySync = static_cast<int> (v) != 0; updatePredelay(); break;
        case kPredelayBeats: beatLength = predelayBeatLength (static_cast<int> (v), beatLength); updatePredelay(); break;
        case kMixOffset: mixOffset = v; break;
        default: break;
    }
    return p;
}

void PlateReverb::setTempo (float bpm)
{
    if (acceptTempo (bpm)) updatePredelay();
}

void PlateReverb::readTaps (float* out, const int* offsets, const Tap* taps, float s) const
{
    // The first tap overwrites out and the other six add to it, so out needs no clearing
    // beforehand.
    taps[0].line->readTapScaled (out, offsets[0], taps[0].sign * (taps[0].shaped ? s : 1.0f));
    for (int i = 1; i < 7; ++i)
        taps[i].line->addTapScaled (out, offsets[i], taps[i].sign * (taps[i].shaped ? s : 1.0f));
}

void PlateReverb::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float f = beginBlock();
    const bool stereoOut = numOut > 1;
    const float* in0 = inputs[0].data();
    const float* in1 = numIn >= 2 ? inputs[1].data() : in0;
    // At zero the tank is not run at all; its lines keep their contents until f rises again.
    if (f > 0.0f)
    {
        if (numIn < 2)
            copyScaledBlock (work1, in0, f);
        else
        {
            addBlocks (work1, in0, in1);
            // The halving makes the sum an average, so equal left and right inputs come out as
            // loud as a mono one.
            scaleBlock (work1, f * 0.5f);
        }
        predelay->process (work0, work1);
        inputHighPass.process (work0);
        diffuser[0].process (work1, work0);
        diffuser[1].process (work0, work1);
        diffuser[2].process (work1, work0);
        diffuser[3].process (work0, work1);

        const float g = tankGain;
        // Half A is fed by the outB of the previous block, while half B further down already gets
        // this block's outA. Swapping the halves would change the loop's timing.
        mixScaledBlock (work1, work0, outB, g);
        modA.process (work2, work1);
        delayA1.readWriteBlock (work1, work2);
        rtHcA.process (work1);
        allPassA.process (work2, work1);
        delayA2.readWriteBlock (work1, work2);
        mixScaledBlock (work2, work0, outA, g);
        dampingA.processBlock (outA, work1);

        modB.process (work1, work2);
        delayB1.readWriteBlock (work2, work1);
        rtHcB.process (work2);
        allPassB.process (work1, work2);
        delayB2.readWriteBlock (work2, work1);
        dampingB.processBlock (outB, work2);

        smooth (shape, shapeTarget);
        // The taps are read after both halves have written, so the offsets count from this block's
        // samples.
        readTaps (outputs[0], leftOffsets, leftTaps, shape);
        if (stereoOut) readTaps (outputs[1], rightOffsets, rightTaps, shape);
    }
    else
    {
        outputs[0].fill (0);
        if (stereoOut) outputs[1].fill (0);
    }
    mixWetAndDry (outputs[0], stereoOut ? outputs[1].data() : nullptr, in0, in1, f, 0.5f);
}
