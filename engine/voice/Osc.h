#pragma once

#include <cstdint>

class ModTarget;
struct VoiceMixerSettings;

/** The base of every sound source and modulator of a voice. The voice talks to its
    oscillators only through these virtual operations and the public fields. */
class Osc
{
public:
    Osc() = default;
    Osc(const Osc&) = delete;
    Osc& operator=(const Osc&) = delete;

    /** Called when the voice gives the oscillator back; nothing in the base. */
    virtual void stop() {}
    virtual ~Osc() = default;
    /** Nonzero once the oscillator has played out; 0 in the base. */
    virtual int32_t getPlayState() { return 0; }
    /** 1 in the base; a sampled source answers 0 when a zone stream has no loop. */
    virtual int32_t isReady() { return 1; }
    /** frequency = max(f, 10), then updateFromModulation. */
    virtual void setFrequency(float f);
    virtual float getFrequency() { return frequency; }
    virtual bool usesUserTables() { return false; }
    /** Whether render gives both channels the same signal this block, so that a caller may pass the left
        channel for both and copy it to the right one later; false in the base. */
    virtual bool rendersMono() { return false; }
    /** nextSample into lastLeft and lastRight, copied out; returns 1. */
    virtual int32_t nextStereoSample(float& left, float& right);
    /** One generate() value into lastLeft and both outputs. */
    virtual void nextSample(float& left, float& right);
    /** Writes frames samples with nextSample (setting each frame's frequency from the list
        when given); p1..p3 are render parameters 0..1 of the subclass. */
    virtual void render(float* left, float* right, int frames, float p1, float p2, float p3,
                        int useFrequencyList, const float* frequencyList);
    /** Keeps the target and, when modulationDepth >= 0.01, the mode. */
    virtual void setModulation(ModTarget* target, int mode, void* extra);
    /** Keeps target and mode, unless mode is 0 and the target's global value is 0.01 or less. */
    virtual void setSecondaryModulation(ModTarget* target, int mode);
    /** One sample. */
    virtual float generate() = 0;

    /** period = sampleRate / frequency; with a modulation target, modulationLevel = its global value + 0.5.
     */
    void updateFromModulation();
    /** The start of a note: modulation targets, modes and flags cleared, pan 0.5, counter 0. */
    void resetForStart();

    float voiceValues[4] = {};
    ModTarget* secondaryTarget = nullptr;
    void* modulationExtra = nullptr;
    ModTarget* modulationTarget = nullptr;
    int32_t secondaryMode = 0;
    float modulationDepth = 0.0f;
    float dryShare = 0.0f;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float sampleRate = 44100.0f;
    float baseFrequency = 440.0f;
    float frequency = 440.0f;
    int32_t modulationMode = 0;
    float modulationLevel = 0.0f;
    float period = 44100.0f / 440.0f;
    int32_t modulationOn = 0;
    int32_t gliding = 0;
    VoiceMixerSettings* voiceMixerSettings = nullptr;
    float panPosition = 0.5f;
    /** 0 held, 1 released, 2 forced release. */
    int32_t releaseState = 0;
    int32_t frameCounter = 0;
};
