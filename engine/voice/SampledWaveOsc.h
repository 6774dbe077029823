#pragma once

#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "engine/voice/Osc.h"

#include <cstdint>

class ModTarget;
class MultisampleWithSegues;
class SampleFileSpigot;
class SampleWaveform;

/** What a sampled layer hands its oscillator when a note starts. */
struct SampledLayerStart
{
    static constexpr int kSubLayers = 4;

    float frequency = 440.0f;
    float sampleRate = 44100.0f;
    /** The zone key the samples were chosen for, and the note's velocity. */
    int32_t key = 60;
    int32_t velocity = 0;
    /** The holder that chose the samples; its release slot serves the release. */
    MultisampleWithSegues* holder = nullptr;
    /** The chosen samples (owned by the note). */
    const PlayInfoCrossfadePairsPerLayer* pairs = nullptr;
    /** Per sample layer: gain (negative: phase flipped), the sample to start, release level. */
    float subLayerGains[kSubLayers] = {1.0f, 1.0f, 1.0f, 1.0f};
    SampleWaveform* subLayerSamples[kSubLayers] = {};
    /** One stream that zone 0 plays instead of the sub-layer samples (a SoundFont zone), or null. */
    SampleFileSpigot* stream = nullptr;
    float releaseLevels[kSubLayers] = {0.75f, 0.75f, 0.75f, 0.75f};
    /** The release length factor (0..1) of the fade of the sustained sound under a release sample. */
    float releaseCrossfade = 0.5f;
    /** The release type: how the release sample's velocity and gain follow the time held. */
    int32_t releaseRule = 1;
    /** The layer's playback switches and steps. */
    int32_t reverse = 0;
    /** Pitch mode: 0 and 1 play every zone at its root pitch, 2 follows the note. */
    int32_t keyTrack = 2;
    /** With pitch mode 2, the release sample follows the note too. */
    int32_t keyTrackRelease = 1;
    int32_t startSlope = 0;
    int32_t granularDirection = 0;
    int32_t granularAccumulate = 0;
    float timbreShift = 0.5f;
    /** The player's gain comes from this target when set. */
    ModTarget* gainTarget = nullptr;
};

/**
    The oscillator of a sampled layer: plays up to four zones (the samples the layer's
    holder chose for the note), each through its own reader on the sample's shared
    stream, and after note-off the release soundsource's samples while the sustained
    sound fades out. Rendering allocates nothing, reads no file and never waits for a
    lock: a zone whose stream is busy at start is attached at a later render.
*/
class SampledWaveOsc : public Osc
{
public:
    /** Shared-sample oscillators, one per layer number. */
    static constexpr int kSharedOscillators = 4;
    static constexpr int kZones = SampledLayerStart::kSubLayers;

    explicit SampledWaveOsc(int voices = 10, float rate = 44100.0f);

    /** Starts on the zones of a note's layer. */
    void startZones(const SampledLayerStart& start);
    /**
        Starts on the process-wide shared sample at frequency and rate; level is the
        target of its level (or null). There is one shared sample, so index is unused.
    */
    void startFromSharedBuffer(float frequency, float rate, int index, ModTarget* level);

    /** Detaches every reader. */
    void stop() override;
    /** 1 once every zone has played to its end and no release sample sounds. */
    int32_t getPlayState() override { return allEnded; }
    /** 0 when a zone's sample has no loop (it ends by itself). */
    int32_t isReady() override;
    /** Retunes the zone readers (pitch mode 2) to the frequency. */
    void setFrequency(float f) override;
    float generate() override { return 0.0f; }
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int useFrequencyList,
                const float* frequencyList) override;

    /** 0 idle, 1 started on zones, 2 started on the shared sample. */
    int getStartKind() const { return startKind; }
    const SampledLayerStart& getZoneStart() const { return zoneStart; }
    ModTarget* getLevelTarget() const { return levelTarget; }
    int getVoiceCount() const { return voiceCount; }

    /** The release stage: 0 none, 1 release sample attached, 2 fading the sustained sound. */
    int getReleaseStage() const { return releaseStage; }
    /** Frames over which the sustained sound fades once the release sample starts. */
    int getReleaseFadeLength() const { return fadeLength; }
    /** The gain of the release sample, fixed when it starts. */
    float getReleaseGain() const { return releaseGain; }
    /** The velocity at which the release soundsource was asked for its samples. */
    int getReleaseVelocity() const { return releaseVelocityUsed; }
    /** The zone reader of zone z (0..3), for inspection. */
    const SampleFileSpigotClone& zoneReader(int z) const { return zoneReaders[z]; }

    /** The velocity a release of type releaseType asks for after seconds held. */
    static int releaseVelocityFor(int releaseType, int velocity, float seconds);
    /** The gain of a release sample of type releaseType after seconds held. */
    static float releaseGainFor(int releaseType, float seconds);
    /** Frames of the sustained sound's fade under a release sample for length factor q. */
    static int releaseFadeFrames(float q, float sampleRate);

    /** The shared-sample oscillator of layer number 0..3 (others are clamped). */
    static SampledWaveOsc& shared(int layer);

private:
    void attachZone(int z, SampleFileSpigot* stream, int reverse);
    void tuneZone(int z);
    void triggerReleaseSample();
    void fadeSustained(float* left, float* right, int frames);

    int32_t voiceCount;
    int32_t startKind = 0;
    SampledLayerStart zoneStart;
    ModTarget* levelTarget = nullptr;

    SampleFileSpigotClone zoneReaders[kZones];
    SampleFileSpigotClone releaseReaders[kZones];
    /** Zones whose stream refused the attach (busy); retried at every render. */
    SampleFileSpigot* pendingStreams[kZones] = {};
    float zoneGains[kZones] = {1.0f, 1.0f, 1.0f, 1.0f};
    PlayInfoCrossfadePairsPerLayer releasePairs;

    int32_t allEnded = 0;
    int32_t pitchMode = 2;
    int32_t releasePitchFlag = 1;
    float releaseLevelPosition = 0.75f;
    int32_t releaseType = 0;
    float releaseLengthFactor = 0.0f;
    int32_t releaseStage = 0;
    float sustainFadeGain = 1.0f;
    int32_t fadePosition = 0;
    int32_t fadeLength = 0;
    float releaseGain = 1.0f;
    int32_t framesSinceStart = 0;
    int32_t releaseVelocityUsed = 0;
};
