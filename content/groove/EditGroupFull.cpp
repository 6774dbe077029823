/*
 * Runs one block of an edit group through its own effect chain and adds the result to the caller's
 * outputs. mixBlock copies the group's block into work, and the filter, tone and insert stages
 * then change that buffer in place, so their order is audible. computeChainLevel must run before
 * the modal filter, because its result becomes that filter's output gain. Gain and pan of the last
 * block are kept so that mixOut can ramp from them, while resetChain and the idle path decide when
 * the ramps and LFOs start afresh.
 */
#include "content/groove/EditGroupFull.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The modal filter's block size: the chain never runs more than one group block at a time. */
constexpr int kFilterFrames = EditGroup::kBlockFrames;
/** Filter types of the level target: the notch, else type 2. */
constexpr int kNotchMode = 4;
constexpr int kPlainMode = 2;
} // namespace

EditGroupFull::EditGroupFull()
{
    // The template must be filled before the load at the end of the constructor, which gives the
    // group envelope a shape before the first note arrives.
    initTemplate(env3Template);
    for (int i = 0; i < 3; ++i)
    {
        modMatrix.addSource(&modSources[i], "");
        modMatrix.addTarget(&modTargets[i], "", 0, nullptr, 0);
    }
    modSources[2].bipolar = 1;
    modSources[2].value = modSources[2].restValue();
    modTargets[1].base = 0.75f;
    modTargets[1].dirty = 1;
    modTargets[2].base = 0.5f;
    modTargets[2].dirty = 1;
    modMatrix.setSlotSource(0, 0);
    modMatrix.setSlotTarget(0, 0);
    modMatrix.setSlotSource(2, 2);
    modMatrix.setSlotTarget(1, 2);
    modMatrix.setSlotTarget(2, 3);
    // The filter's work buffers are made here, so that choosing a mode later never allocates.
    modalFilter.setMaxBlockSize(kFilterFrames);
    // Unity drive into the filter engine; the input limiter stays off, so the level is followed undistorted.
    modalFilter.setParam(0, 0.5f);
    groupEnvelope.load(env3Template, 0, 0, 0.0f, 0, 0, tempo, 1);
}

void EditGroupFull::setSampleRate(float rate)
{
    EditGroup::setSampleRate(rate);
    insertRack.setSampleRate(rate);
    sendRack.setSampleRate(rate);
    // The filter's sections are laid out again for the new rate.
    modalFilter.setSampleRate(rate);
    // Setting the current mode again looks redundant, but it is what lays out the sections for the
    // rate just stored, so it has to follow setSampleRate.
    modalFilter.setMode(modalFilter.getMode());
    toneFilterL.setSampleRate(rate);
    toneFilterR.setSampleRate(rate);
    lfo1.setSampleRate(rate);
    lfo2.setSampleRate(rate);
    lfo3.setSampleRate(rate);
}

void EditGroupFull::setLevelTarget(float value, float filter, int modeFlag)
{
    // NaN is tested first because std::clamp would hand it through: its comparisons are all false.
    // Out-of-range values are simply limited, so 10 becomes 1.
    modTargets[0].base = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    modTargets[0].dirty = 1;
    filterValue = std::isnan(filter) ? 0.0f : std::clamp(filter, 0.0f, 1.0f);
    modalFilter.setType(modeFlag != 0 ? kNotchMode : kPlainMode, kFilterFrames);
    modalFilter.setCutoffAndResonance(filterValue, modalFilter.resonance);
}

// Called by mixBlock when a reset is pending, before the LFO check, so that setting lfosStopped
// restarts the LFOs in the same block. Clearing havePrevious makes the next mixOut start at its
// target gain and pan instead of gliding from the old sound.
void EditGroupFull::resetChain()
{
    modalFilter.setMode(modalFilter.getMode());
    toneFilterL.setSampleRate(sampleRate);
    toneFilterR.setSampleRate(sampleRate);
    toneTail = 0;
    lfosStopped = true;
    havePrevious = false;
    peakLeft = peakRight = 0.0f;
}

float EditGroupFull::computeChainLevel(int frames)
{
    if (lfoOn[0] != 0)
    {
        float v = lfo1.tick(frames);
        if (lfo1Steps > 0.001f)
        {
            const float step = lfo1Steps * 0.5f;
            // Floor rounds toward minus infinity, so negative values step downward too. With
            // lfo1Steps 0.5 the step is 0.25: 0.6 becomes 0.5 and -0.1 becomes -0.25.
            v = std::floor(v / step) * step;
        }
        modSources[0].setValue(v, -1);
    }
    modMatrix.advanceSourceRamps(frames);

    ModTarget& target = modTargets[0];
    const float base = target.base;
    float value = base + target.globalSum + target.lastVoiceSum;
    // Mirroring keeps the distance from the base and swaps its sign: base 0.6 with value 0.8 gives
    // 0.4. It comes before the clamp, so a mirrored value outside 0..1 is still limited.
    if (env3Invert != 0) value = 2.0f * base - value;
    float level = std::clamp(value, 0.0f, 1.0f);
    // A shape within 0.001 of 0.5 counts as neutral and bypasses the envelope. Otherwise the
    // envelope fills the gap between the base and full level: base 0.6 and e 0.5 give 0.4 * 0.5 +
    // 0.6 = 0.8. With lfo1 off, this replaces the modulated level computed above.
    if (std::fabs(env3Shape - 0.5f) >= 0.001f)
    {
        if (noteStartMark != INT_MAX)
        {
            // Depth sets how far velocity can lower x. Velocity 0.5 and depth 0.4 give 0.25 * 0.4
            // + 0.6 = 0.7, while depth 0 gives 1 at any velocity.
            const float x = lastVelocity * lastVelocity * env3Depth + (1.0f - env3Depth);
            buildEnvelope(envelopePoints, env3Template, env3Shape, x, true);
            groupEnvelope.load(envelopePoints, 0, 0, 0.0f, 0, 0, tempo, 1);
        }
        float e = 0.0f;
        int active = 0, event = 0;
        groupEnvelope.advance(0, e, active, frames, event);
        // The LFO's share rides on top of the envelope while it runs.
        level = (1.0f - base) * e + base + (lfoOn[0] != 0 ? 0.5f * level : 0.0f);
    }
    return std::clamp(level, 0.0f, 1.0f);
}

void EditGroupFull::runTone(XjAudioBuffer& block, int frames)
{
    // While the tone is off neutral the tail is refilled to one second of frames. Back at neutral
    // it counts down by the block length, and the filters keep running at the neutral setting
    // until it is used up. It may end below zero, which also counts as finished.
    if (std::fabs(tone - 0.5f) >= 0.001f)
        toneTail = static_cast<int>(sampleRate);
    else if (toneTail > 0)
        toneTail -= frames;
    if (toneTail <= 0) return;
    toneFilterL.setTone(tone, 0.0f);
    toneFilterR.setTone(tone, 0.0f);
    toneFilterL.process(block.left(), frames);
    toneFilterR.process(block.right(), frames);
}

void EditGroupFull::runRacks(int frames)
{
    insertRack.setTempo(tempo);
    sendRack.setTempo(tempo);
    // The insert rack works on the buffer in place, so the send copy taken below already carries
    // the insert effects.
    insertRack.process(work, 1);
    // An empty send bus returns nothing: adding an unprocessed copy back would only raise the level.
    if (!sendRack.hasActiveUnit()) return;
    const float* channels[2] = {work.left(), work.right()};
    sendBlock.copyFromChannels(channels, 2, frames);
    // A send setting of 0.75 is unity gain, since 0.75 * 4/3 = 1, and a setting of 1 boosts by a
    // third. The return gain uses the same scale.
    sendBlock.applyGain(sendA * (4.0f / 3.0f));
    sendRack.process(sendBlock, 1);
    const float back = sendB * (4.0f / 3.0f);
    for (int i = 0; i < frames; ++i)
    {
        work.left()[i] += sendBlock.left()[i] * back;
        work.right()[i] += sendBlock.right()[i] * back;
    }
}

void EditGroupFull::mixOut(float* l, float* r, int frames)
{
    float gain = level;
    if (lfoOn[1] != 0) gain *= lfo2.tick(frames);
    gain *= 4.0f / 3.0f;
    const PanMatrix target = PanMatrix::fromPan(lfoOn[2] != 0 ? std::clamp(lfo3.tick(frames), 0.0f, 1.0f) : pan);
    // With no earlier block to ramp from, start and target are made equal, so the first block
    // plays at constant gain and pan.
    if (!havePrevious)
    {
        previousPan = target;
        previousGain = gain;
        havePrevious = true;
    }
    // Rounding up lets an odd last frame form its own pair, so t reaches exactly 1 at the end.
    // Five frames make 3 pairs, with t = 1/3, 1/3, 2/3, 2/3, 1. The next block can therefore
    // continue from the target without a jump. frames must be above zero, which mixBlock ensures.
    const int pairs = (frames + 1) / 2;
    float peakL = 0.0f, peakR = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        const float t = static_cast<float>(i / 2 + 1) / static_cast<float>(pairs);
        const float g = previousGain + (gain - previousGain) * t;
        const PanMatrix m{previousPan.ll + (target.ll - previousPan.ll) * t,
                          previousPan.rl + (target.rl - previousPan.rl) * t,
                          previousPan.lr + (target.lr - previousPan.lr) * t,
                          previousPan.rr + (target.rr - previousPan.rr) * t};
        const float x = work.left()[i];
        const float y = work.right()[i];
        const float outL = m.leftOf(x, y) * g;
        const float outR = m.rightOf(x, y) * g;
        l[i] += outL;
        r[i] += outR;
        // Peaks measure this group's own contribution, not the sum already gathered in the output
        // buffers.
        peakL = std::max(peakL, std::fabs(outL));
        peakR = std::max(peakR, std::fabs(outR));
    }
    previousPan = target;
    previousGain = gain;
    peakLeft = peakL;
    peakRight = peakR;
}

void EditGroupFull::mixBlock(float* l, float* r)
{
    const int frames = std::clamp(blockFrames, 0, kBlockFrames);
    // A group with nothing to run this block stays idle; its LFOs start again when it next runs.
    if (frames == 0 || (lfoOn[0] == 0 && lfoOn[1] == 0 && lfoOn[2] == 0 && framePos == 0 && insertRack.isEmpty()))
    {
        lfosStopped = true;
        peakLeft = peakRight = 0.0f;
        return;
    }
    // The idle return above leaves a pending reset set, so it is carried out when the group next
    // runs.
    if (resetPending != 0)
    {
        resetChain();
        resetPending = 0;
    }
    if (lfosStopped)
    {
        lfo1.restart(0, 0.0f, 0.0f);
        lfo2.restart(0, 0.0f, 0.0f);
        lfo3.restart(0, 0.0f, 0.0f);
        lfosStopped = false;
    }
    modalFilter.flushDenormals();
    // These are the group's own block buffers; the parameters l and r are the mix outputs, which
    // are only added to.
    const float* channels[2] = {left, right};
    work.copyFromChannels(channels, 2, frames);
    chainLevel = computeChainLevel(frames);
    modalFilter.setOutputGain(chainLevel);
    modalFilter.process(work.left(), work.right(), frames);
    runTone(work, frames);
    runRacks(frames);
    mixOut(l, r, frames);
}
