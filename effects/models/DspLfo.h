#pragma once

#include <cstdint>

/** An integer-phase LFO stepped by its owner (once per 32-sample block for the delay-line
    owners). One cycle is 2^32 phase units; the phase is read as a signed value, so a cycle
    runs from -2^31 to 2^31 - 1. Kinds: 0 triangle, 1 square, 2 saw, 3 sine,
    4 sample and hold, 5 skewed triangle, 6 triangle-cosine blend. */
struct DspLfo
{
    /** Phase units per cycle as the increments are scaled: 65535 x 65536. */
    static constexpr float kPhaseScale = 4294901760.0f;

    float updateRate = 1378.125f;
    float updatePeriod = 1.0f / 1378.125f;
    int kind = 0;
    float rate = 1.0f;
    float syncLength = 1.0f;
    /** Whole notes added to the song position before a synced LFO is re-phased. */
    float positionOffset = 0.0f;
    float tempo = 120.0f;
    float shape = 0.5f;
    bool sync = false;
    int32_t increment = 0;
    int32_t breakpoint = 0;
    float startPhase = 0.0f;
    float heldValue = 0.0f;
    /** The sample and hold's own noise generator: each LFO draws its own sequence from the same
        start, so that two equal units sound the same whatever else draws noise in between. */
    uint32_t holdSeed = 1u;
    float risingSlope = 2.0f;
    float risingOffset = 1.0f;
    float fallingSlope = -2.0f;
    float fallingOffset = 1.0f;
    int32_t phase = 0;

    /** Sets the update rate in Hz (and its period). */
    void setUpdateRate (float hz);
    /** Stores kind, rate and shape and derives the increment and the kind-5 segments. */
    void configure (int newKind, float newRate, float newShape);
    /** The waveform at the current phase, then one step. */
    float nextValue();
    /** The waveform at phase + (position - 0.5) of a cycle, then one step. */
    float nextValueAt (float position);
    /** Places the phase at (start - 0.5) of a cycle. */
    void reset (float start);
    /** reset (start), then one step: how the modulation models restart their LFOs. */
    void restart (float start);

    /** The modulation models' starting point: 44.1 kHz update timing, a 1 Hz triangle,
        tempo 120, sync off with a one-whole-note period, restarted at phase offset 0. */
    void setModulationDefaults();
    /** Update rate sampleRate / 32 and its period; the increment follows. */
    void setSampleRate (float sampleRate);
    /** The free rate in Hz; the increment follows. */
    void setRate (float hz);
    void setSync (bool on);
    /** The synced cycle length in whole notes; the increment follows. */
    void setSyncPeriod (float wholeNotes);
    void setTempo (float bpm);
    /** increment = kPhaseScale x period x rate, or with sync on the same for a rate of
        tempo / (240 x sync period); a non-finite result leaves the LFO still. */
    void updateIncrement();
    /** With sync on, places the phase where the song position (whole notes) puts it. */
    void setSongPosition (double position);

    /** The waveform of the current kind at a phase (kind 4 returns the held value). */
    float valueAt (int32_t atPhase) const;

private:
    float valueThenStep (int32_t at);
};
