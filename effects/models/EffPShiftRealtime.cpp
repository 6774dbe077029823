/*
 * Shifts the pitch of one or two channels block by block and blends the result with the dry
 * signal. Parameter calls only store values and targets; process steps the LFO, turns the stored
 * pitch values into a ratio for the core, runs it, and moves mix and level gradually towards their
 * targets. The core must be set up before the dry lines, whose length comes from its latency. The
 * effect keeps its own tempo and sync state and writes the LFO's increment and phase directly.
 */
#include "effects/models/EffPShiftRealtime.h"

#include <algorithm>
#include <cmath>

namespace
{
// Row order is the parameter index: the cases in setNativeParameter and kParamCount must change
// along with it.
const ParamDesc kParams[] = {
    {{2, -12.0f, 12.0f}, "Pitch", "Semi"},
    {{0, -100.0f, 100.0f}, "Pitch Fine", "Cent"},
    {{2, -12.0f, 12.0f}, "Depth", "Semi"},
    {{0, -100.0f, 100.0f}, "Depth Fine", "Cent"},
    {{1, 0.1f, 10.0f}, "Rate", "Hz"},
    {{0, 0.0f, 100.0f}, "Mix", nullptr},
    {{3, -40.0f, 12.0f}, "Level", "dB"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};
constexpr int kParamCount = 9;

/** Cycle lengths in whole notes for "sync_speed" 0..18 ("4x" .. "1/32 T"). */
const float kSyncLengths[19] = {4.0f,   3.0f,      2.0f,   1.0f,        0.75f,   0.5f,       1.0f / 3.0f,
                                0.375f, 0.25f,     1.0f / 6.0f, 0.1875f, 0.125f,   1.0f / 12.0f, 0.09375f,
                                0.0625f, 1.0f / 24.0f, 0.046875f, 0.03125f, 1.0f / 48.0f};

/** Whole semitones below v, as int(v + 48) - 48. */
float wholeBelow (float v) { return float (int (v + 48.0f) - 48); }

// Covers 8% of the remaining distance per call, so 0 towards 1 goes 0.08, 0.1536 and so on.
// Snapping tiny values to 0 lets a fading mix reach exactly 0, which process tests for; from 1
// that takes about 166 blocks.
float smoothTowards (float value, float target)
{
    value += (target - value) * 0.08f;
    return std::fabs (value) < 1e-6f ? 0.0f : value;
}
} // namespace

const ParamDesc* EffPShiftRealtime::parameterTable() { return kParams; }

EffPShiftRealtime::EffPShiftRealtime()
{
    lfo.setUpdateRate (sampleRate / 32.0f);
    lfo.configure (0, lfoRate, 0.5f);
    core.setup (sampleRate, channels);
    setupDryDelay();
    reset();
}

void EffPShiftRealtime::setupDryDelay()
{
    // At least one entry is kept so that process can index the line even at zero latency. Both
    // lines get the same length, which process relies on when it reads only the first one's size.
    for (std::vector<float>& line : dryLine)
        line.assign (size_t (std::max (core.getLatency(), 1)), 0.0f);
    dryPosition = 0;
}

void EffPShiftRealtime::reset()
{
    core.reset();
    for (std::vector<float>& line : dryLine)
        std::fill (line.begin(), line.end(), 0.0f);
    dryPosition = 0;
    // This is -2147450880, the phase DspLfo::reset (0) would set; the step after it discards one
    // value. Mix and level are left where they were.
    lfo.phase = int32_t (0x80008000u);
    lfo.nextValue();
}

void EffPShiftRealtime::setSampleRate (float rate, int numInputs, int)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (!(rate > 0.0f)) return;
    sampleRate = rate;
    channels = std::clamp (numInputs, 1, 2);
    lfo.setUpdateRate (sampleRate / 32.0f);
    lfo.configure (0, lfoRate, 0.5f);
    core.setup (sampleRate, channels);
    setupDryDelay();
    // configure has just set the free-running increment, so a synced LFO needs its own one
    // restored here.
    updateIncrement();
}

void EffPShiftRealtime::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kPublishedParams;
    info.category = 6;
    info.latency = dryAligned ? core.getLatency() : 0;
}

// Takes a normalized value and returns the native one, while setNativeParameter does the reverse.
// A nonzero convertOnly converts without storing anything.
float EffPShiftRealtime::setParameter (int index, float value, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return 0.0f;
    const float native = kParams[index].range.toNative (value);
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}

float EffPShiftRealtime::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount || std::isnan (v)) return 0.0f;
    const float normalized = kParams[index].range.toNormalized (v);
    if (convertOnly != 0) return normalized;
    switch (index)
    {
        // Adding 48 before truncation makes negative values round down: -1.5 becomes 46.5, then
        // 46, then -2. Plain truncation would give -1.
        case 0: pitch = wholeBelow (v); break;
        case 1: pitchFine = v; break;
        case 2: depth = wholeBelow (v); break;
        case 3: depthFine = v; break;
        case 4:
            lfoRate = v;
            lfo.configure (0, v, 0.5f);
            updateIncrement();
            break;
        // The normalized value is kept because process uses 1 - mix as the dry gain.
        case 5: mixTarget = normalized; break;
        // Decibels to linear gain: -20 gives 0.1 and 0 gives 1.
        case 6: levelTarget = std::pow (10.0f, v / 20.0f); break;
        case 7:
            cycleLength = kSyncLengths[std::clamp (int (v), 0, 18)];
            updateIncrement();
            break;
        case 8:
            synced = v > 0.5f;
            updateIncrement();
            break;
        default: break;
    }
    return normalized;
}

void EffPShiftRealtime::updateIncrement()
{
    const double perBlock = 32.0 / double (sampleRate);
    const double increment = synced ? double (DspLfo::kPhaseScale) / 240.0 / double (cycleLength) * double (tempo) * perBlock
                                    : double (DspLfo::kPhaseScale) * double (lfoRate) * perBlock;
    // The clamp keeps the conversion in range and limits a step to just under half a cycle. At
    // tempo 120 with a cycle of 0.25 whole notes, the LFO runs at 2 Hz.
    lfo.increment = int32_t (std::clamp (increment, 0.0, 2147483647.0));
}

void EffPShiftRealtime::setTempo (float bpm)
{
    if (!(bpm > 0.0f) || !std::isfinite (bpm)) return;
    tempo = bpm;
    updateIncrement();
}

void EffPShiftRealtime::setSongPosition (double position)
{
    if (!synced || !std::isfinite (position)) return;
    const double x = (position + double (positionOffset)) / double (cycleLength) + phaseOrigin;
    // floor keeps the fraction at 0 or above even for negative positions, so the phase fits in 32
    // bits. Position 5.5 with a cycle of 2 gives 2.75, hence 0.75 and phase 1073725440.
    const double fraction = x - std::floor (x);
    lfo.phase = int32_t ((fraction - 0.5) * double (DspLfo::kPhaseScale));
}

void EffPShiftRealtime::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // Stepped before the resting test so that the modulation keeps its timing while the core is
    // idle.
    const float m = lfo.nextValue();
    // With the dry signal undelayed and the mix resting at 0 the shifted signal is not heard: the core
    // rests (the output is the input, as the mix would make it), and starts from silence when the mix
    // rises again.
    if (! dryAligned && mix == 0.0f && mixTarget == 0.0f)
    {
        level = smoothTowards (level, levelTarget);
        for (int ch = 0; ch < channels; ++ch)
            if (outputs[ch].data() != inputs[ch].data()) outputs[ch].copyFrom (inputs[ch]);
        coreResting = true;
        return;
    }
    if (coreResting)
    {
        core.reset();
        coreResting = false;
    }
    // Fine values are hundredths of a semitone. Pitch 7, fine 50, depth 2 and m = -0.5 give 6.5
    // semitones, a ratio of about 1.456; sums beyond an octave are held at 12.
    const float semitones = std::clamp (pitch + pitchFine * 0.01f + m * (depth + depthFine * 0.01f), -12.0f, 12.0f);
    core.setRatio (std::exp2 (semitones / 12.0f));

    float* outs[2] = {outputs[0].data(), outputs[1].data()};
    const float* ins[2] = {inputs[0].data(), inputs[1].data()};
    core.process (outs, ins);

    mix = smoothTowards (mix, mixTarget);
    level = smoothTowards (level, levelTarget);
    const float wetGain = level * mix, dryGain = 1.0f - mix;
    if (!dryAligned)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < kBlockSize; ++i)
                outputs[ch][i] = outputs[ch][i] * wetGain + inputs[ch][i] * dryGain;
        return;
    }
    const int length = int (dryLine[0].size());
    int position = dryPosition;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* line = dryLine[ch].data();
        position = dryPosition;
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Reading the slot before overwriting it delays the dry signal by exactly the line's
            // length. Each channel starts from the same dryPosition, which is stored back once
            // after the loop.
            const float dry = line[position];
            line[position] = inputs[ch][i];
            if (++position == length) position = 0;
            outputs[ch][i] = outputs[ch][i] * wetGain + dry * dryGain;
        }
    }
    dryPosition = position;
}
