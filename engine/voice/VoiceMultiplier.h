#pragma once

#include "dsp/XjAudioBuffer.h"

#include <cstdint>

class ModTarget;
class VoiceMultiplierDataSource_Callback;

/** One of the multiplier's 48 voice slots: a chain of enveloped segments ("grains"). */
struct MultiplierVoice
{
    enum State : int32_t
    {
        playing = 0,
        waiting = 1,
        triggered = 2,
        free = 3,
        parked = 4
    };

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float storedValue = 0.0f;
    /** Samples since the segment started. */
    int32_t position = 0;
    /** -0.4..0.4. */
    float lengthDrift = 0.0f;
    int32_t end = 0;
    int32_t baseLength = 0;
    int32_t state = free;
    int32_t fadeInLength = 0;
    int32_t fadeOutStart = 0;
    /** 0..1. */
    float envelope = 0.0f;
    float envelopeStep = 0.0f;
    float phaseWalk = 0.0f;
    int32_t firstTrigger = 0;
    int32_t delay = 0;
    int32_t countdown = 0;
    /** Around 1. */
    float gain = 1.0f;
    float frequency = 0.0f;
    /** -1..1. */
    int32_t pitchSteps = 0;
    /** Frequency factor of the pitch step, gliding to its target. */
    float level = 1.0f;
    float levelStep = 0.0f;
    float levelTarget = 1.0f;
    /** 0 none, 1 falling, 2 rising. */
    int32_t glideMode = 0;
    float phaseAccumulator = 0.0f;
    int32_t voiceNumber = 0;
    int32_t predecessor = -1;
    VoiceMultiplierDataSource_Callback* callback = nullptr;
    int32_t samplesRendered = 0;

    /** The voice's own rendering of the current chunk, read frame by frame. */
    XjAudioBuffer block;
    int32_t readIndex = 0;
    bool renderedThisBlock = false;
};

/** Up to 24 overlapping, enveloped voice segments drawn from 48 voice slots, each with its
    own delay, length, pitch step, gain walk and pan, chained so that every segment starts
    its successor when it begins to fade out. The oscillator renders the voices through
    its callback. */
class VoiceMultiplier
{
public:
    static constexpr int kVoices = 48;

    VoiceMultiplier() = default;
    VoiceMultiplier(const VoiceMultiplier&) = delete;
    VoiceMultiplier& operator=(const VoiceMultiplier&) = delete;

    /** Stores the parameter handles; enabled when depth and count handles exist and the
        depth is at least 0.01. */
    void bindParameters(const ModTarget* depth, const ModTarget* count, const ModTarget* stepChance,
                        const ModTarget* walk, const ModTarget* glide, const ModTarget* fade,
                        const ModTarget* interval, const ModTarget* phase, const ModTarget* spare,
                        const ModTarget* gate, int phaseFollowFlag, int voiceIndexForReads);
    /** Stores the pitch-step mode (0 up, 1 down, 2 one random direction, else both) and
        draws the random direction. */
    void setPitchStepMode(int mode, int storedValueIn, int pitchAccumulateFlag);
    /** Lays out the 48 voices: even voices triggered, odd voices free. */
    void initVoices(VoiceMultiplierDataSource_Callback* callback);
    /** Writes (or with add, adds) frames (<= 128) of the summed segments, scaled by
        1/sqrt(voice count), to both outputs. */
    void render(float* left, float* right, int frames, int hasFrequencyList, const float* frequencyList,
                float gain, int extraValue, int add);
    /** Starts the first free voice as the successor of voice sourceNumber. */
    void spawnSuccessor(MultiplierVoice& sourceVoice, int sourceNumber, int extraValue);

    /** Up ratio of an interval value: 2^(s/12) with s = int(12 x + 1) limited to 1..12. */
    static float semitoneRatio(float intervalValueIn);
    /** The shared fade window: sin(pi i / 2048) for i < 1024, then two entries of 1. */
    static const float* fadeWindow();

    int32_t initialised = 0;
    int32_t firstGrain = 1;
    MultiplierVoice voices[kVoices];
    int32_t enabled = 0;
    int32_t phaseFollow = 0;
    const ModTarget* depthHandle = nullptr;
    const ModTarget* countHandle = nullptr;
    const ModTarget* stepChanceHandle = nullptr;
    const ModTarget* walkHandle = nullptr;
    const ModTarget* glideHandle = nullptr;
    const ModTarget* fadeHandle = nullptr;
    const ModTarget* intervalHandle = nullptr;
    const ModTarget* phaseHandle = nullptr;
    const ModTarget* spareHandle = nullptr;
    const ModTarget* gateHandle = nullptr;
    float intervalValue = 1.0f;
    int32_t randomDirection = 0;
    int32_t pitchStepMode = 0;
    int32_t storedValue = 0;
    int32_t voiceIndex = 0;
    float previousPhase = 0.0f;
    int32_t gateWasOpen = 0;
    int32_t pitchAccumulate = 0;

private:
    float handleValue(const ModTarget* handle) const;
    void startSegment(MultiplierVoice& v, float depth, bool single, int voiceCount, float walk, float fade,
                      float phase, float stepChance, int lo, int hi);
    void renderChunk(MultiplierVoice& v, int frames, bool single, const float* frequencyList, int frame,
                     int extraValue);
};
