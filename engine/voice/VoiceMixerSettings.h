#pragma once

#include <cstdint>

/** Per-layer settings of the four spread voices, filled by the part engine and only read
    by the oscillators. */
struct VoiceMixerSettings
{
    static constexpr int kVoices = 4;
    int32_t enabled[kVoices] = {};
    /** Fader positions 0..1. */
    float level[kVoices] = {};
    /** 0..1. */
    float pan[kVoices] = {0.5f, 0.5f, 0.5f, 0.5f};
    float ratioA[kVoices] = {1.0f, 1.0f, 1.0f, 1.0f};
    float ratioB[kVoices] = {1.0f, 1.0f, 1.0f, 1.0f};
    /** Offsets, 0.5 = no change. */
    float shapeOffset[kVoices] = {0.5f, 0.5f, 0.5f, 0.5f};
    float symmetryOffset[kVoices] = {0.5f, 0.5f, 0.5f, 0.5f};
    float syncOffset[kVoices] = {0.5f, 0.5f, 0.5f, 0.5f};
    /** 0 = the main oscillator's waveform, else waveform id + 1. */
    int32_t waveform[kVoices] = {};
};
