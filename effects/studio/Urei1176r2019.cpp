/*
 * Limits peaks with a feedback FET gain law, linked in stereo or split into mid and side. In each
 * section the control voltage sets the gain, the gain scales the sidechain, and the rectified
 * result moves the voltage, which carries over from block to block. A fixed filter, clip and
 * squaring chain then colours the output. Section 0 serves plain operation, sections 1 and 2 serve
 * mid and side. The effect's process() blends in the dry signal and feeds the level meters around
 * the sections.
 */
#include "effects/studio/Urei1176r2019.h"

#include <algorithm>
#include <cmath>

FetChannel2019::FetChannel2019()
{
    inputGain.jump (1.0f);
    outputGain.jump (1.0f);
    clipper.configure (1, 1.3f, -1.3f, 0.75f, -0.75f);
}

// The rate is stored before configure(), which derives the detector's step rate from it. Each
// filter is designed once and copied, so both channels share one response.
void FetChannel2019::setRate (float newRate, int numChannels)
{
    rate = newRate;
    channels = numChannels;
    configure();
    preHighPass[0].fs = lowPass[0].fs = finalHighPass[0].fs = newRate;
    preHighPass[0].setHighPass (7.23f);
    finalHighPass[0].setHighPass (7.23f);
    lowPass[0].setLowPassAnalog (17000.0f);
    copyDesign (preHighPass[1], preHighPass[0]);
    copyDesign (lowPass[1], lowPass[0]);
    copyDesign (finalHighPass[1], finalHighPass[0]);
}

void FetChannel2019::configure()
{
    // process() steps the law twice per sample, hence the doubled rate: 96000 steps a second at
    // 48000 Hz.
    law.configure (ratio, attackSetting, releaseSetting, 930.0f, 2.0 * double (rate));
}

// Clears signal history only; the settings, gain smoothers and heldGain keep their values.
void FetChannel2019::reset()
{
    s = 0.0;
    previous[0] = previous[1] = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        preHighPass[c].clearState();
        lowPass[c].clearState();
        finalHighPass[c].clearState();
    }
}

void FetChannel2019::process (SampleBlock* out, const SampleBlock* in, int side)
{
    const float c = inputGain.next();
    const bool stereo = channels == 2;
    // External sidechain blocks follow the channels. In stereo, side 0 reads in[0] and in[1], side
    // 1 reads in[2] for both, and side 2 reads in[2] and in[3].
    const float* u = in[side > 0 ? channels : 0];
    const float* v = stereo ? in[side + 1].data() : nullptr;
    for (int i = 0; i < kBlockSize; ++i)
    {
        // First step on the half-sample between the previous and this sidechain sample.
        const float f = float (fetGainFactor (s)) * c;
        // Scaling by the gain of the current s closes the feedback loop. In stereo the two
        // rectified levels are averaged into one.
        float x = std::fabs (0.5f * (previous[0] + u[i]) * f);
        if (stereo) x = 0.5f * (std::fabs (0.5f * (previous[1] + v[i]) * f) + x);
        s = law.step (s, x);

        // The gain is taken afresh because the half-step has just moved s. For example s = 0.1
        // gives 1 / (100 x 0.01 + 1) = 0.5, about 6 dB of reduction.
        const float e = float (fetGainFactor (s)) * c;
        out[0][i] = e * in[0][i];
        previous[0] = u[i];
        x = std::fabs (e * u[i]);
        if (stereo)
        {
            out[1][i] = e * in[1][i];
            previous[1] = v[i];
            x = 0.5f * (std::fabs (e * v[i]) + x);
        }
        s = law.step (s, x);
    }
    // e / c of the last sample, taken from the FET law so that a zero input gain cannot divide.
    const float lastFactor = float (fetGainFactor (s));
    // This runs once per block, so the coefficient halves at high rates, where blocks come more
    // often.
    heldGain += (lastFactor - heldGain) * (rate < 49000.0f ? 0.02f : 0.01f);
    const float g = outputGain.next();
    for (int ch = 0; ch < channels; ++ch)
    {
        scaleBlock (out[ch], g);
        preHighPass[ch].process (out[ch]);
        lowPass[ch].process (out[ch]);
        clipper.process (out[ch], kBlockSize);
        // Adding a quarter of the square bends the wave unevenly: 0.8 becomes 0.96 but -0.8
        // becomes -0.64. The offset this creates is why a high-pass comes last.
        multiplyBlocks (square, out[ch], out[ch]);
        accumulateScaledBlock (out[ch], square, 0.25f);
        finalHighPass[ch].process (out[ch]);
    }
}

//==============================================================================
Urei1176_r2019::Urei1176_r2019() : SectionedDynamics (Urei1176::parameterTable(), kNumParams, true)
{
    mix.jump (0.0f);
}

void Urei1176_r2019::applyParameter (int index, float native, float norm)
{
    FetChannel2019& a = sections[0];
    FetChannel2019& b = sections[1];
    FetChannel2019& c = sections[2];
    switch (index)
    {
        case Urei1176::kInput:
        {
            const float i = fetInputDb (native);
            // The stereo and mid sections receive the same settings, so either is up to date when
            // the mode changes.
            a.inputGain.target = b.inputGain.target = dbToGain (i);
            meters.detectors[0].inputGain = dbToGain (i - 2.0f);
            break;
        }
        case Urei1176::kOutput: a.outputGain.target = b.outputGain.target = dbToGain (native); break;
        case Urei1176::kAttack:
        case Urei1176::kRelease:
        case Urei1176::kRatio:
            for (FetChannel2019* s : {&a, &b})
            {
                if (index == Urei1176::kAttack) s->attackSetting = norm;
                else if (index == Urei1176::kRelease) s->releaseSetting = norm;
                else s->ratio = int (native);
                s->configure();
            }
            break;
        case Urei1176::kSideInput:
        {
            const float i = fetInputDb (native);
            // The extra 0.3 in the exponent is about +6 dB of drive into the side section;
            // kSideOutput takes 6 dB off again.
            c.inputGain.target = std::pow (10.0f, i / 20.0f + 0.3f);
            meters.detectors[1].inputGain = dbToGain (i - 2.0f);
            break;
        }
        case Urei1176::kSideOutput: c.outputGain.target = dbToGain (native - 6.0f); break;
        case Urei1176::kSideAttack: c.attackSetting = norm; c.configure(); break;
        case Urei1176::kSideRelease: c.releaseSetting = norm; c.configure(); break;
        case Urei1176::kSideRatio: c.ratio = int (native); c.configure(); break;
        case Urei1176::kMode:
        {
            const bool ms = native > 0.5f;
            // An unchanged mode leaves early, so the sections are set up again only on a real
            // switch, after midSide holds the new value.
            if (ms == midSide) break;
            midSide = ms;
            setSampleRate (sampleRate, channels, channels);
            break;
        }
        case Urei1176::kParallel: mix.jump (norm); break;
        case Urei1176::kMeterCalibration: meters.setThresholdFromDb (native); break;
        case Urei1176::kMeterFullScale: meters.setMaximumDb (native); break;
        default: break;
    }
}

void Urei1176_r2019::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = std::clamp (sideChannels, 0, 2);
    // Advanced once per block, ahead of the branches, so the mix moves alike in both modes.
    const float c = mix.next();
    LevelDetector* d = meters.detectors;
    if (!midSideActive())
    {
        d[0].process (inputs[0]);
        if (channels == 2) d[1].process (inputs[1]);
        for (int ch = 0; ch < channels; ++ch)
        {
            if (active == 0)
            {
                outputs[ch].copyFrom (inputs[ch]);
                continue;
            }
            // One call renders every channel, so it runs only on the first pass; the second pass
            // just mixes channel 1.
            if (ch == 0) sections[0].process (outputs, inputs, side);
            scaleBlock (outputs[ch], c);
            accumulateScaledBlock (outputs[ch], inputs[ch], 1.0f - c);
        }
        d[2].process (outputs[0]);
        if (channels == 2) d[3].process (outputs[1]);
        return;
    }
    splitFetMidSide (outputs, work, inputs, side);
    d[0].process (outputs[0]);
    d[1].process (outputs[1]);
    // From here outputs holds the unprocessed mid and side as section input, so the sections write
    // to results instead. Sum and difference then restore left and right: mid 0.75 and side 0.25
    // give 1.0 and 0.5.
    runMidSideSections (results, outputs, work, side, c, 1.0f - c);
    d[2].process (results[0]);
    d[3].process (results[1]);
    addBlocks (outputs[0], results[0], results[1]);
    subtractBlocks (outputs[1], results[0], results[1]);
}

float Urei1176_r2019::getMeterValue (int kind)
{
    const bool ms = midSideActive();
    if (kind < 0 || kind > 5 || ((kind & 1) != 0 && !ms)) return 0.0f;
    if (kind >= 2) return meters.reading (kind, ms, channels);
    // Kind 1 reads the side section; kind 0 reads mid in mid/side mode and the stereo section
    // otherwise.
    FetChannel2019& section = sections[kind == 1 ? 2 : ms ? 1 : 0];
    return readRecoveringGain (section.heldGain);
}

