#pragma once

#include "dsp/LinearRamp.h"

#include <cstdint>

class ModTarget;
class VoiceMultiplierDataSource_Callback;
class XjAudioBuffer;

/** c = 1 - (i rounded toward zero to even) / n, pulled toward 0, 0.5 or 1 by a positive shape. */
float unisonPosition(int i, int n, float shape);
/** b - 0.001 < a < b + 0.001. */
inline bool approxEqual(float a, float b)
{
    return b - 0.001f < a && a < b + 0.001f;
}

/** Thickens one oscillator layer with eight detuned copies in up/down pairs around the main
    pitch. The number of sounding pairs fades with a "voices" control (2 to 8 voices), an
    "analog" setting adds random offsets and slow pitch drift, and a width control pans the
    even and odd voices apart. The owner renders each copy through its callback. */
class DetuneUnison
{
public:
    static constexpr int kVoices = 8;
    static constexpr int kDriftingVoices = 6;

    DetuneUnison();

    /** The frequency factor of the octave choice handle: 0.25, 0.5, 1, 2 or 4 (1 without one). */
    static float octaveFactor(const ModTarget* octave);

    /** At each note start: draws the offsets, arms the phase randomisation and lets the next
        render start the voice count at its target. */
    void reset(float analog, float analogDepth, float phaseSyncAmount);

    /** Scales the owner's main signal in block and adds the eight voices. The targets are
        read at their global values; nothing happens without a voices or spread target.
        wideSelector within +-0.001 selects the narrow spread law. */
    void render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList, int extra,
                const ModTarget* voicesTarget, const ModTarget* spreadTarget, const ModTarget* widthTarget,
                float frequencyFactor, float wideSelector);

    VoiceMultiplierDataSource_Callback* source = nullptr;
    float offsets[kVoices] = {};
    LinearRamp drift[kVoices];
    float lastDriftAmount[kDriftingVoices] = {};
    int32_t phaseResetPending = 0;
    /** Ramps the voice count when the voices control moves during a note. */
    LinearRamp voiceCount;
    /** Set by reset: the next render puts the voice count at its target without a ramp. */
    int32_t countPending = 0;
    float driftAmount = 0.0f;
    float phaseSync = 0.0f;
};
