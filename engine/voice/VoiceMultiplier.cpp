/*
 * Builds a thick sound from chains of short, faded segments that move through 48 slots. render()
 * reads the parameters once per call, then takes each active slot frame by frame from triggered
 * through waiting to playing, and at the end to free, or to parked when the gate is modulated. At
 * its fade-out point a segment hands its phase, pitch and length state to a free slot, which
 * carries the chain on. The callback's oscillator renders the samples in chunks that are read back
 * frame by frame. initVoices() must have received a callback before render() produces any sound.
 */
#include "engine/voice/VoiceMultiplier.h"

#include "engine/modulation/ModMatrix.h"
#include "dsp/FastMath.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{

// The two entries past the curve hold 1, so an envelope at or slightly above 1 still finds full
// level; render() clamps higher indices to 1025.
constexpr int kWindowSize = 1026;

bool isModulated(const ModTarget* handle)
{
    return handle != nullptr && handle->matrix != nullptr;
}

} // namespace

// The curve is a quarter sine, so overlapping segments with envelopes e and 1 - e have squared
// gains that add up to 1. At e = 0.25 the entries are 256 (0.383) and 768 (0.924).
const float* VoiceMultiplier::fadeWindow()
{
    static float window[kWindowSize];
    static std::once_flag built;
    // The table is shared by all instances; threads that arrive together wait here until it is
    // filled.
    std::call_once(built,
                   []
                   {
                       for (int i = 0; i < 1024; ++i)
                           window[i] = float(std::sqrt(0.5 - 0.5 * std::cos(M_PI * i / 1024.0)));
                       window[1024] = 1.0f;
                       window[1025] = 1.0f;
                   });
    return window;
}

// An interval of 0.5 gives s = 7, and 1.0 gives 13, limited to 12. Zero or less gives 1, so a
// pitch step is at least one semitone.
float VoiceMultiplier::semitoneRatio(float x)
{
    int s = x > 0.0f ? int(12.0f * x + 1.0f) : 1;
    s = std::clamp(s, 1, 12);
    return semitoneRatioTable[s];
}

// A missing handle reads as 0, so optional parameters need no checks at the call sites.
float VoiceMultiplier::handleValue(const ModTarget* handle) const
{
    return handle != nullptr ? handle->getValue(voiceIndex) : 0.0f;
}

void VoiceMultiplier::bindParameters(const ModTarget* depth, const ModTarget* count,
                                     const ModTarget* stepChance, const ModTarget* walk,
                                     const ModTarget* glide, const ModTarget* fade, const ModTarget* interval,
                                     const ModTarget* phase, const ModTarget* spare, const ModTarget* gate,
                                     int phaseFollowFlag, int voiceIndexForReads)
{
    depthHandle = depth;
    countHandle = count;
    stepChanceHandle = stepChance;
    walkHandle = walk;
    glideHandle = glide;
    fadeHandle = fade;
    intervalHandle = interval;
    phaseHandle = phase;
    spareHandle = spare;
    gateHandle = gate;
    phaseFollow = phaseFollowFlag;
    // Set before the reads below, because handleValue() passes it on.
    voiceIndex = voiceIndexForReads;
    intervalValue = 1.0f;
    // The interval is sampled only here, so later changes to it do not reach the pitch steps,
    // unlike depth or fade, which render() reads on each call.
    if (depth != nullptr && count != nullptr)
    {
        enabled = handleValue(depth) >= 0.01f ? 1 : 0;
        if (interval != nullptr) intervalValue = handleValue(interval);
    }
    else
        enabled = 0;
}

void VoiceMultiplier::setPitchStepMode(int mode, int storedValueIn, int pitchAccumulateFlag)
{
    pitchStepMode = mode;
    storedValue = storedValueIn;
    pitchAccumulate = pitchAccumulateFlag;
    // The direction matters in mode 2 only and holds until the next call.
    randomDirection = randomBipolar() > 0.0f ? 1 : 0;
}

void VoiceMultiplier::initVoices(VoiceMultiplierDataSource_Callback* callback)
{
    if (callback == nullptr) return;
    firstGrain = 1;
    const float sampleRate = callback->getSampleRate(0);
    const float r = sampleRate / 44100.0f;
    previousPhase = 0.0f;
    gateWasOpen = 0;
    // The 24 even slots each begin a chain; the odd ones stay free because a chain needs a second
    // slot while its segments overlap.
    for (int i = 0; i < kVoices; ++i)
    {
        MultiplierVoice& v = voices[i];
        v.voiceNumber = i;
        v.callback = callback;
        v.state = i % 2 == 0 ? MultiplierVoice::triggered : MultiplierVoice::free;
        // The starts are staggered by about 50 samples per slot at 44.1 kHz, scaled to the sample
        // rate.
        v.delay = int((1.0f + 0.1f * randomBipolar()) * r * 50.0f * float(i));
        // At 44.1 kHz slot 0 gets about 40000 and each further slot about 1667 more, so slot 2 has
        // about 43333. startSegment() scales this down to the real segment length.
        v.baseLength = i == 1 ? voices[0].baseLength
                              : int(sampleRate * 80000.0f * 4.724112e-7f * float(i) +
                                    sampleRate * 80000.0f * 1.1337868e-5f);
        v.lengthDrift = i < 2 ? 0.0f : (i % 2 == 0 ? 0.05f : -0.05f);
        v.gain = 1.0f;
        v.level = 1.0f;
        v.levelTarget = 1.0f;
        v.levelStep = 0.0f;
        v.glideMode = 0;
        v.pitchSteps = 0;
        v.leftGain = 1.0f;
        v.rightGain = 1.0f;
        v.firstTrigger = 1;
        v.phaseWalk = 0.0f;
        v.phaseAccumulator = 0.0f;
        v.countdown = 0;
        v.samplesRendered = 0;
        v.position = 0;
        v.end = 0;
        v.envelope = 0.0f;
        v.predecessor = -1;
        v.readIndex = 0;
        v.renderedThisBlock = false;
        v.frequency = callback->getBaseFrequency(i);
    }
    initialised = 1;
}

// The source's state is copied, not moved, as the source still has to fade out. With no free slot
// nothing is started and the chain ends there.
void VoiceMultiplier::spawnSuccessor(MultiplierVoice& source, int sourceNumber, int extraValue)
{
    for (MultiplierVoice& s : voices)
    {
        if (s.state != MultiplierVoice::free) continue;
        s.phaseAccumulator = source.phaseAccumulator;
        s.baseLength = source.baseLength;
        s.lengthDrift = source.lengthDrift;
        s.gain = source.gain;
        s.pitchSteps = source.pitchSteps;
        s.level = source.level;
        s.levelStep = source.levelStep;
        s.levelTarget = source.levelTarget;
        s.glideMode = source.glideMode;
        s.delay = source.delay;
        s.phaseWalk = source.phaseWalk;
        if (s.callback != nullptr)
            s.callback->setVoicePhase(s.voiceNumber, source.callback->getVoicePhase(sourceNumber), 0,
                                      extraValue, 0);
        s.predecessor = sourceNumber;
        s.samplesRendered = 0;
        s.state = MultiplierVoice::triggered;
        return;
    }
}

void VoiceMultiplier::startSegment(MultiplierVoice& v, float depth, bool single, int voiceCount, float walk,
                                   float fade, float phase, float stepChance, int lo, int hi)
{
    VoiceMultiplierDataSource_Callback* cb = v.callback;
    const float sampleRate = cb->getSampleRate(v.voiceNumber);
    const float r = sampleRate / 44100.0f;

    v.state = MultiplierVoice::playing;
    v.position = 0;
    // A glide that the previous segment did not finish jumps to its target here.
    v.level = v.levelTarget;
    v.storedValue = float(storedValue);

    // Despite its name, gain is a frequency factor: a random walk kept within 1 ± spread. A walk
    // of 1 allows 0.9 to 1.1, 0.5 allows 0.975 to 1.025, and 0 pins it to 1.
    const float spread = 0.1f * walk * walk;
    v.gain = std::clamp(v.gain + randomBipolar() * walk * walk * walk * 0.1f, 1.0f - spread, 1.0f + spread);

    // With pitchAccumulate the factors compound on the slot's own last frequency; otherwise each
    // segment starts afresh from the base frequency.
    v.frequency = (pitchAccumulate != 0 ? v.frequency : cb->getBaseFrequency(0)) * v.gain * v.level;
    cb->setVoiceFrequency(v.voiceNumber, v.frequency);

    // With more than five voices the drift compounds through the chain, since successors inherit
    // the base length: a steady 0.05 turns 40000 into 42000, then 44100.
    v.lengthDrift = std::clamp(v.lengthDrift + randomBipolar() * (1.0f - depth) * 0.01f, -0.4f, 0.4f);
    if (voiceCount > 5) // kept within a sane range so that repeated drift never overflows
        v.baseLength = std::clamp(int((v.lengthDrift + 1.0f) * float(v.baseLength)), 1, 1 << 24);

    // This case lengthens the segments: the factor rises from 1 at depth 0.5 to 4 at depth 0. At
    // depth 0.5 the power term is 0.5, so a base length of 40000 gives 338 samples.
    const bool shortSegments = depth < 0.5f && !single;
    const float lengthFactor = shortSegments ? (0.5f - depth) * 6.0f + 1.0f : 1.0f;
    int length = int(2.0f * std::exp2(-6.468305587768555f * (depth - 0.3454f)) * float(v.baseLength) *
                         lengthFactor * 0.008443f +
                     0.5f);

    // The limit falls from 5 ms at depth 0 to about 0.5 ms at full depth. Turning the drift
    // positive lets later segments grow again.
    const float minimum = sampleRate * (0.005f - 0.0045f * depth);
    if (float(length) < minimum && v.lengthDrift < 0.0f)
    {
        length = int(minimum);
        v.lengthDrift = -v.lengthDrift;
    }
    else if (const int l0 = voices[0].end; l0 > 0)
    {
        // Slot 0's latest segment is the yardstick: beyond half or one and a half times its end,
        // the drift is reversed while this segment keeps its length.
        if ((float(length) < 0.5f * float(l0) && v.lengthDrift < 0.0f) ||
            (float(length) > 1.5f * float(l0) && v.lengthDrift > 0.0f))
            v.lengthDrift = -v.lengthDrift;
    }

    // The minimum of 6 keeps the envelope step finite and at most 1/6.
    const int fadeLength = std::max(int(float(length) * 0.5f * fade), 6);
    v.envelopeStep = 1.0f / float(fadeLength);
    // The very first segment starts at full level and fades out within its length. Later ones fade
    // out after it: with length 1000 and fade 0.5 the fade takes 250 samples, from 750 to 1000 in
    // the first and from 999 to 1249 in the others.
    if (firstGrain != 0)
    {
        firstGrain = 0;
        v.fadeInLength = 1;
        v.envelope = 1.0f;
        v.end = length;
        v.fadeOutStart = length - fadeLength;
    }
    else
    {
        v.fadeInLength = fadeLength;
        v.envelope = 0.0f;
        v.end = length - 1 + fadeLength;
        v.fadeOutStart = length - 1;
    }

    // Pitch step within the mode's range.
    const float u = randomUnipolar();
    // One draw decides both directions: its low end steps down, its high end up, and lo and hi
    // block steps out of range.
    bool changed = false;
    if (u < stepChance && v.pitchSteps > lo)
    {
        --v.pitchSteps;
        changed = true;
    }
    else if (u > 1.0f - stepChance && v.pitchSteps < hi)
    {
        ++v.pitchSteps;
        changed = true;
    }
    float levelFactor = 1.0f;
    if (changed)
    {
        const float ratio = semitoneRatio(intervalValue);
        float target = 1.0f;
        for (int s = 0; s < std::abs(v.pitchSteps); ++s)
            target *= ratio;
        // One step down is the inverse of one step up: with a seven-semitone ratio of 1.498 the
        // target is 0.667.
        if (v.pitchSteps < 0) target = 1.0f / target;
        v.levelTarget = target;
        const float w = (randomUnipolar() + 1.0f) * 0.5f;
        const float glideTime =
            std::max(handleValue(glideHandle) * r * (250000.0f * w * w * w + 441.0f), 5.0f);
        v.levelStep = (target - v.level) / glideTime;
        v.glideMode = v.levelStep > 0.0f ? 2 : 1;
        levelFactor = v.pitchSteps != 0 ? 0.7f : 1.0f;
    }
    if (shortSegments) levelFactor *= 0.5f * randomUnipolar() + 0.5f;

    // A centred p of 0.5 gives 0.75 on both sides; 0 is fully right and 1 fully left.
    const float p = std::clamp((0.5f - randomUnipolar()) * (1.0f - spread) + 0.5f, 0.0f, 1.0f);
    v.leftGain = (1.0f - (1.0f - p) * (1.0f - p)) * levelFactor;
    v.rightGain = (1.0f - p * p) * levelFactor;

    if (v.firstTrigger != 0)
    {
        // The muted segment still runs its course, so its chain carries on.
        if (phaseFollow == 0 && phase > 0.5f)
        {
            v.leftGain = 0.0f;
            v.rightGain = 0.0f;
        }
        v.firstTrigger = 0;
    }
}

void VoiceMultiplier::renderChunk(MultiplierVoice& v, int frames, bool single, const float* frequencyList,
                                  int frame, int extraValue)
{
    frames = std::max(frames, 0);
    float scaled[XjAudioBuffer::kMaxFrames];
    const bool withList = single && frequencyList != nullptr;
    // The list is scaled with the level and gain of this moment, which stay fixed for the whole
    // chunk.
    if (withList)
        for (int k = 0; k < frames; ++k)
            scaled[k] = frequencyList[frame + k] * v.level * v.gain;
    v.samplesRendered += frames;
    v.callback->renderVoice(v.voiceNumber, v.block, frames, withList ? 1 : 0, withList ? scaled : nullptr, 0,
                            extraValue);
    v.readIndex = 0;
    v.renderedThisBlock = true;
}

void VoiceMultiplier::render(float* left, float* right, int frames, int, const float* frequencyList, float,
                             int extraValue, int add)
{
    const int n = std::clamp(frames, 0, XjAudioBuffer::kMaxFrames);
    if (initialised == 0)
    {
        if (add == 0)
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = 0.0f;
        return;
    }
    const float* window = fadeWindow();

    int lo = -1, hi = 1;
    switch (pitchStepMode)
    {
    case 0:
        lo = 0;
        hi = 1;
        break;
    case 1:
        lo = -1;
        hi = 0;
        break;
    case 2:
        lo = randomDirection != 0 ? 0 : -1;
        hi = randomDirection != 0 ? 1 : 0;
        break;
    default:
        break;
    }

    const bool haveDepth = depthHandle != nullptr && countHandle != nullptr;
    // The scaling makes a handle value of 0.4583 reach depth 0.5, and values from about 0.917 up
    // stay at 0.9995.
    const float depth = haveDepth ? std::min(1.091f * handleValue(depthHandle), 0.9995f) : 0.0f;
    const bool gateOpen = gateHandle == nullptr || handleValue(gateHandle) > 0.05f;
    const float walk = handleValue(walkHandle);
    const float stepChance = 0.1f * handleValue(stepChanceHandle);
    const float fade = handleValue(fadeHandle);
    const float phase = handleValue(phaseHandle);
    const float phaseStep = n > 0 ? (phase - previousPhase) / float(n) : 0.0f;
    previousPhase = phase;
    const float countValue = countHandle != nullptr ? countHandle->getValue(-1) : 0.0f;
    // 0 gives 1 voice, 0.5 gives 12 and 1 gives 24.
    const int voiceCount = int(23.5f * countValue + 1.0f);

    if (gateWasOpen != 0 && !gateOpen)
    {
        for (MultiplierVoice& v : voices)
            if (v.state == MultiplierVoice::playing && v.position < v.fadeOutStart)
                v.position = v.fadeOutStart - 1;
    }
    else if (gateWasOpen == 0 && gateOpen)
    {
        for (int i = 0; i < kVoices; ++i)
            if (voices[i].state == MultiplierVoice::parked)
            {
                // The parked slot is freed only after the copy, so the successor cannot land in
                // the slot it is copied from.
                spawnSuccessor(voices[i], i, extraValue);
                voices[i].state = MultiplierVoice::free;
            }
    }
    gateWasOpen = gateOpen ? 1 : 0;

    const bool single = isModulated(depthHandle) && depthHandle->base > 0.499f &&
                        depthHandle->base < 0.501f && voiceCount == 1;

    // Surplus chains are dropped only until the first segment starts. Later changes of the count
    // alter the output scale, not the number of chains.
    if (firstGrain != 0)
    {
        int kept = 0;
        for (MultiplierVoice& v : voices)
        {
            if (v.state == MultiplierVoice::free) continue;
            if (kept < voiceCount)
                ++kept;
            else
                v.state = MultiplierVoice::free;
        }
    }

    for (MultiplierVoice& v : voices)
        v.renderedThisBlock = false;

    const float outputScale = std::sqrt(1.0f / float(voiceCount));
    const bool gateModulated = isModulated(gateHandle);
    for (int i = 0; i < n; ++i)
    {
        float sumL = 0.0f, sumR = 0.0f;
        for (int number = 0; number < kVoices; ++number)
        {
            MultiplierVoice& v = voices[number];
            if (v.state == MultiplierVoice::free || v.state == MultiplierVoice::parked) continue;
            VoiceMultiplierDataSource_Callback* cb = v.callback;

            if (v.state == MultiplierVoice::triggered)
            {
                if (randomUnipolar() > 0.8f) v.phaseWalk += randomBipolar();
                // A depth of 0.25 halves a delay of 100 to 50 frames, and at 0.5 it is gone.
                if (depth <= 0.5f && !single)
                    v.delay = int((1.0f - 2.0f * depth) * float(int(float(v.delay) + v.phaseWalk)));
                else
                    v.delay = 0;
                v.countdown = v.delay;
                // The initial stagger is already in countdown; clearing it here keeps successors
                // from repeating it.
                if (v.firstTrigger != 0) v.delay = 0;
                const float q = std::clamp(cb->getVoicePhase(number), 0.0f, 1.0f);
                // Undoes the wrap so that advance is not negative. With q = 0.1 and a stored 0.9,
                // advance is 0.2; a phase parameter of 0 plays on from 0.1, while 0.5 returns to
                // 0.9.
                if (q < v.phaseAccumulator) v.phaseAccumulator -= 1.0f;
                const float advance = v.firstTrigger != 0 ? 0.0f : q - v.phaseAccumulator;
                float newPhase = q - 2.0f * phase * advance;
                newPhase -= std::floor(newPhase);
                v.phaseAccumulator = newPhase;
                const float handed = phaseFollow != 0 ? phase + float(i) * phaseStep : newPhase;
                cb->setVoicePhase(number, handed, 0, extraValue, 0);
                v.state = MultiplierVoice::waiting;
                // The slot may have been used earlier in this block, so its old samples must not
                // be read on.
                v.renderedThisBlock = false;
            }

            if (v.state == MultiplierVoice::waiting)
            {
                // A countdown of 0 or less starts the segment in this same frame.
                if (--v.countdown >= 0) continue;
                startSegment(v, depth, single, voiceCount, walk, fade, phase, stepChance, lo, hi);
            }

            // Playing.
            if (single && frequencyList != nullptr)
            {
                v.frequency = frequencyList[i] * v.gain * v.level;
                cb->setVoiceFrequency(number, v.frequency);
            }
            if (v.glideMode != 0)
            {
                v.level += v.levelStep;
                if ((v.glideMode == 1 && v.level < v.levelTarget) ||
                    (v.glideMode == 2 && v.level > v.levelTarget))
                {
                    v.level = v.levelTarget;
                    v.glideMode = 0;
                }
                v.frequency = cb->getBaseFrequency(0) * v.gain * v.level;
                cb->setVoiceFrequency(number, v.frequency);
            }
            if (!v.renderedThisBlock)
            {
                // The chunk stops at the fade-out point, so the oscillator has not run past it
                // when the successor takes over the phase.
                const int untilEvent =
                    v.position <= v.fadeOutStart ? v.fadeOutStart - v.position : v.end - v.position;
                renderChunk(v, std::min(n - i, untilEvent), single, frequencyList, i, extraValue);
            }
            if (v.position == v.fadeOutStart)
            {
                // Spawning comes before the tail is rendered, for the phase handover. A successor
                // in a higher slot is reached in this frame, one in a lower slot in the next. With
                // a modulated gate, the next opening spawns it instead.
                if (!gateModulated) spawnSuccessor(v, number, extraValue);
                renderChunk(v, std::min(v.end - v.position, n - i), single, frequencyList, i, extraValue);
            }

            const int read = std::min(int(v.readIndex), XjAudioBuffer::kMaxFrames - 1);
            const float l = v.block.left()[read];
            const float r = v.block.right()[read];
            ++v.readIndex;

            // Falling before the read and rising after it keeps an undelayed successor with the
            // same fade length complementary: it starts at 0 while this segment is still at 1.
            if (v.position > v.fadeOutStart && v.envelope > 0.0f) v.envelope -= v.envelopeStep;
            const int w = std::clamp(int(1024.0f * v.envelope), 0, kWindowSize - 1);
            sumL += window[w] * v.leftGain * l;
            sumR += window[w] * v.rightGain * r;
            if (v.position < v.fadeInLength && v.envelope < 1.0f) v.envelope += v.envelopeStep;

            if (++v.position >= v.end)
            {
                // A parked slot keeps its state so that the next gate opening can continue the
                // chain.
                v.state = gateModulated ? MultiplierVoice::parked : MultiplierVoice::free;
                v.firstTrigger = 0;
                v.countdown = 0;
            }
        }
        const float outL = sumL * outputScale;
        const float outR = sumR * outputScale;
        if (add != 0)
        {
            left[i] += outL;
            right[i] += outR;
        }
        else
        {
            left[i] = outL;
            right[i] = outR;
        }
    }
}
