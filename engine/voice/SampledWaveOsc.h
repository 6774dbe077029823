#pragma once

#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "engine/voice/DetuneUnison.h"
#include "engine/voice/NoteMultiVoiceSetup.h"
#include "engine/voice/Osc.h"
#include "engine/voice/SampledTextureVoices.h"
#include "engine/voice/StereoSpreadUnit.h"
#include "engine/voice/TonewheelVoice.h"
#include "engine/voice/VoiceMultiplier.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"

#include <atomic>
#include <cstdint>

class ModTarget;
class MultisampleWithSegues;
class SampleFileSpigot;
class SampleWaveform;
class TSSC;
class TuningTable;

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
    /** The note frequency at which `stream` plays at its own rate (its zone's root key and tuning);
        0: the stream's root key decides. */
    float streamRootFrequency = 0.0f;
    /** The loop `stream` plays, in frames (the last looped frame is streamLoopEnd; equal values: no
        loop, played once to that frame); -1: the stream's own loop. */
    int32_t streamLoopStart = -1;
    int32_t streamLoopEnd = -1;
    /** At note-off the loop of `stream` ends and the rest of the sample plays out. */
    int32_t streamLoopEndsAtRelease = 0;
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

/** The multi-voice handles of a sampled layer (null: absent). */
struct SampledMultiVoiceHandles
{
    /** The voice multiplier's and the texture voices' handles; gain is the texture's spread. */
    NoteVoiceMultiplierSetup multiplier;
    NoteDetuneSetup detune;
    /** 0 the voice multiplier, otherwise the texture voices. */
    int32_t engineChoice = 0;
};

/** The voice copies of a sampled oscillator's multi-voice paths: a reader per voice unit
    and zone, and the engines that play them. Made off the audio thread. */
struct SampledVoiceBank
{
    static constexpr int kUnits = 48;
    static constexpr int kZones = SampledLayerStart::kSubLayers;

    SampleFileSpigotClone readers[kUnits][kZones];
    VoiceMultiplier multipliers[kZones];
    StereoSpreadUnit spreadUnits[kZones];
    SampledTextureVoices texture;
};

/**
    The oscillator of a sampled layer: plays up to four zones (the samples the layer's
    holder chose for the note), each through its own reader on the sample's shared
    stream, and after note-off the release soundsource's samples while the sustained
    sound fades out. Its voice copies (readers of the voice bank) sound the layer's
    spread voices, detune unison, voice multiplier or texture voices; in organ mode the
    wheels of the layer's wheel cache take the zones' place. Rendering allocates nothing,
    reads no file and never waits for a lock: a zone whose stream is busy at start is
    attached at a later render.
*/
class SampledWaveOsc : public Osc, public VoiceMultiplierDataSource_Callback
{
public:
    static constexpr int kZones = SampledLayerStart::kSubLayers;
    static constexpr int kUnits = SampledVoiceBank::kUnits;
    /** Mode indicator values: plain, multi-voice, linked. */
    enum
    {
        kModePlain = 0,
        kModeMultiVoice = 1,
        kModeLinked = 2
    };

    explicit SampledWaveOsc(int voices = 10, float rate = 44100.0f);
    ~SampledWaveOsc() override;

    /** Makes the voice bank unless there is one (never on the audio thread). Notes started
        afterwards play their spread, unison, multiplier and texture voices from it; without
        one those paths stay silent and the zones play alone. */
    void reserveVoiceBank();
    bool hasVoiceBank() const { return reservedBank.load(std::memory_order_acquire) != nullptr; }

    /** Starts on the zones of a note's layer. */
    void startZones(const SampledLayerStart& start);
    /**
        Starts this oscillator on the built-in sample's shared stream at frequency and rate;
        level is the target of its level (or null). There is one built-in sample: any index
        plays it.
    */
    void startFromSharedBuffer(float frequency, float rate, int index, ModTarget* level);
    /** Opens the built-in sample's stream (once; call off the audio thread). */
    static SampleFileSpigot* prepareBuiltInSample();
    static constexpr int kBuiltInFrames = 10028;

    /** Starts the organ for this note: values are the layer's organ values, cache its wheels. */
    void startOrgan(const float* values, TSSC* cache, const TuningTable* tuning, int percussionTrigger);
    /** Binds the layer's multi-voice handles for this note (voice index voice). */
    void bindMultiVoiceParameters(const SampledMultiVoiceHandles& handles, int voice);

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
    /** One frame of the zones at unity rate; silence while multi-voice or linked. */
    void nextSample(float& left, float& right) override;

    // The voice copies, as the spread, unison, multiplier and organ engines reach them.
    void setVoicePhase(int voice, float phase, int fadeKind, int zone, int wholeFile) override;
    float getVoicePhase(int voice) override;
    void setVoiceFrequency(int voice, float f) override;
    int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int hasFrequencyList,
                        float* frequencyList, int add, int zone) override;
    float getBaseFrequency(int) override { return getFrequency(); }
    float getSampleRate(int) override { return sampleRate; }

    int getModeIndicator() const { return modeIndicator; }
    const SampledMultiVoiceHandles& getMultiVoiceHandles() const { return handles; }
    const float* getOrganValues() const { return organValues; }
    /** The reader of voice unit v on zone z (null without a voice bank). */
    SampleFileSpigotClone* voiceReader(int v, int z) const
    {
        return bank != nullptr && v >= 0 && v < kUnits && z >= 0 && z < kZones ? &bank->readers[v][z]
                                                                               : nullptr;
    }
    const SampledVoiceBank* getVoiceBank() const { return bank; }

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

private:
    void resetVoices();
    void renderExtras(float* left, float* right, int frames, int useFrequencyList, const float* frequencyList,
                      int& ended);
    void renderOrgan(float* left, float* right, int frames, int useFrequencyList, float* frequencyList);
    void renderSpread(float* left, float* right, int frames, int useFrequencyList, float* frequencyList);
    int renderMultiVoice(float* left, float* right, int frames, int useFrequencyList,
                         const float* frequencyList);
    void renderTexture(float* left, float* right, int frames, int useFrequencyList,
                       const float* frequencyList, int zone);
    /** Attaches voice reader (v, z) to zone z's stream, tuned off the note by 0.2 % per unit. */
    void attachVoice(int v, int z, float sign);
    void ensureVoiceStream(int v, int z);
    void loadBlock(const float* left, const float* right, int frames);
    void storeBlock(float* left, float* right, int frames) const;
    void attachZone(int z, SampleFileSpigot* stream, int reverse);
    /** A reader of zone 0 on the start's own stream plays at the stream's root frequency and loop. */
    void fitStreamPitch(SampleFileSpigotClone& reader, int z) const;
    void fitStreamLoop(SampleFileSpigotClone& reader, int z) const;
    /** Ends the stream's loop on every reader of zone 0: the sample plays out. */
    void releaseStreamLoop();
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
    /** The stream's loop has ended at note-off. */
    int32_t streamLoopReleased = 0;

    // The multi-voice paths.
    std::atomic<SampledVoiceBank*> reservedBank{nullptr};
    /** The bank of the current note (taken at its start). */
    SampledVoiceBank* bank = nullptr;
    SampledMultiVoiceHandles handles;
    int32_t modeIndicator = kModeMultiVoice;
    int32_t extras = 1;
    int32_t attachPermission = 0;
    int32_t randomDirection = 0;
    int32_t stepMode = 2;
    float intervalValue = 1.0f;
    float unisonStartOffset = 0.0f;
    float previousSpreadGain = -1.0f;
    DetuneUnison detuneUnison[kZones];
    TonewheelVoice organ;
    const float* organValues = nullptr;
    TSSC* wheelCache = nullptr;
    int32_t wheelIndex[20] = {};
    XjAudioBuffer work;
    float listCopy[XjAudioBuffer::kMaxFrames] = {};
};
