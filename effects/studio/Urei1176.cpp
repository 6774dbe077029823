/*
 * Compresses mono, stereo or mid/side audio by feedback: a FetChannel multiplies its input by a
 * gain derived from one state value, then feeds the magnitude of the gained detector signal back
 * into that state for the next sample. Urei1176 uses section 0 for the plain layout and sections 1
 * and 2 for mid and side. The main controls write to 0 and 1 together, so both layouts hold the
 * same settings. processPair mixes the compressed and dry signals and feeds the level meters on
 * the way.
 */
#include "effects/studio/Urei1176.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[Urei1176::kNumParams] = {
    {{3, -48.0f, 0.0f}, "Input", "dB"},
    {{3, -36.0f, 12.0f}, "Output", "dB"},
    {{0, 0.0f, 7.0f}, "Attack", ""},
    {{0, 0.0f, 7.0f}, "Release", ""},
    {{2, 0.0f, 4.0f}, "Ratio", ""},
    {{0, -48.0f, 0.0f}, "Side Input", "dB"},
    {{0, -36.0f, 12.0f}, "Side Output", "dB"},
    {{0, 0.0f, 7.0f}, "Side Attack", ""},
    {{0, 0.0f, 7.0f}, "Side Release", ""},
    {{2, 0.0f, 4.0f}, "Side Ratio", ""},
    {{2, 0.0f, 1.0f}, "Mode", ""},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Mid Solo", ""},
    {{2, 0.0f, 1.0f}, "Side Solo", ""},
    {{2, 0.0f, 2.0f}, "Revision", ""},
    {{0, -15.0f, 15.0f}, "Master In Level", "dB"},
    {{0, -15.0f, 15.0f}, "Master Output", "dB"},
    {{0, -15.0f, 15.0f}, "Harmonics", nullptr},
    {{0, 0.0f, 15.0f}, "LF Sens", "dB"},
    {{2, 0.0f, 2.0f}, "Oversampling", nullptr},
    {{2, 0.0f, 1.0f}, "Out level post-parallel", nullptr},
};

struct RatioLaw
{
    float bias, slope;
};

// The slopes are gains of 0, 6, 10, 14 and 21 dB.
constexpr RatioLaw kRatios[5] = {
    {-0.32f, 1.0f},
    {-0.38f, 1.9952623844146729f},
    {-0.41f, 3.1622776985168457f},
    {-0.48f, 5.011872291564941f},
    {-0.53f, 11.220183372497559f},
};

/** The frequency whose plain bilinear design lands on f (tan prewarping). */
float prewarped (float f, float rate)
{
    return std::tan (6.2831855f * f / rate) * rate * 0.31830987f;
}
} // namespace

// Fills work as mono pairs of signal and key, blocks 0 and 1 for the mid and 2 and 3 for the side,
// while out keeps the uncompressed mid and side for the dry mix. One key channel serves both, two
// are split like the audio, and with none blocks 1 and 3 stay untouched. out must not share
// storage with in, because in[0] is read again after out[0] is written.
void splitFetMidSide (SampleBlock* out, SampleBlock* work, const SampleBlock* in, int side)
{
    for (int n = 0; n < kBlockSize; ++n)
    {
        out[0][n] = work[0][n] = 0.5f * (in[0][n] + in[1][n]);
        out[1][n] = work[2][n] = 0.5f * (in[0][n] - in[1][n]);
        if (side == 1) work[1][n] = work[3][n] = in[2][n];
        else if (side == 2)
        {
            work[1][n] = 0.5f * (in[2][n] + in[3][n]);
            work[3][n] = 0.5f * (in[2][n] - in[3][n]);
        }
    }
}

void FetDetectorLaw::configure (int ratio, float attackSetting, float releaseSetting, float attackAddOn, double stepRate)
{
    const RatioLaw& r = kRatios[ratio >= 1 && ratio <= 4 ? ratio : 0];
    bias = r.bias;
    slope = r.slope;
    // For a setting of 0..1 the power term runs from 0 to 29, so rr0 rises exponentially from
    // 50000 to 4950000. The next line adds the remainder up to 5000000 in parallel with 270000.
    // The result, about 306000 to 4992000, times 2.2e-07 gives release times of 67 ms to 1.1 s.
    const float rr0 = (std::pow (30.0f, releaseSetting) - 1.0f) * 168965.515625f + 50000.0f;
    const float rr = rr0 + (5000000.0f - rr0) * 270000.0f / (5000000.0f - rr0 + 270000.0f);
    const float a = (std::pow (30.0f, attackSetting) - 1.0f) * 844.8275756835938f;
    // Same scheme as the release. At setting 0 with an add-on of 930 this is about 461 + 930 =
    // 1391, which times 2.2e-07 is 306 microseconds; at 44.1 kHz the attack rate is then about
    // 0.074 a step.
    const float ra = (24750.0f - a) * 470.0f / (24750.0f - a + 470.0f) + a + attackAddOn;
    const double c = ratio == 4 ? 1.65e-07 : 2.2e-07;
    attack = 1.0 / (double (ra) * c * stepRate);
    release = 1.0 / (double (rr) * c * stepRate);
}

//==============================================================================
FetChannel::FetChannel()
{
    inputGain.jump (1.0f);
    outputGain.jump (1.0f);
    for (HarmonicsStage& st : stages)
        st.init();
}

// The rate must reach the side-chain filters and the stages before configure and setLfSensitivity,
// which design for it.
void FetChannel::setRate (float newRate, int numChannels)
{
    rate = newRate;
    channels = numChannels;
    sidechain[0].fs = sidechain[1].fs = newRate;
    for (HarmonicsStage& st : stages)
        st.setSampleRate (newRate);
    configure();
    setLfSensitivity();
}

// Derives the detector law and the harmonics stages from the stored settings, so it must follow a
// change of ratio, attack, release, revision or rate. The revision alters the attack as well,
// through the add-on.
void FetChannel::configure()
{
    const float addOn = revision == 0 ? 1930.0f : revision == 2 ? 530.0f : 930.0f;
    law.configure (ratio, attackSetting, releaseSetting, addOn, rate);
    HarmonicsStage& st = stages[0];
    switch (revision)
    {
        case 0:
            st.setMode (1);
            st.inputFilter.setLowShelf (46.0f, 1.6f);
            st.productFilter.setHighPass (35.0f);
            st.outputFilter.setHighShelf (prewarped (4500.0f, rate), 0.6f);
            st.driveScale = 3.0f;
            break;
        case 2:
            st.setMode (1);
            st.inputFilter.setLowPassAnalog (20000.0f);
            st.productFilter.setHighPass (9.23f);
            st.outputFilter.setHighShelf (prewarped (1500.0f, rate), 1.23f);
            st.driveScale = 1.0f;
            break;
        default:
            st.setMode (0);
            st.inputFilter.setHighPass (9.23f);
            st.productFilter.setHighPass (9.23f);
            st.outputFilter.setLowPassAnalog (17000.0f);
            st.driveScale = 0.7f;
            st.setHarmonics (0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            break;
    }
    stages[1].copySettings (st);
}

void FetChannel::setLfSensitivity()
{
    // Only the detector signal is filtered: lows are cut by lfSensitivity dB there, so bass pulls
    // the gain down less while the audio path stays unfiltered.
    sidechain[0].setLowShelf (90.0f, dbToGain (-lfSensitivity));
    copyDesign (sidechain[1], sidechain[0]);
}

void FetChannel::updateTargets()
{
    outputGain.target = outputValue * soloFactor;
}

void FetChannel::reset()
{
    s = 0.0;
    sidechain[0].clearState();
    sidechain[1].clearState();
    for (HarmonicsStage& st : stages)
        st.reset();
}

void FetChannel::process (SampleBlock* out, const SampleBlock* in, int side)
{
    const float g0 = inputGain.next();
    const bool stereo = channels == 2;
    // Without a key each detector listens to its own channel. In stereo a single key sits at in[2]
    // and feeds both detectors; two keys sit at in[2] and in[3].
    sidechain[0].processBlock (detect[0], in[side > 0 ? channels : 0]);
    if (stereo) sidechain[1].processBlock (detect[1], in[side + 1]);
    float f = 1.0f;
    for (int i = 0; i < kBlockSize; ++i)
    {
        // One gain serves both channels, so compression does not shift the stereo image. It comes
        // from the state the previous sample left, which lets the detector follow the gained
        // signal without solving a loop within the sample.
        f = float (fetGainFactor (s));
        const float g = f * g0;
        out[0][i] = g * in[0][i];
        float x = std::fabs (g * detect[0][i]);
        if (stereo)
        {
            out[1][i] = g * in[1][i];
            x = 0.5f * (x + std::fabs (g * detect[1][i]));
        }
        s = law.step (s, x);
    }
    // Moves once a block, from the block's last gain. Blocks pass faster above 48 kHz, so the
    // smaller factor keeps the meter from speeding up as much.
    heldGain += (f - heldGain) * (rate <= 48000.0f ? 0.02f : 0.01f);
    // Applied after detection, so the output gain changes the level going into the harmonics stage
    // but not the amount of compression.
    const float og = outputGain.next();
    for (int c = 0; c < channels; ++c)
    {
        scaleBlock (out[c], og);
        stages[c].processAndMeter (out[c], product);
    }
}

//==============================================================================
Urei1176::Urei1176() : SectionedDynamics (kParams, kNumParams, true)
{
    mix.jump (0.0f);
    masterIn.jump (1.0f);
    masterOut.jump (1.0f);
}

const ParamDesc* Urei1176::parameterTable()
{
    return kParams;
}

void Urei1176::applyParameter (int index, float native, float norm)
{
    FetChannel& a = sections[0];
    FetChannel& b = sections[1];
    FetChannel& c = sections[2];
    switch (index)
    {
        case kInput:
        {
            const float i = fetInputDb (native);
            a.inputGain.target = b.inputGain.target = dbToGain (i);
            meters.detectors[0].inputGain = dbToGain (i - 2.0f);
            break;
        }
        case kOutput:
            dryOutput = a.outputValue = b.outputValue = dbToGain (native);
            a.updateTargets();
            b.updateTargets();
            break;
        case kAttack:
        case kRelease:
        case kRatio:
            for (FetChannel* s : {&a, &b})
            {
                if (index == kAttack) s->attackSetting = norm;
                else if (index == kRelease) s->releaseSetting = norm;
                else s->ratio = int (native);
                s->configure();
            }
            break;
        case kSideInput:
        {
            const float i = fetInputDb (native);
            // The 0.3 in the exponent adds 6 dB, and kSideOutput takes 6 dB off again. The side is
            // driven harder into its compressor, while its level without gain reduction stays the
            // same.
            c.inputGain.target = std::pow (10.0f, i / 20.0f + 0.3f);
            meters.detectors[1].inputGain = dbToGain (i - 2.0f);
            break;
        }
        case kSideOutput:
            c.outputValue = dbToGain (native - 6.0f);
            c.updateTargets();
            drySideOutput = dbToGain (native);
            break;
        case kSideAttack: c.attackSetting = norm; c.configure(); break;
        case kSideRelease: c.releaseSetting = norm; c.configure(); break;
        case kSideRatio: c.ratio = int (native); c.configure(); break;
        case kMode:
        {
            const bool ms = native > 0.5f;
            // An unchanged mode leaves early, because a switch runs the whole of setSampleRate
            // again.
            if (ms == midSide) break;
            midSide = ms;
            setSampleRate (sampleRate, channels, channels);
            break;
        }
        case kParallel: mix.jump (norm); break;
        case kMeterCalibration: meters.setThresholdFromDb (native); break;
        case kMeterFullScale: meters.setMaximumDb (native); break;
        case kMidSolo: midSolo = native > 0.5f; updateSolo(); break;
        case kSideSolo: sideSolo = native > 0.5f; updateSolo(); break;
        case kRevision:
            for (FetChannel& s : sections)
            {
                s.revision = int (native);
                s.configure();
            }
            break;
        case kMasterIn: masterIn.target = dbToGain (native); break;
        case kMasterOut: masterOut.target = dbToGain (native); break;
        case kHarmonics:
        {
            // The lowest knob position drops the drive to 0.001 instead of the 0.3 the curve would
            // give there. The curve gives 1 at 0 dB and about 3.35 at +15 dB.
            const float d = norm < 0.001f ? 0.001f : std::pow (10.0f, 0.035f * native);
            for (FetChannel& s : sections)
                for (HarmonicsStage& st : s.stages)
                    st.driveSetting = st.driveTarget = d;
            break;
        }
        case kLfSens:
            for (FetChannel& s : sections)
            {
                s.lfSensitivity = native;
                s.setLfSensitivity();
            }
            break;
        case kOversampling: setOversamplingSetting (native); break;
        case kOutPostParallel: postParallel = native > 0.5f; break;
        default: break;
    }
}

void Urei1176::processPair (SampleBlock* out, const SampleBlock* in, int side)
{
    const float c = mix.next();
    const float e = masterOut.next();
    LevelDetector* d = meters.detectors;
    const float p = postParallel ? 1.0f : dryOutput;
    // Mid/side needs two channels, so mono takes this branch in either mode.
    if (!midSide || channels == 1)
    {
        d[0].process (in[0]);
        if (channels == 2) d[1].process (in[1]);
        const float h = masterIn.next();
        for (int ch = 0; ch < channels; ++ch)
            copyScaledBlock (work[ch], in[ch], h);
        for (int j = 0; j < side; ++j)
            work[channels + j].copyFrom (in[channels + j]);
        sections[0].process (out, work, side);
        for (int ch = 0; ch < channels; ++ch)
        {
            scaleBlock (out[ch], c * e);
            // The dry share comes from in, ahead of masterIn, so that gain drives only the
            // compressed share; masterOut scales both.
            accumulateScaledBlock (out[ch], in[ch], p * (1.0f - c) * e);
        }
        d[2].process (out[0]);
        if (channels == 2) d[3].process (out[1]);
        return;
    }
    splitFetMidSide (out, work, in, side);
    d[0].process (out[0]);
    d[1].process (out[1]);
    // Each section is fed one signal block with its key in the block after it, and splitFetMidSide
    // fills both keys even from a single one, so 1 stands for one or two key channels.
    const int external = side > 0 ? 1 : 0;
    sections[1].process (&results[0], &work[0], external);
    sections[2].process (&results[1], &work[2], external);
    const float q = postParallel ? 1.0f : drySideOutput;
    scaleBlock (results[0], c * e);
    accumulateScaledBlock (results[0], out[0], p * (1.0f - c) * e);
    scaleBlock (results[1], c * e);
    accumulateScaledBlock (results[1], out[1], q * (1.0f - c) * e);
    d[2].process (results[0]);
    d[3].process (results[1]);
    // out held the dry mid and side until here. The split halved its sums, so adding and
    // subtracting restores left and right without scaling: left 1 and right 0.5 became 0.75 and
    // 0.25, and 0.75 + 0.25 = 1, 0.75 - 0.25 = 0.5.
    addBlocks (out[0], results[0], results[1]);
    subtractBlocks (out[1], results[0], results[1]);
}

void Urei1176::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = std::clamp (sideChannels, 0, 2);
    if (passWhileBypassed (outputs, inputs)) return;
    runPair (outputs, inputs, side, [this, side] (SampleBlock* o, const SampleBlock* i) { processPair (o, i, side); });
}

float Urei1176::getMeterValue (int kind)
{
    const bool ms = midSideActive();
    // Odd kinds read 0 outside mid/side. Within it, kinds 1 and 7 take the side section, and kinds
    // 0 and 6 the mid.
    if ((kind & 1) != 0 && !ms) return 0.0f;
    FetChannel& section = sections[kind == 1 || kind == 7 ? 2 : ms ? 1 : 0];
    switch (kind)
    {
        case 0:
        case 1: return readRecoveringGain (section.heldGain);
        case 2:
        case 3:
        case 4:
        case 5: return meters.reading (kind, ms, channels);
        case 6:
        case 7:
        {
            float level = section.stages[0].decayMeter();
            if (section.channels == 2) level = std::max (level, section.stages[1].decayMeter());
            return harmonicsMeterDb (level, 1e-7f);
        }
        default: return 0.0f;
    }
}

