/*
 * Implements chorus effects that work block by block on modulated delay lines. Parameter changes
 * set smoothed targets, LFO settings or filter designs; process then advances the smoothed values,
 * turns an LFO value into a delay in samples, runs the delay line and filters, and in most models
 * blends in the dry input last. Solina sums three lines per channel, the two pedals built on
 * PedalChorus use one line per channel and share its sync, filter and restart code, and Chorus3
 * delegates to a configured core. The dry input is read after the outputs are written, so it has
 * to survive until then.
 */
#include "effects/circuits/ChorusModels.h"

#include <cmath>
#include <iterator>

namespace
{
/** Kind value and flags that the chorus models report. */
constexpr int kChorusCategory = 2;
constexpr unsigned char kChorusFlags = 1;

// The position of an entry is the index that applyParameter receives, so reordering a table means
// changing the matching branches as well.
const ParamDesc kSolinaParams[] = {
    {{0, 0.0f, 10.0f}, "Speed", nullptr},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
};

// The two sync entries share a label but differ in role: index 3 chooses the period and index 4 is
// a switch that turns on above 0.5.
const ParamDesc kCE2Params[] = {
    {{1, 0.25f, 3.7f}, "Speed", "Hz"},   {{0, 0.0f, 100.0f}, "Depth", "%"},    {{0, 0.0f, 100.0f}, "Effect", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamDesc kCE5Params[] = {
    {{1, 0.25f, 3.7f}, "Speed", "Hz"}, {{0, 0.0f, 100.0f}, "Depth", "%"},        {{0, 0.0f, 100.0f}, "Low", "%"},
    {{0, 0.0f, 100.0f}, "High", "%"},  {{0, 0.0f, 100.0f}, "Effect", "%"},       {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamDesc kChorus3Params[] = {
    {{1, 0.4f, 4.0f}, "Speed", "Hz"},          {{0, 0.0f, 100.0f}, "Depth", "%"},     {{0, 0.0f, 100.0f}, "Mix", nullptr},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr}, {{0, 0.0f, 100.0f}, "Stereo", nullptr},
};
} // namespace

//==============================================================================
EnsembleVoice::EnsembleVoice()
{
    depth.jump (0.5f);
    mix.jump (1.0f);
    for (auto& line : lines)
        line.coefficient = 0.0f;
    for (auto& lfo : lfos)
        lfo.setModulationDefaults();
    // setSampleRate designs the filter and configures the LFOs, so it runs before reset puts them
    // at their starting phases.
    setSampleRate (44100.0f);
    reset (0.0f);
}

void EnsembleVoice::setSampleRate (float newRate)
{
    rate = newRate;
    bandPass.fs = newRate;
    // Read as b2, b1, b0, a2, a1, a0, the denominator factors into poles at about 503 and 18849
    // rad/s, so the band runs from roughly 80 Hz to 3 kHz.
    bandPass.setAnalogCoefficients (0.0, 18849.0, 0.0, 1.0, 19351.640625, 9474262.0);
    for (auto& lfo : lfos)
        lfo.setSampleRate (newRate);
    updateRates();
}

// With speed from 0 to 1 the first two rates rise tenfold, from 1.008 to 10.08 and from 1.248 to
// 12.48, while the third rises only fivefold, from 0.403 to 2.015. The differing rates keep the
// three delays drifting against each other.
void EnsembleVoice::updateRates()
{
    lfos[0].configure (3, std::pow (10.0f, speed) * 1.008f, 0.5f);
    lfos[1].configure (3, std::pow (10.0f, speed) * 1.248f, 0.5f);
    lfos[2].configure (3, std::pow (5.0f, speed) * 0.403f, 0.5f);
}

void EnsembleVoice::reset (float p)
{
    bandPass.clearState();
    for (int k = 0; k < 3; ++k)
    {
        lfos[k].restart (p + 0.1f * float (k));
        restartLine (lines[k]);
    }
}

// Needs in and out to be different blocks: the first line overwrites out, and the dry signal is
// still read from in at the end.
void EnsembleVoice::process (float* out, const float* in, float position)
{
    static constexpr float kDepthScale[3] = {0.00064f, 0.001f, 0.00052f};
    bandPass.processBlock (scratchA, in);
    // Stepped once, outside the loop, so that the three lines share one depth within a block.
    const float d = depth.step();
    for (int k = 0; k < 3; ++k)
    {
        const float value = lfos[k].nextValueAt (position);
        // The delay is worked out in seconds, then scaled to samples. An LFO value of -1 gives 0.5
        // ms at any depth; a value of 1 at depth 1 gives 1.78 ms on the first line, about 78
        // samples at 44100. The clamp keeps the result within the line's length.
        const float delay = clampModulatedDelay (((value + 1.0f) * d * kDepthScale[k] + 0.0005f) * rate, kModulatedLineLength);
        if (k == 0)
            lines[k].process (out, scratchA, delay);
        else
        {
            lines[k].process (scratchB, scratchA, delay);
            accumulateBlock (out, scratchB);
        }
    }
    // The sum of three lines is scaled by 0.4, so three equal unit signals reach 1.2 at full mix.
    // The dry share is the complement, 1 - m.
    const float m = mix.step();
    scaleBlock (out, 0.4f * m);
    mixScaledBlock (out, out, in, 1.0f - m);
}

//==============================================================================
Solina::Solina() : TableModel (kSolinaParams, int (std::size (kSolinaParams)), kChorusCategory, kChorusFlags) {}

void Solina::reset()
{
    for (auto& voice : voices)
        voice.reset (0.0f);
}

void Solina::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    for (auto& voice : voices)
        voice.setSampleRate (sampleRate);
    inChannels = numInputs;
    outChannels = numOutputs;
}

void Solina::applyParameter (int index, float, float n)
{
    // Both voices receive the same settings, so the channels differ only in their input and in the
    // LFO position passed by process.
    for (auto& voice : voices)
    {
        if (index == 0)
        {
            voice.speed = n;
            voice.updateRates();
        }
        else if (index == 1)
            voice.depth.set (n);
        else
            voice.mix.set (n);
    }
}

void Solina::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    voices[0].process (outputs[0], inputs[0], 0.0f);
    if (outChannels < 2) return;
    // The stereo offset is passed with each block instead of being stored at reset, so a change of
    // mono acts on the next block. A single input feeds both voices. With one output the second
    // voice is not run and its LFOs stand still.
    voices[1].process (outputs[1], inChannels >= 2 ? inputs[1] : inputs[0], mono != 0 ? 0.0f : 0.3f);
}

//==============================================================================
PedalChorus::PedalChorus (const ParamDesc* table, int count) : TableModel (table, count, kChorusCategory, kChorusFlags)
{
    for (auto& line : lines)
    {
        line.coefficient = 0.0f;
        restartLine (line);
    }
    for (auto& lfo : lfos)
        lfo.setModulationDefaults();
}

void PedalChorus::setTempo (float bpm)
{
    for (auto& lfo : lfos)
        lfo.setTempo (bpm);
}

void PedalChorus::setSongPosition (double position)
{
    for (auto& lfo : lfos)
        lfo.setSongPosition (position);
}

void PedalChorus::applySync (bool isSwitch, float v)
{
    for (auto& lfo : lfos)
    {
        if (isSwitch)
            lfo.setSync (v > 0.5f);
        else
            lfo.setSyncPeriod (syncPeriodA (v));
    }
}

// Writes the design to the same lane of both stacks, so the two channels are filtered alike.
void PedalChorus::setLane (int lane, const BiquadSection& design)
{
    for (auto& stack : stacks)
        stack.setBiquadSection (lane, design.coefficients());
}

// Takes a phase per LFO: BossCE2 starts them 0.3 apart for stereo movement, while BossCE5 starts
// both at 0.
void PedalChorus::restart (float phase0, float phase1)
{
    for (auto& stack : stacks)
        stack.clearState();
    lfos[0].restart (phase0);
    lfos[1].restart (phase1);
    for (auto& line : lines)
        restartLine (line);
}

//==============================================================================
BossCE2::BossCE2() : PedalChorus (kCE2Params, int (std::size (kCE2Params)))
{
    depth.jump (0.5f);
    effect.jump (0.8f);
}

void BossCE2::reset()
{
    for (auto& section : bandLimit)
        section.clearState();
    restart (0.0f, 0.3f);
}

void BossCE2::setSampleRate (float rate, int numInputs, int numOutputs)
{
    inChannels = numInputs;
    outChannels = numOutputs;
    // The channel counts are stored before this return, so a new layout takes effect even when the
    // rate is unchanged and the filters need no new design.
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& lfo : lfos)
        lfo.setSampleRate (rate);

    BiquadSection design;
    design.fs = rate;
    design.setPeak (1.5f, 830.0f, 1.0f);
    setLane (0, design);
    // This and the next two designs are low-passes with unity gain at DC, since b0 equals a0.
    // Their natural frequencies are about 9.6, 7.5 and 4.6 kHz with Q near 4.6, 1.3 and 0.6, so
    // the resonant first one offsets part of the early roll-off of the last.
    design.setAnalogCoefficients (0.0, 0.0, 3.6115e9, 1.0, 12972.0, 3.6115e9);
    setLane (1, design);
    design.setAnalogCoefficients (0.0, 0.0, 2.2268e9, 1.0, 35439.0, 2.2268e9);
    setLane (2, design);
    design.setAnalogCoefficients (0.0, 0.0, 8.4216e8, 1.0, 48410.0, 8.4216e8);
    setLane (3, design);
    bandLimit[0].fs = rate;
    // The poles lie at about 75 and 17592 rad/s, which passes roughly 12 Hz to 2.8 kHz.
    bandLimit[0].setAnalogCoefficients (0.0, 17592.400390625, 0.0, 1.0, 17667.796875, 1326396.5);
    copySectionDesign (bandLimit[1], bandLimit[0]);
}

void BossCE2::applyParameter (int index, float v, float n)
{
    switch (index)
    {
        case 0:
        {
            // Rising for a seconds, falling for b: 0.25 Hz at the bottom, 3.7 Hz at the top.
            const float a = 1.0f / (6.8f * n + 0.33333f);
            // The third argument of configure is the rising share of the cycle, a / (a + b): 0.75
            // at the slowest setting and about 0.52 at the fastest, so slow sweeps are clearly
            // lopsided.
            const float b = 1.0f / (6.7f * n + 1.0f);
            const float rate = 1.0f / (a + b);
            for (auto& lfo : lfos)
                lfo.configure (5, rate, rate * a);
            break;
        }
        case 1: depth.set (0.98f * n + 0.01f); break;
        case 2: effect.set (n); break;
        default: applySync (index == 4, v); break;
    }
}

void BossCE2::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float d = depth.step();
    const float e = effect.step();
    // Both LFOs advance once per block even when mono or a single output uses only the first,
    // which keeps their phase offset for a return to stereo.
    const float values[2] = {lfos[0].nextValue(), lfos[1].nextValue()};
    for (int c = 0; c < outChannels && c < 2; ++c)
    {
        const float v = mono != 0 ? values[0] : values[c];
        // Swings around 5.5 ms: at the largest depth, 0.99, LFO values of -1 and 1 give 4.51 and
        // 6.49 ms, about 199 and 286 samples at 44100.
        lines[c].process (outputs[c], c < inChannels ? inputs[c] : inputs[0],
                          clampModulatedDelay ((d * v * 0.001f + 0.0055f) * sampleRate, kModulatedLineLength));
        stacks[c].process (outputs[c]);
        bandLimit[c].process (outputs[c]);
    }
    processDryWet (outputs, inputs, 1, e, 1.0f, 0);
}

//==============================================================================
BossCE5::BossCE5() : PedalChorus (kCE5Params, int (std::size (kCE5Params)))
{
    depth.jump (3.0f);
    baseDelay.jump (6.0f);
    effect.jump (0.8f);
    // The tone controls fill lanes 0 to 2 only, so lane 3 has to pass the signal unchanged.
    for (auto& stack : stacks)
        stack.setSectionIdentity (3);
    setSampleRate (44100.0f, 1, 1);
}

void BossCE5::reset()
{
    restart (0.0f, 0.0f);
}

void BossCE5::setSampleRate (float rate, int numInputs, int numOutputs)
{
    inChannels = numInputs;
    outChannels = numOutputs;
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& lfo : lfos)
        lfo.setSampleRate (rate);
    designLow();
    designHigh();
}

// The corner moves exponentially: low at 0, 0.5 and 1 gives 100, 300 and 900 Hz. This is a
// high-pass, so a higher setting removes more bass.
void BossCE5::designLow()
{
    BiquadSection design;
    design.fs = sampleRate;
    design.setHighPass (100.0f * std::pow (9.0f, low), 1.25f);
    setLane (0, design);
}

void BossCE5::designHigh()
{
    BiquadSection design;
    design.fs = sampleRate;
    design.setLowPass (1000.0f * std::pow (9.0f, high), 1.42f);
    // The same low-pass goes into two lanes for a steeper slope. Its corner runs from 1 kHz to 9
    // kHz, with 3 kHz at the middle setting.
    setLane (1, design);
    setLane (2, design);
}

void BossCE5::applyParameter (int index, float v, float n)
{
    switch (index)
    {
        case 0:
            for (auto& lfo : lfos)
                lfo.configure (0, 0.3f * std::pow (20.8f, n), 0.5f);
            break;
        case 1:
            // Depth and base delay are in milliseconds here, unlike the seconds in BossCE2, and
            // process converts them. At n = 1 they are 1.125 and 5.6875 ms, so the delay spans
            // about 4.56 to 6.81 ms.
            depth.set (1.08333f * n + 0.041667f);
            baseDelay.set (n < 0.5f ? 6.0f : 6.0f - 0.3125f * n);
            break;
        case 2:
            low = n;
            designLow();
            break;
        case 3:
            high = n;
            designHigh();
            break;
        case 4: effect.set (1.26f * n); break;
        default: applySync (index == 6, v); break;
    }
}

void BossCE5::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float d = depth.step();
    const float b = baseDelay.step();
    effect.step();
    const float value = lfos[0].nextValue();
    for (int c = 0; c < outChannels && c < 2; ++c)
    {
        const SampleBlock& source = c < inChannels ? inputs[c] : inputs[0];
        // In stereo only the first channel carries the delayed signal and the second is a plain
        // copy of its input. With mono set, both channels are delayed by the same LFO value.
        if (c == 0 || mono != 0)
        {
            lines[c].process (outputs[c], source, clampModulatedDelay ((d * value + b) * sampleRate * 0.001f, kModulatedLineLength));
            stacks[c].process (outputs[c]);
        }
        else
            outputs[c].copyFrom (source);
    }
}

//==============================================================================
LumoraCE5::LumoraCE5() : ModelAdapter<BossCE5> ((1u << 2) | (1u << 3))
{
    // Indices 2 and 3 are the low and high controls, the same two bits set in the mask above, and
    // get fixed values here.
    inner.setParameter (2, 0.0f, 0);
    inner.setParameter (3, 1.0f, 0);
}

void LumoraCE5::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    // The inner model writes only its own signal, so it has to run before the dry input is blended
    // in.
    inner.process (outputs, inputs, sideChannels);
    processDryWet (outputs, inputs, 1, inner.effect.step(), 1.25f, 0);
}

//==============================================================================
Chorus3::Chorus3() : TableModel (kChorus3Params, int (std::size (kChorus3Params)), kChorusCategory, kChorusFlags)
{
    core.setFeedback (0.0f);
    core.delayMs.jump (4.0f);
    core.routing = {};
    core.routing.update();
    core.setFilterModulation (2300.0f, 0.0f, 2.0f);
    core.setMode (true, true);
    // Equals what the Stereo parameter gives at its middle position, 0.5 x 0.5.
    core.setStereoOffset (0.25f);
}

void Chorus3::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    core.setSampleRate (sampleRate, numInputs, numOutputs);
}

void Chorus3::applyParameter (int index, float v, float n)
{
    switch (index)
    {
        case 0: core.baseRate = v; break;
        case 1: core.depth.set (v * 0.6f * 0.01f); break;
        case 2:
            // Selects the blend that process asks for with mode 1, the mode the other pedals here
            // also use.
            core.levelMode = 0.0f;
            core.mix.set (v * 0.01f);
            break;
        case 3: core.setSyncPeriod (syncPeriodA (v)); break;
        case 4: core.setSync (v > 0.5f); break;
        default: core.setStereoOffset (n * 0.5f); break;
    }
}

void Chorus3::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    core.process (outputs, inputs, mono);
    // Advances the mix once per block, after the core has filled the outputs that are about to be
    // blended.
    const float a = core.mix.step();
    processDryWet (outputs, inputs, core.levelMode == 0.0f ? 1 : 0, a, 1.0f, 0);
}
