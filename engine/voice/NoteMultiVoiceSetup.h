#pragma once

// The handles of a layer's multi-voice engines, as the part engine hands them to a voice's
// oscillators.

class ModTarget;

/** The granular voice multiplier of a layer: its handles and switches. */
struct NoteVoiceMultiplierSetup
{
    const ModTarget* depth = nullptr;
    const ModTarget* count = nullptr;
    const ModTarget* stepChance = nullptr;
    const ModTarget* walk = nullptr;
    const ModTarget* glide = nullptr;
    const ModTarget* fade = nullptr;
    const ModTarget* gain = nullptr;
    const ModTarget* interval = nullptr;
    const ModTarget* phase = nullptr;
    const ModTarget* spare = nullptr;
    const ModTarget* gate = nullptr;
    /** 0 up, 1 down, 2 one random direction, else both. */
    int pitchStepMode = 0;
    int pitchAccumulate = 0;
    int phaseFollow = 0;
};

/** The eight-voice detune unison's handles of a layer. */
struct NoteDetuneSetup
{
    const ModTarget* voices = nullptr;
    const ModTarget* spread = nullptr;
    const ModTarget* wide = nullptr;
    const ModTarget* width = nullptr;
    const ModTarget* octave = nullptr;
};
