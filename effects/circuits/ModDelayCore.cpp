/*
 * Processes blocks through two modulated delay lines. In each block the envelope of the input
 * adjusts depth, rate or level through the routing amounts, then both LFOs advance once and give
 * the channels their delay targets, which are clamped to the ring before the lines take them. The
 * loop filters hold either a fixed colour band or a low-pass redesigned per block, and
 * filterModulation tells which is in force. EnvelopeRouting::update has to run after a change of
 * routing or amount, because process reads only the amounts it derives.
 */
#include "effects/circuits/ModDelayCore.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kSyncTable[kSyncTableASize] = {4.0f,       3.0f,    2.0f,       1.0f,       0.75f,     0.5f,    0.333333f,
                                           0.375f,     0.25f,   0.166667f,  0.1875f,    0.125f,    0.0833333f, 0.09375f,
                                           0.0625f,    0.0416667f, 0.046875f, 0.03125f, 0.0208333f};

// The NaN test comes first because clamp would hand a NaN on to the integer conversion, which is
// undefined for it. An index of 2.7 truncates to 2: table A gives 2.0, while table B starts at
// entry 3 and so gives entry 5, 0.5.
float syncPeriodFrom (float index, int first)
{
    const float i = std::isnan (index) ? 0.0f : std::clamp (std::trunc (index), 0.0f, float (kSyncTableASize - 1 - first));
    return kSyncTable[first + int (i)];
}
} // namespace

float syncPeriodA (float index)
{
    return syncPeriodFrom (index, 0);
}

float syncPeriodB (float index)
{
    return syncPeriodFrom (index, kSyncTableASize - kSyncTableBSize);
}

float clampModulatedDelay (float target, int ringLength)
{
    const float longest = float (ringLength - 36);
    // The negated comparison lets a NaN take this branch too. With the 16384-sample ring the upper
    // limit is 16348.
    if (! (target >= 1.0f)) return 1.0f;
    return target > longest ? longest : target;
}

ModDelayCore::ModDelayCore()
{
    delayMs.jump (4.0f);
    mix.jump (1.0f);
    level.jump (1.0f);
    for (auto& line : lines)
    {
        line.coefficient = 0.0f;
        restartLine (line);
    }
    for (auto& lfo : lfos)
        lfo.setModulationDefaults();
}

void ModDelayCore::setSampleRate (float rate, int newIn, int newOut)
{
    inChannels = newIn;
    outChannels = newOut;
    // The channel counts are stored before this return, so they change even when the rate does
    // not.
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& lfo : lfos)
        lfo.setSampleRate (rate);
    for (auto& line : lines)
        line.section.fs = rate;
    // designColorFilter switches filterModulation off, so it must not run while modulation is on;
    // in that case process redesigns the low-pass at the new rate anyway.
    if (! filterModulation) designColorFilter();
    envelope.setSampleRate (rate);
}

void ModDelayCore::designColorFilter()
{
    filterModulation = false;
    lines[0].section.setFromPoles (0.0f, lowPassCorner, 1.0f, lowPassCorner, 1.0f, 0.0f, 1.0f, highPassCorner);
    copySectionDesign (lines[1].section, lines[0].section);
}

void ModDelayCore::process (SampleBlock* out, const SampleBlock* in, int mono)
{
    // out[0] is scratch here while the lines still need the input, so the outputs must not share
    // memory with the inputs.
    const float env = envelope.follow (out[0], in, inChannels, 0.6f);

    const float a = mix.step();
    const float b = level.step();
    const float seconds = delayMs.step() * 0.001f;
    const float effectiveDepth = std::min (env * routing.toDepth + depth.step(), 1.0f);
    const float rate = (env * routing.toRate + 1.0f) * baseRate;
    // Both LFOs advance even when mono uses only the first, which keeps their phase distance for a
    // return to stereo.
    const float lfoValues[2] = {(lfos[0].setRate (rate), lfos[0].nextValue()), (lfos[1].setRate (rate), lfos[1].nextValue())};

    for (int c = 0; c < outChannels && c < 2; ++c)
    {
        const SampleBlock& source = c < inChannels ? in[c] : in[0];
        const float v = mono != 0 ? lfoValues[0] : lfoValues[c];
        CombVariableBiquad& line = lines[c];
        if (filterModulation)
            line.section.setLowPass (std::max (std::exp2 (v * filterRange) * filterBase, 100.0f), filterDamping);
        // At 44100 Hz and 4 ms the base is 176.4 samples: depth 0.5 and v = 1 give 117.6 in the
        // inverse form and 308.7 in the other. At depth 1 and v = -1 the inverse form divides by
        // zero and the clamp turns the infinity into the longest delay, while the 1.25 still
        // leaves a quarter of the base.
        const float target = inverseDelay ? sampleRate * seconds / (effectiveDepth * v + 1.0f)
                                          : sampleRate * seconds * (effectiveDepth * v + 1.25f);
        line.process (out[c], source, clampModulatedDelay (target, kModulatedLineLength));
        if (levelMode == 1.0f)
        {
            const float x = routing.toLevel * env;
            scaleBlock (out[c], feedback <= -0.001f ? (-a - x) * b : (a + x) * b);
        }
    }
}

void ModDelayCore::reset()
{
    lfos[0].restart (0.0f);
    lfos[1].restart (stereoOffset);
    for (auto& line : lines)
        restartLine (line);
    envelope.clear();
}

void ModDelayCore::setMode (bool sineLfos, bool inverse)
{
    for (auto& lfo : lfos)
        lfo.kind = sineLfos ? 3 : 0;
    inverseDelay = inverse;
}

void EnvelopeRouting::update()
{
    if (routing < 0 || routing > 2) return;
    toDepth = routing == 0 ? 3.0f * amount : 0.0f;
    toRate = routing == 1 ? 3.0f * amount : 0.0f;
    toLevel = routing == 2 ? amount : 0.0f;
}

void EnvelopeFollower::setSampleRate (float rate)
{
    // The exponent counts 32-frame blocks in half a second, so follow must run once per block; at
    // 44100 Hz the factor is about 0.9933.
    release = float (std::pow (0.01, 32.0 / (double (rate) * 0.5)));
    filter.fs = rate;
    filter.setHighPass (240.0f);
}

float EnvelopeFollower::follow (float* scratch, const SampleBlock* in, int inChannels, float stereoScale)
{
    float energy;
    if (inChannels <= 1)
    {
        filter.processBlock (scratch, in[0]);
        energy = blockEnergy (scratch);
    }
    else
    {
        addBlocks (scratch, in[0], in[1]);
        filter.process (scratch);
        energy = stereoScale * blockEnergy (scratch);
    }
    value = (1.0f - release) * energy + release * value;
    // The floor also catches a NaN, and the ceiling an infinity, so that one bad block of input
    // cannot stop the modulation for good.
    if (! (value >= 1e-6f))
        value = 1e-6f;
    else if (value > 1e30f)
        value = 1e30f;
    return value;
}

void EnvelopeFollower::clear()
{
    filter.clearState();
    value = 0.0f;
}

void ModDelayCore::setOutputLevelDb (float dB)
{
    level.set (std::pow (10.0f, dB * 0.05f));
}

void ModDelayCore::setStereoOffset (float cycles)
{
    stereoOffset = cycles;
    // The factor is 2^-32 and turns the phase count of LFO 0 into cycles, so the offset is taken
    // from where that LFO stands now; reset uses the stored copy instead.
    lfos[1].restart (float (lfos[0].phase) * 2.3283064e-10f + 0.5f + cycles);
}

void ModDelayCore::setTempo (float bpm)
{
    for (auto& lfo : lfos)
        lfo.setTempo (bpm);
}

void ModDelayCore::setSyncPeriod (float wholeNotes)
{
    for (auto& lfo : lfos)
        lfo.setSyncPeriod (wholeNotes);
}

void ModDelayCore::setSync (bool on)
{
    for (auto& lfo : lfos)
        lfo.setSync (on);
}

void ModDelayCore::setFeedback (float g)
{
    feedback = g;
    for (auto& line : lines)
        line.coefficient = g;
}

void ModDelayCore::setFilterModulation (float baseHz, float octaves, float damping)
{
    // Nothing is designed here: the next process call builds the low-pass from these values, until
    // designColorFilter clears the flag.
    filterModulation = true;
    filterBase = baseHz;
    filterRange = octaves;
    filterDamping = damping;
}
