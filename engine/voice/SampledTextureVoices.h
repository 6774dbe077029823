#pragma once

#include <cstdint>

struct NoteVoiceMultiplierSetup;
class SampleFileSpigotClone;

/** One texture voice: a copy of a zone's sample, restarted in enveloped segments. */
struct TextureVoice
{
    enum State : int32_t
    {
        playing = 0,
        waiting = 1,
        triggered = 2
    };

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    /** Samples since the segment started. */
    int32_t position = 0;
    /** -0.4..0.4: how the base length changes from segment to segment. */
    float drift = 0.0f;
    int32_t length = 0;
    int32_t baseLength = 0;
    int32_t state = triggered;
    int32_t fadeInLength = 0;
    int32_t fadeOutStart = 0;
    float envelope = 0.0f;
    float envelopeStep = 0.0f;
    float delayWalk = 0.0f;
    int32_t firstTrigger = 1;
    int32_t delay = 0;
    int32_t countdown = 0;
    /** Frequency factor around 1. */
    float detune = 1.0f;
    int32_t octaveSteps = 0;
    /** Frequency factor of the octave step, gliding toward its target. */
    float pitch = 1.0f;
    float pitchStep = 0.0f;
    float pitchTarget = 1.0f;
    /** 0 none, 1 falling, 2 rising. */
    int32_t glideMode = 0;
    /** 0..1 of the sample, remembered at the first trigger. */
    float restartPosition = 0.0f;
};

/** What the texture voices read of their oscillator for one render call. */
struct TextureVoiceSource
{
    /** The reader of each voice on the zone played; a voice without a stream is skipped. */
    SampleFileSpigotClone* readers[8] = {};
    float zoneGain = 1.0f;
    /** The oscillator's frequency (Hz). */
    float frequency = 440.0f;
    float sampleRate = 44100.0f;
    /** The handles: depth, count, step chance, walk, glide, fade, phase and the phase-follow flag. */
    const NoteVoiceMultiplierSetup* handles = nullptr;
    /** 0 up only, 1 down only, 2 one random direction (randomDirection), 3 both. */
    int32_t stepMode = 2;
    int32_t randomDirection = 0;
    /** Selects the interval of an octave step (see VoiceMultiplier::semitoneRatio). */
    float intervalValue = 1.0f;
};

/**
    Two to eight copies of one zone's sample, each restarted again and again in segments of
    drifting length, with its own delay, detune, pitch steps that glide, fades and stereo
    position. A texture generator of its own draws most of the random values, so the
    texture of a note does not depend on the other users of the shared generator.
*/
class SampledTextureVoices
{
public:
    static constexpr int kVoices = 8;

    /** Lays the voices out for a note start at the sample rate. */
    void layout(float sampleRate);
    /** Writes (or with add, adds) frames (<= 128) of the texture; spread widens the pans. */
    void render(const TextureVoiceSource& source, float* left, float* right, int frames, int hasFrequencyList,
                const float* frequencyList, float spread, int add);

    /** Voices sounding for a count value 0..1 (2..8), and the output gain that goes with it. */
    static int voiceCountFor(float count);
    static float outputGainFor(float count);

    /** The texture generator: reseeds it (the program starts at 123456), and draws a value in [-1, 1). */
    static void seed(uint32_t value);
    static float textureBipolar();

    TextureVoice voices[kVoices];
    /** Set at layout: the first segment to start has no fade-in. */
    int32_t firstSegment = 1;

private:
    void trigger(TextureVoice& v, SampleFileSpigotClone& reader, float amount, float phase, bool phaseBound,
                 int phaseFollow);
    void startSegment(TextureVoice& v, SampleFileSpigotClone& reader, const TextureVoiceSource& source,
                      float amount, float walk, float chance, float glide, float fade, float spread, int lo,
                      int hi, float unitFactor);
};
