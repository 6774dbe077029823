/*
 * Limits one or two channels with two feedback gain computers, then mixes the result with the dry
 * input. A block goes from process to processPair, which chooses mono, lateral/vertical or
 * left/right, runs the gain stage of each section and then the output stage. The control charge s
 * of a section carries over from sample to sample and from block to block. Gain, level and mix
 * settings are targets that advance once per block, while mode, model and rate recompute the
 * network and filters at once. Meters are filled along the way and read through getMeterValue.
 */
#include "effects/studio/Fairchild670.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[Fairchild670::kNumParams] = {
    {{0, -6.0f, 14.0f}, "Right/Side Gain", "dB"},
    {{0, 0.0f, 10.0f}, "Right/Side Threshold", ""},
    {{0, 0.0f, 10.0f}, "Right/Side DC Threshold", ""},
    {{2, 0.0f, 5.0f}, "Right/Side Mode", ""},
    {{0, -6.0f, 14.0f}, "Left/Mid Gain", "dB"},
    {{0, 0.0f, 10.0f}, "Left/Mid Threshold", ""},
    {{0, 0.0f, 10.0f}, "Left/Mid DC Threshold", ""},
    {{2, 0.0f, 5.0f}, "Left/Mid Mode", ""},
    {{0, 0.0f, 100.0f}, "Parallel Mix", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{2, 0.0f, 1.0f}, "Lat-Vert On/Off", ""},
    {{0, 30.0f, 480.0f}, "Sidechain Right/Side", "Hz"},
    {{0, 30.0f, 480.0f}, "Sidechain Left/Mid", "Hz"},
    {{0, -15.0f, 15.0f}, "Right/Side Level", "dB"},
    {{0, -15.0f, 15.0f}, "Left/Mid Level", "dB"},
    {{2, 0.0f, 2.0f}, "Model", nullptr},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
    {{2, 0.0f, 1.0f}, "Stereo Link", nullptr},
    {{0, -23.0f, 15.0f}, "Harmonics", nullptr},
};

constexpr int kCategory = 6;

/** The time-constant network of one Mode: coupling conductances, steps and leak. */
struct Network
{
    // g0 and g1 couple the main charge s to the slow charges s1 and s2, and leak drains s. k, h0
    // and h1 are still numerators here; configure divides them by B.
    double g0, g1, k, h0, h1, leak;
};

/** Step numerators (divided by B) and conductances of the six positions. */
constexpr Network kNetworks[6] = {
    {0.0, 0.0, 500000.0, 0.0, 0.0, 1.6143613586465194e-05},
    {0.0, 0.0, 500000.0, 0.0, 0.0, 6.673117346768543e-06},
    {0.0, 0.0, 250000.0, 0.0, 0.0, 6.666666666666667e-06},
    {0.0, 0.0, 250000.0, 0.0, 0.0, 4.5454545454545455e-06},
    {1e-05, 0.0, 250000.0, 125000.0, 0.0, 4.5454545454545455e-06},
    {1e-05, 1e-05, 500000.0, 125000.0, 49999.99999999999, 4.5454545454545455e-06},
};

// Clears the state as well, so that nothing of the previous model's filter stays behind.
void setFlat (BiquadSection& section)
{
    section.setIdentity();
    section.clearState();
}
} // namespace

VariMuChannel::VariMuChannel()
{
    inputGain.jump (1.0f);
    level.jump (1.0f);
    inputMeter.setMode (0);
    outputMeter.setMode (0);
    setMeterCalibration (-14.0f);
    setRate (44100.0f);
}

void VariMuChannel::setRate (float newRate)
{
    rate = newRate;
    // The filters need the new rate first, because configure and setSidechainFilter compute their
    // coefficients from frequencies in Hz.
    sidechainFilter.fs = postHighPass.fs = newRate;
    toneA.fs = toneB.fs = toneC.fs = newRate;
    configure();
    setSidechainFilter();
}

void VariMuChannel::configure()
{
    // B grows with the rate, which keeps the times the same in seconds. In mode 0 the charge loses
    // k * leak of itself per sample, so it falls with a time constant of 1.1 / (500000 *
    // 0.0000161436), about 0.136 s at any rate; mode 3 gives about 0.97 s. Model 1 makes B smaller
    // and the network faster, model 2 makes it 15 percent slower.
    double b = 1.1 * double (rate);
    if (model == 1) b *= 0.8695652173913044;
    else if (model == 2) b *= 1.15;
    // A mode outside the table leaves the loaded network in force.
    if (mode >= 0 && mode <= 5)
    {
        const Network& n = kNetworks[mode];
        g0 = n.g0;
        g1 = n.g1;
        k = n.k / b;
        h0 = n.h0 / b;
        h1 = n.h1 / b;
        leak = n.leak;
    }

    const bool side = sectionFlag != 0;
    switch (model)
    {
        case 1:
            postHighPass.setHighPass (21.69f);
            toneA.setHighShelf (-0.8f, 6000.0f, 1.2f, 1.2f);
            toneB.setPeak (1.5f, 70.0f, 1.0f);
            setFlat (toneC);
            if (side) outputClip.configure (1, 1.3f, -1.3f, 0.8f, -0.8f);
            else outputClip.configure (1, 1.35f, -1.35f, 0.85f, -0.85f);
            kneeClip.configure (3, 0.0f, 0.0f, -0.06f, 0.0f);
            evenHarmonics = 0.15f;
            break;
        case 2:
            postHighPass.setHighPass (45.0f);
            if (side) toneA.setHighShelf (1.0f, 5000.0f, 1.42f, 1.42f);
            else setFlat (toneA);
            setFlat (toneB);
            toneC.setPeak (1.2f, 1000.0f, 0.6f);
            if (side) outputClip.configure (1, 1.15f, -1.15f, 0.6f, -0.6f);
            else outputClip.configure (1, 1.2f, -1.2f, 0.55f, -0.55f);
            kneeClip.configure (3, 0.0f, 0.0f, -0.07f, 0.0f);
            evenHarmonics = 0.35f;
            break;
        // Model 0 and any number without a case of its own. toneB lifts 45 Hz by 3.0 before the
        // squaring in addHarmonics and toneC cuts it by 2.5 afterwards, so the bass drives the
        // harmonics harder while its own level hardly changes.
        default:
            postHighPass.setHighPass (21.69f);
            toneA.setHighShelf (0.8f, 8000.0f, 1.2f, 1.2f);
            toneB.setPeak (3.0f, 45.0f, 1.0f);
            toneC.setPeak (-2.5f, 45.0f, 1.0f);
            outputClip.configure (1, 1.25f, -1.25f, 0.7f, -0.7f);
            kneeClip.configure (3, 0.0f, 0.0f, -0.06f, 0.0f);
            evenHarmonics = 0.25f;
            break;
    }
}

void VariMuChannel::setSidechainFilter()
{
    // The parameter starts at 30 Hz, so the lowest 2 Hz of its range switch the filter off.
    if (sidechainFrequency >= 32.0f) sidechainFilter.setHighPass (sidechainFrequency);
    else sidechainFilter.setIdentity();
}

void VariMuChannel::setMeterCalibration (float dB)
{
    calibration = dB;
    inputMeter.setThresholdFromDb (dB);
    outputMeter.setThresholdFromDb (dB);
}

void VariMuChannel::reset()
{
    // With no charge the section starts at full gain. Parameters, gain smoothers and the two
    // detectors are left as they are.
    s = s1 = s2 = 0.0;
    sidechainFilter.clearState();
    toneA.clearState();
    toneB.clearState();
    toneC.clearState();
    postHighPass.clearState();
    gainReductionDb = 0.0f;
    harmonicsMeter = 0.0f;
}

float VariMuChannel::gainFactor() const
{
    // A charge of 0.05 halves the gain. The floor is reached near 0.1, which limits the reading to
    // -60 dB and keeps the logarithm in runGainComputer finite.
    return std::max (0.001f, 1.0f - 10.0f * float (s));
}

float VariMuChannel::processGain (float* out, const float* in, const float* sidechain)
{
    const float sectionLevel = runGainComputer (out, in, sidechain);
    toneA.process (out);
    return sectionLevel;
}

// Works sample by sample: the charge s sets the gain, the sidechain scaled by that same gain is
// compared with the threshold, and the excess charges s for the next sample. An external sidechain
// is scaled too, so the loop stays a feedback loop. The returned level is already in the output,
// and the output stage needs it to divide it out again.
float VariMuChannel::runGainComputer (float* out, const float* in, const float* sidechain)
{
    // Each next call moves a smoother on by one block, so this method must run once per block and
    // section.
    const float sectionLevel = level.next();
    float g = inputGain.next();
    float d = dcThreshold;
    if (model == 1)
    {
        g *= 1.2f;
        d *= 0.8f;
    }
    // The meter sees the input before the input gain; getMeterValue adds that gain in dB.
    inputMeter.process (in);
    const float* sc = sidechain != nullptr ? sidechain : in;
    const float sense = 0.6f * threshold;
    for (int n = 0; n < kBlockSize; ++n)
    {
        // Uses the charge left by the previous sample, so the feedback loop needs no equation
        // solving. The input gain is inside the floor here, unlike in gainFactor.
        const float r = std::max (0.001f, (1.0f - 10.0f * float (s)) * g);
        out[n] = sectionLevel * r * in[n];
        const float y = sidechainFilter.processSample (sc[n]);
        // With y = 1, g = 1, threshold 1.75 and d = 0.25, sense is 1.05 and an empty network gives
        // v = 0.80. Once s is 0.05, r is 0.5 and v falls to 0.525 - 0.25 - 0.05 = 0.225, so the
        // growing charge brakes itself.
        const float v = std::fabs (y) * r * sense - d - float (s);
        const double c = kneeClip.residualSample (v);
        // The new charge waits in sNext because s1 and s2 must be updated from the old s. In modes
        // 0 to 3 both conductances are 0, so s1 and s2 hold their values and play no part. In mode
        // 5 they follow s with time constants of about 0.88 s and 2.2 s and feed it back, which
        // slows the release after long loud passages.
        const double sNext = s + k * ((s1 - s) * g0 + w * c + (s2 - s) * g1 - leak * s);
        s1 += (s - s1) * h0 * g0;
        s2 += (s - s2) * h1 * g1;
        s = sNext;
    }
    gainReductionDb = 20.0f * std::log10 (gainFactor());
    return sectionLevel;
}

void VariMuChannel::processHarmonics (float* block, float sectionLevel)
{
    clipOutput (block, sectionLevel);
    toneB.process (block);
    addHarmonics (block, sectionLevel);
    postHighPass.process (block);
    toneC.process (block);
    meterOutput (block);
}

// Keep the order of stages equal to that in processHarmonics, since mono blocks take that path and
// stereo blocks this one.
void VariMuChannel::processHarmonicsPair (VariMuChannel& a, float* blockA, float levelA, VariMuChannel& b,
                                          float* blockB, float levelB)
{
    a.clipOutput (blockA, levelA);
    b.clipOutput (blockB, levelB);
    BiquadSection::processPair (a.toneB, blockA, b.toneB, blockB);
    a.addHarmonics (blockA, levelA);
    b.addHarmonics (blockB, levelB);
    a.postHighPass.process (blockA);
    b.postHighPass.process (blockB);
    BiquadSection::processPair (a.toneC, blockA, b.toneC, blockB);
    a.meterOutput (blockA);
    b.meterOutput (blockB);
}

void VariMuChannel::clipOutput (float* block, float sectionLevel)
{
    // Takes the section level out before the clip, so that turning the level up does not add
    // distortion, and puts the harmonics gain in. addHarmonics applies the inverse: level 2 and
    // harmonics gain 4 scale by 2 here and by 0.5 there. The level must not be 0.
    scaleBlock (block, harmonicsGain / sectionLevel);
    outputClip.process (block, kBlockSize);
}

void VariMuChannel::addHarmonics (float* block, float sectionLevel)
{
    for (int n = 0; n < kBlockSize; ++n)
    {
        // The square has the same sign for both halves of the wave, which creates even harmonics:
        // with a factor of 0.25, 0.8 becomes 0.96 and -0.8 becomes -0.64. It also adds an offset,
        // which postHighPass removes next. scratch keeps the added part for meterOutput, so that
        // must run later in the same block.
        scratch[n] = evenHarmonics * block[n] * block[n];
        block[n] += scratch[n];
    }
    scaleBlock (block, sectionLevel / harmonicsGain);
}

void VariMuChannel::meterOutput (const float* block)
{
    outputMeter.process (block);
    const float f = rate <= 48000.0f ? 0.994f : 0.997f;
    // A leaky sum rather than an average: at 0.994 a steady peak p settles near 132.5 p. Above 48
    // kHz blocks are shorter in time, so the factor is closer to 1.
    harmonicsMeter = f * (0.8f * blockPeak (scratch) + harmonicsMeter);
    // Ends the endless decay at zero before the value becomes denormal.
    if (harmonicsMeter < 1e-8f) harmonicsMeter = 0.0f;
}

//==============================================================================
Fairchild670::Fairchild670()
{
    // Must come before setSampleRate, whose configure call reads the flag; the section's own
    // constructor ran with 0.
    sections[1].sectionFlag = 1;
    masterLevel.jump (1.0f);
    mix.jump (1.0f);
    oversampling2x.setFactor (2);
    Fairchild670::setSampleRate (44100.0f, 2, 2);
    Fairchild670::reset();
}

const ParamDesc* Fairchild670::parameterTable()
{
    return kParams;
}

void Fairchild670::reset()
{
    for (VariMuChannel& c : sections)
        c.reset();
    oversampling2x.reset();
}

void Fairchild670::setSampleRate (float rate, int numInputs, int)
{
    // Written as a negation so that NaN is refused as well; the former rate then stays.
    if (!(rate > 0.0f) || !std::isfinite (rate)) return;
    sampleRate = rate;
    channels = std::clamp (numInputs, 1, 2);
    // The sections run on doubled samples when oversampling, so they get the doubled rate to keep
    // times and frequencies unchanged. sampleRate itself stays the host's.
    for (VariMuChannel& c : sections)
        c.setRate (oversample ? 2.0f * rate : rate);
}

void Fairchild670::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kNumParams;
    info.category = kCategory;
    info.flags = 0;
    info.latency = oversample ? 3 : 0;
}

float Fairchild670::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kNumParams, index, value, convertOnly);
}

float Fairchild670::setNativeParameter (int index, float native, int convertOnly)
{
    float norm = 0.0f;
    if (!normaliseParameter (kParams, kNumParams, index, native, norm)) return -1.0f;
    // The caller wanted only the conversion, so nothing is applied.
    if (convertOnly != 0) return norm;
    VariMuChannel& mid = sections[0];
    VariMuChannel& side = sections[1];
    switch (index)
    {
        case kSideGain: side.inputGain.target = dbToGain (native); break;
        case kMidGain: mid.inputGain.target = dbToGain (native); break;
        // A normalised 0.5 gives 1.75, which runGainComputer turns into a sensitivity of 1.05.
        case kSideThreshold: side.threshold = 3.5f * norm; break;
        case kMidThreshold: mid.threshold = 3.5f * norm; break;
        case kSideDcThreshold:
            // The hosts always send both DC thresholds together; this one sets both sections.
            mid.dcThreshold = side.dcThreshold = 0.05f + 0.04f * native;
            break;
        case kMidDcThreshold: break;
        case kSideMode:
        case kMidMode:
        {
            VariMuChannel& c = index == kSideMode ? side : mid;
            c.mode = int (native);
            c.configure();
            break;
        }
        case kParallelMix: mix.target = norm; break;
        case kLevel: masterLevel.target = dbToGain (native); break;
        case kLatVert: latVert = native > 0.5f; break;
        case kSideSidechain:
        case kMidSidechain:
        {
            VariMuChannel& c = index == kSideSidechain ? side : mid;
            c.sidechainFrequency = native;
            c.setSidechainFilter();
            break;
        }
        case kSideLevel: side.level.target = dbToGain (native); break;
        case kMidLevel: mid.level.target = dbToGain (native); break;
        case kModel:
            for (VariMuChannel& c : sections)
            {
                c.model = int (native);
                c.configure();
            }
            break;
        case kMeterCalibration:
            for (VariMuChannel& c : sections)
                c.setMeterCalibration (native);
            break;
        case kMeterFullScale:
            for (VariMuChannel& c : sections)
                c.inputMeter.setMaximumDb (native);
            break;
        case kOversampling:
            oversample = native > 0.5f;
            // Passes the host rate again so that both sections are reconfigured for the single or
            // doubled rate.
            setSampleRate (sampleRate, channels, channels);
            break;
        case kStereoLink: stereoLink = native > 0.5f; break;
        case kHarmonics:
            for (VariMuChannel& c : sections)
                c.harmonicsGain = dbToGain (native);
            break;
        default: break;
    }
    return norm;
}

void Fairchild670::processPair (SampleBlock* out, const SampleBlock* in, int side)
{
    VariMuChannel& mid = sections[0];
    VariMuChannel& rs = sections[1];
    if (channels == 1)
    {
        // With one main channel the side inputs begin at in[1], so in[side] is the last one. The
        // second section does not run and its charge stands still.
        const float lvl = mid.processGain (out[0], in[0], side > 0 ? in[side].data() : nullptr);
        mid.processHarmonics (out[0], lvl);
        return;
    }
    if (latVert)
    {
        // Mid = (L + R) / 2 and side = 1.5 (L - R); mid + side / 3 and mid - side / 3 decode.
        for (int n = 0; n < kBlockSize; ++n)
        {
            // out holds the encoded pair until the gain stages have read it. in[0][n] is read
            // again after out[0][n] is written, so the two must be separate blocks. For L = 1 and
            // R = 0.5 both mid and side are 0.75, and 0.75 plus or minus 0.25 gives L and R back.
            out[0][n] = 0.5f * (in[0][n] + in[1][n]);
            out[1][n] = 1.5f * (in[0][n] - in[1][n]);
        }
        const float* scMid = nullptr;
        const float* scSide = nullptr;
        // A single side input drives both sections as it is; two are encoded like the main pair,
        // into temp[2] and temp[3], because temp[0] and temp[1] receive the gain stages.
        if (side == 1) scMid = scSide = in[2];
        else if (side >= 2)
        {
            for (int n = 0; n < kBlockSize; ++n)
            {
                temp[2][n] = 0.5f * (in[2][n] + in[3][n]);
                temp[3][n] = 1.5f * (in[2][n] - in[3][n]);
            }
            scMid = temp[2];
            scSide = temp[3];
        }
        const float levelMid = mid.processGain (temp[0], out[0], scMid);
        const float levelSide = rs.processGain (temp[1], out[1], scSide);
        scaleBlock (temp[1], 1.0f / 3.0f);
        addBlocks (out[0], temp[0], temp[1]);
        subtractBlocks (out[1], temp[0], temp[1]);
        // After decoding each channel contains both sections, so neither level fits alone. The
        // larger one is divided out and multiplied back in for both channels, which leaves their
        // balance intact.
        const float both = std::max (levelMid, levelSide);
        VariMuChannel::processHarmonicsPair (mid, out[0], both, rs, out[1], both);
        return;
    }
    const float* scA = side > 0 ? in[2].data() : in[0].data();
    // Picks in[1] without side inputs, in[2] with one, so that both sections share it, and in[3]
    // with two.
    const float* scB = in[std::min (side, 2) + 1];
    // Both sections then follow the mean signal, but their reductions still differ if gain,
    // threshold or mode differ. The link has no effect in lateral/vertical mode, which has
    // returned above.
    if (stereoLink)
    {
        for (int n = 0; n < kBlockSize; ++n)
            temp[2][n] = 0.5f * (scA[n] + scB[n]);
        scA = scB = temp[2];
    }
    const float levelLeft = mid.runGainComputer (out[0], in[0], scA);
    const float levelRight = rs.runGainComputer (out[1], in[1], scB);
    BiquadSection::processPair (mid.toneA, out[0], rs.toneA, out[1]);
    VariMuChannel::processHarmonicsPair (mid, out[0], levelLeft, rs, out[1], levelRight);
}

void Fairchild670::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = std::clamp (sideChannels, 0, 2);
    // Both smoothers advance even when bypassed, so they have caught up with their targets when
    // the model is switched on again.
    const float lvl = masterLevel.next();
    const float m = mix.next();
    if (active == 0)
    {
        for (VariMuChannel& c : sections)
        {
            c.inputMeter.decayBlock();
            c.outputMeter.decayBlock();
        }
        for (int c = 0; c < channels; ++c)
        {
            // getInfo reports the oversampling latency whether or not the model is active, so the
            // bypass does not use a plain copy in that case.
            if (oversample) oversampling2x.oversamplers[c].shiftBlock (outputs[c], inputs[c]);
            else outputs[c].copyFrom (inputs[c]);
        }
        return;
    }
    for (int c = 0; c < channels; ++c)
        dry[c].copyFrom (inputs[c]);
    if (oversample)
        oversampling2x.process (outputs, inputs, channels, side,
                                [this, side] (SampleBlock* o, const SampleBlock* i) { processPair (o, i, side); });
    else
        processPair (outputs, inputs, side);
    for (int c = 0; c < channels; ++c)
    {
        if (oversample) oversampling2x.alignDry (c, dry[c]);
        // The master level scales only the wet part: mix 0.25 and level 2 give 0.5 of wet and 0.75
        // of dry.
        scaleBlock (outputs[c], m * lvl);
        accumulateScaledBlock (outputs[c], dry[c], 1.0f - m);
    }
}

float Fairchild670::getMeterValue (int kind)
{
    if (kind < 0 || kind > 7) return 0.0f;
    VariMuChannel& c = sections[(kind & 1) != 0 ? 0 : 1];
    switch (kind >> 1)
    {
        case 0: return readFallingMeter (c.gainReductionDb);
        case 1:
        {
            // The lower limit keeps the logarithm finite for a gain of 0.
            const float in = detectorDb (c.inputMeter) + 20.0f * std::log10 (std::max (c.inputGain.current, 1e-30f));
            return kind == 2 && latVert ? in - 3.0f : in;
        }
        case 2: return detectorDb (c.outputMeter);
        default: return harmonicsMeterDb (c.harmonicsMeter);
    }
}

float Fairchild670::getMeterValueOfKind (int kind, int, int index)
{
    return kind == 3 ? getMeterValue (index) : 0.0f;
}

void Fairchild670::setActive (int isActive)
{
    active = isActive;
}

void Fairchild670::decayMeters (int elapsedMs)
{
    for (VariMuChannel& c : sections)
    {
        c.inputMeter.decay (float (elapsedMs));
        c.outputMeter.decay (float (elapsedMs));
    }
}
