#pragma once

#include "engine/voice/Osc.h"

#include <cstdint>

class ModTarget;
class MultisampleWithSegues;
class PlayInfoCrossfadePairsPerLayer;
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
    float releaseLevels[kSubLayers] = {0.75f, 0.75f, 0.75f, 0.75f};
    float releaseCrossfade = 0.5f;
    int32_t releaseRule = 1;
    /** The layer's playback switches and steps. */
    int32_t reverse = 0;
    int32_t keyTrack = 2;
    int32_t keyTrackRelease = 1;
    int32_t startSlope = 0;
    int32_t granularDirection = 0;
    int32_t granularAccumulate = 0;
    float timbreShift = 0.5f;
    /** The player's gain comes from this target when set. */
    ModTarget* gainTarget = nullptr;
};

/**
    The oscillator of a sampled layer. A note start hands it the samples the layer's
    holder chose; the shared-sample form plays the one process-wide in-memory sample.
    Until the sample player is in place it keeps what it was started with and renders
    silence.
*/
class SampledWaveOsc : public Osc
{
public:
    /** Shared-sample oscillators, one per layer number. */
    static constexpr int kSharedOscillators = 4;

    explicit SampledWaveOsc(int voices = 10, float rate = 44100.0f);

    /** Starts on the zones of a note's layer. */
    void startZones(const SampledLayerStart& start);
    /**
        Starts on the process-wide shared sample at frequency and rate; level is the
        target of its level (or null). There is one shared sample, so index is unused.
    */
    void startFromSharedBuffer(float frequency, float rate, int index, ModTarget* level);

    void stop() override;
    int32_t getPlayState() override { return 0; }
    float generate() override { return 0.0f; }
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int useFrequencyList,
                const float* frequencyList) override;

    /** 0 idle, 1 started on zones, 2 started on the shared sample. */
    int getStartKind() const { return startKind; }
    const SampledLayerStart& getZoneStart() const { return zoneStart; }
    ModTarget* getLevelTarget() const { return levelTarget; }
    int getVoiceCount() const { return voiceCount; }

    /** The shared-sample oscillator of layer number 0..3 (others are clamped). */
    static SampledWaveOsc& shared(int layer);

private:
    int32_t voiceCount;
    int32_t startKind = 0;
    SampledLayerStart zoneStart;
    ModTarget* levelTarget = nullptr;
};
