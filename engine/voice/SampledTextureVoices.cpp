/*
 * Granular playback of two to eight copies of one sample. A voice goes round three states:
 * triggered picks where its reader goes on and sets a countdown, waiting counts down, and playing
 * runs one segment and then sets triggered again. layout has to run before a note's first render,
 * because it gives the voices their first delays and lengths. In render a reader fills its part of
 * the block in one call, and envelope and pan are then applied frame by frame.
 */
#include "engine/voice/SampledTextureVoices.h"

#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/voice/NoteMultiVoiceSetup.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/VoiceMultiplier.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// The texture generator's state: process-wide and unsynchronised by design (relaxed
// loads and stores only keep concurrent draws defined; their order does not matter).
std::atomic<uint32_t> textureState{123456u};

float textureUnipolar()
{
    return (SampledTextureVoices::textureBipolar() + 1.0f) * 0.5f;
}

float handleValue(const ModTarget* handle)
{
    return handle != nullptr ? handle->getValue(-1) : 0.0f;
}

/** Frames of the sample per output frame at hz (1 for a stream without root key). */
double incrementAt(const SampleFileSpigotClone& reader, float hz)
{
    const SampleFileSpigot* stream = reader.getSpigot();
    if (stream == nullptr || stream->rootNote < 0) return 1.0;
    return double(std::clamp(hz, 10.0f, 20000.0f)) * double(reader.incrementPerHz);
}

/** Each voice's reader plays 0.2 % further from the note per unit, odd units sharp, even ones flat. */
float unitFactor(int i)
{
    // Voice 0 stays at 1, voice 1 plays at 1.002, voice 2 at 0.996.
    return 1.0f + 0.002f * float(i) * (i % 2 == 1 ? 1.0f : -1.0f);
}
} // namespace

void SampledTextureVoices::seed(uint32_t value)
{
    textureState.store(value, std::memory_order_relaxed);
}

float SampledTextureVoices::textureBipolar()
{
    // Unsigned overflow wraps, which gives the modulo 2^32 of this linear congruential generator.
    const uint32_t x = textureState.load(std::memory_order_relaxed) * 196314165u + 907633515u;
    textureState.store(x, std::memory_order_relaxed);
    // The low 23 bits as the mantissa of a float in [2, 4), moved to [-1, 1).
    const uint32_t bits = (x & 0x007fffffu) | 0x40000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 3.0f;
}

int SampledTextureVoices::voiceCountFor(float count)
{
    // Truncation makes 8 voices need a full count of 1: 0 gives 2, 0.5 gives 5, 0.99 still gives
    // 7. The clamp keeps the result within kVoices.
    return int(6.0f * std::clamp(count, 0.0f, 1.0f) + 2.0f);
}

float SampledTextureVoices::outputGainFor(float count)
{
    return 0.625f - 0.128f * std::clamp(count, 0.0f, 1.0f);
}

void SampledTextureVoices::layout(float s)
{
    for (int i = 0; i < kVoices; ++i)
    {
        TextureVoice& v = voices[i];
        v = TextureVoice();
        v.state = TextureVoice::triggered;
        // Delays grow with the voice index, about 50 frames per voice at 44100 Hz before the
        // random stretch, so voice 0 starts without one. Base lengths run from about 40000 frames
        // for voice 0 to 110000 for voice 7.
        v.delay = int((1.0f + 0.1f * randomBipolar()) * (s * 0.0011337869f) * float(i));
        v.baseLength = int(s * 0.22675736f * float(i) + s * 0.90702945f);
        v.drift = i % 2 == 0 ? 0.2f : -0.2f;
    }
    firstSegment = 1;
}

void SampledTextureVoices::trigger(TextureVoice& v, SampleFileSpigotClone& reader, float amount, float phase,
                                   bool phaseBound, int phaseFollow)
{
    // The walk is added at each trigger, so a voice's delay wanders from segment to segment.
    // Because of the truncation to int, a walk of less than one frame leaves a zero delay at zero.
    // A negative delay ends the wait on its first frame.
    if (randomUnipolar() > 0.8f) v.delayWalk += randomBipolar();
    v.delay = int(float(v.delay) + v.delayWalk);
    v.countdown = v.delay;
    if (v.firstTrigger != 0)
    {
        // The first countdown keeps the layout's delay; later segments follow at once.
        v.delay = 0;
        v.restartPosition = reader.playFraction();
        v.firstTrigger = 0;
    }
    // With the phase at its middle, unbound and not followed, the restart value is random.
    // Negative draws become 0, so about half of the segments restart at 0.
    if (phase > 0.499f && phase < 0.501f && !phaseBound && phaseFollow == 0)
        reader.restart(std::max(textureBipolar() * amount, 0.0f), 2, 0);
    else if (phase > -0.001f && phase < 0.001f && phaseFollow == 0)
    {
        // Reads on from where the last segment stopped.
    }
    else
    {
        const float p = reader.playFraction();
        // Moves from the current position p toward the remembered one: phase 0.5 lands on it, 0.25
        // goes half way. With p = 0.6 and 0.2 remembered, 0.25 gives 0.4. The result is stored and
        // is the remembered position of the next trigger.
        v.restartPosition = p + 2.0f * phase * (v.restartPosition - p);
        if (phaseFollow != 0)
            reader.restart(phase, 0, 0);
        else
            reader.restart(v.restartPosition, 0, 1);
    }
    v.state = TextureVoice::waiting;
}

void SampledTextureVoices::startSegment(TextureVoice& v, SampleFileSpigotClone& reader,
                                        const TextureVoiceSource& source, float A, float W, float P, float G,
                                        float F, float spread, int lo, int hi, float factor)
{
    const float s = source.sampleRate;
    v.state = TextureVoice::playing;
    v.position = 0;
    // A glide left unfinished by the last segment ends here, so that a new one below starts from a
    // settled pitch.
    v.pitch = v.pitchTarget;

    const float W2 = W * W;
    // A random walk whose step and bounds shrink with W: at 0.5 a step is at most 0.0125 and the
    // factor stays within 0.975..1.025; at 0 it is exactly 1.
    v.detune = std::clamp(v.detune + textureBipolar() * W * W2 * 0.1f, 1.0f - 0.1f * W2, 1.0f + 0.1f * W2);
    reader.increment = incrementAt(reader, source.frequency * v.detune * v.pitch * factor);

    v.drift = std::clamp(v.drift + textureBipolar() * (1.0f - A) * 0.1f, -0.4f, 0.4f);
    v.baseLength = int((v.drift + 1.0f) * float(v.baseLength));
    // Lower bound of the base length, 20000 frames at 44100 Hz with A = 0. A shorter length is
    // mirrored at the bound, 15000 becoming 25000, and the drift turns round. At the upper bound,
    // 800000 frames for the same values, just the drift turns, so the length shrinks from the next
    // segment on.
    const float m1 = (2.0f - A) * s * 0.22675736f;
    if (float(v.baseLength) < m1)
    {
        v.baseLength = int(2.0f * m1 - float(v.baseLength));
        v.drift = -v.drift;
    }
    else if (float(v.baseLength) > s * 18.140589f * (1.0f - A))
        v.drift = -v.drift;

    // A large amount gives short grains, but with a floor: at A = 0.99, 44100 Hz and a base of
    // 40000 the first term is about 800 frames, so the floor of about 1442 is used.
    v.length = std::max(int((1.0f - A * A + 0.0001f) * float(v.baseLength)), int((0.3f - 0.27f * A) * s));
    // The constant 5 keeps the division for envelopeStep away from zero. At F = 1 the fade is
    // about half the segment, so fade-in and fade-out meet in the middle.
    const int fade = int(textureUnipolar() * float(v.length) * 0.01f + float(v.length) * 0.49f * F + 5.0f);
    if (firstSegment != 0)
    {
        firstSegment = 0;
        v.envelope = 1.0f;
        v.fadeInLength = 1;
    }
    else
    {
        v.envelope = 0.0f;
        v.fadeInLength = fade;
    }
    v.fadeOutStart = v.length - fade;
    v.envelopeStep = 1.0f / float(fade);

    float k = 1.0f;
    const float u = textureUnipolar();
    // One draw decides both directions from its opposite ends: with P = 0.1, below 0.1 steps down
    // and above 0.9 steps up, unless the voice already stands at lo or hi.
    const bool down = u < P && v.octaveSteps > lo;
    const bool up = !down && u > 1.0f - P && v.octaveSteps < hi;
    if (down || up)
    {
        const float u2 = textureUnipolar();
        v.octaveSteps += down ? -1 : 1;
        // Glide time in frames, at least 5 because pitchStep divides by it. At 44100 Hz and G = 1
        // a fall takes 10000 to 260000 frames, a rise 10000 to 60000.
        const float T = std::max(5.0f, ((down ? 5.6689343f : 1.1337868f) * u2 + 0.22675736f) * s * G);
        const float r = VoiceMultiplier::semitoneRatio(source.intervalValue);
        // A step back to 0 returns to the plain factor 1; a step away from 0 multiplies by the
        // interval ratio or its inverse.
        const bool onSide = down ? v.octaveSteps < 0 : v.octaveSteps > 0;
        float target = 1.0f;
        if (onSide)
            for (int n = 0; n < std::abs(v.octaveSteps); ++n)
                target *= down ? 1.0f / r : r;
        v.pitchTarget = target;
        v.pitchStep = (target - v.pitch) / T;
        v.glideMode = v.pitchStep > 0.0f ? 2 : 1;
        if (v.octaveSteps != 0) k = 0.7f;
    }

    // x = 0.5 is the centre, with 0.75 on both sides; x = 1 is fully left and 0 fully right. A
    // spread of 0 keeps the voice centred.
    const float x = std::clamp((0.5f - randomUnipolar()) * spread + 0.5f, 0.0f, 1.0f);
    v.leftGain = (1.0f - (1.0f - x) * (1.0f - x)) * k;
    v.rightGain = (1.0f - x * x) * k;
}

void SampledTextureVoices::render(const TextureVoiceSource& source, float* left, float* right, int frames,
                                  int hasFrequencyList, const float* frequencyList, float spread, int add)
{
    // The local blocks and the frequency list hold 128 frames.
    frames = std::clamp(frames, 0, 128);
    int lo = 0, hi = 1;
    switch (source.stepMode)
    {
    case 0:
        break;
    case 1:
        lo = -1, hi = 0;
        break;
    case 2:
        if (source.randomDirection == 0) lo = -1, hi = 0;
        break;
    default:
        lo = -1, hi = 1;
        break;
    }
    static const NoteVoiceMultiplierSetup kNone;
    const NoteVoiceMultiplierSetup& h = source.handles != nullptr ? *source.handles : kNone;
    float A = 0.0f, n = 0.0f;
    if (h.depth != nullptr && h.count != nullptr)
    {
        // The cap keeps 1 - A above zero, so drift and the upper length bound in startSegment do
        // not vanish.
        A = std::min(handleValue(h.depth), 0.99f);
        n = handleValue(h.count);
    }
    const float W = handleValue(h.walk);
    const float P = 0.1f * handleValue(h.stepChance);
    const float G = handleValue(h.glide);
    const float F = handleValue(h.fade);
    const float Q = handleValue(h.phase);
    const bool phaseBound = h.phase != nullptr && h.phase->matrix != nullptr;
    const int N = voiceCountFor(n);
    const float outGain = outputGainFor(n);
    const bool withList = hasFrequencyList != 0 && frequencyList != nullptr;

    float blocks[kVoices][2][128];
    bool rendered[kVoices] = {};
    int readIndex[kVoices] = {};
    float list[128];

    for (int s = 0; s < frames; ++s)
    {
        float L = 0.0f, R = 0.0f;
        for (int i = 0; i < N; ++i)
        {
            SampleFileSpigotClone* reader = source.readers[i];
            if (reader == nullptr || reader->getSpigot() == nullptr) continue;
            TextureVoice& v = voices[i];
            const float factor = unitFactor(i);
            if (withList)
                reader->increment = incrementAt(*reader, frequencyList[s] * v.detune * v.pitch * factor);
            if (v.state == TextureVoice::triggered) trigger(v, *reader, A, Q, phaseBound, h.phaseFollow);
            if (v.state == TextureVoice::waiting)
            {
                // A countdown of 2 gives two silent frames. The frame that starts the segment is
                // silent too, and sound begins with the one after it.
                if (--v.countdown >= 0) continue;
                startSegment(v, *reader, source, A, W, P, G, F, spread, lo, hi, factor);
                continue;
            }
            // The glide advances every frame, but the reader takes up the new pitch at its next
            // render call, so the heard glide moves in block steps.
            if (v.glideMode != 0)
            {
                v.pitch += v.pitchStep;
                if ((v.glideMode == 1 && v.pitch < v.pitchTarget) ||
                    (v.glideMode == 2 && v.pitch > v.pitchTarget))
                {
                    v.pitch = v.pitchTarget;
                    v.glideMode = 0;
                }
                reader->increment = incrementAt(*reader, source.frequency * v.detune * v.pitch * factor);
            }
            if (!rendered[i])
            {
                // Rendering starts at the frame where the voice is first heard in this block, and
                // readIndex counts from there: a voice first playing at frame 30 of 128 renders 98
                // frames.
                const int count = std::min(v.length, frames - s);
                if (withList)
                    for (int k = 0; k < count; ++k)
                        list[k] = frequencyList[s + k] * v.pitch * v.detune * factor;
                reader->render(blocks[i][0], blocks[i][1], count, withList ? 1 : 0, list, 0, source.zoneGain,
                               source.zoneGain);
                readIndex[i] = 0;
                rendered[i] = true;
            }
            // The fade-out step is taken before the envelope is used, the fade-in step after it.
            // Squaring the envelope makes 0.5 a gain of 0.25.
            float e = v.envelope;
            if (v.position > v.fadeOutStart) e = std::max(e - v.envelopeStep, 0.0f);
            const int r = std::min(readIndex[i], 127);
            L += e * e * v.leftGain * blocks[i][0][r];
            R += e * e * v.rightGain * blocks[i][1][r];
            readIndex[i] += 1;
            if (v.position < v.fadeInLength) e = std::min(e + v.envelopeStep, 1.0f);
            v.envelope = e;
            if (v.position++ > v.length) v.state = TextureVoice::triggered;
        }
        // A mono caller passes one buffer for both channels. The pointer test keeps the right
        // signal from overwriting the left one, or from being added to it.
        if (add != 0)
        {
            left[s] += L * outGain;
            if (right != left) right[s] += R * outGain;
        }
        else
        {
            left[s] = L * outGain;
            if (right != left) right[s] = R * outGain;
        }
    }
}
