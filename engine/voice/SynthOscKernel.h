#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/MinBLEP.h"
#include "engine/voice/Osc.h"

#include <cstdint>

class UserWaveformTable;

/** Up to 16 user waveforms that one oscillator morphs across with its shape control. */
struct UserWaveformBundle
{
    static constexpr int kMaxEntries = 16;
    int32_t count = 0;
    const UserWaveformTable* entries[kMaxEntries] = {};
};

/** The single-voice wavetable oscillator: one of the built-in waveforms or a user bundle,
    read from the band-limited table of the frequency's key range, shaped per block by a
    shape, a symmetry and a hard-sync amount. The table holds one cycle in 4096 positions
    and sounds at half the frequency value (so noteToHz values sound at their pitch). */
class SynthOscKernel : public Osc
{
public:
    static constexpr int kTableSize = 4096;

    SynthOscKernel();
    ~SynthOscKernel() override = default;

    /** frequency -> setFrequencyAndTable(f, 0). */
    void setFrequency(float f) override;
    bool usesUserTables() override { return userTableFlag != 0; }
    /** renderBlock for the Osc interface (the wrap result is dropped). */
    void render(float* left, float* right, int frames, float shape, float symmetry, float sync,
                int hasFrequencyList, const float* frequencyList) override;
    /** Writes frames samples to left (copied to right) with shape, symmetry and sync (each
        clamped to 0..1) and applies the start fade-in; returns 1 when the phase wrapped
        during the block (also for a missing table, which renders silence). */
    int32_t renderBlock(float* left, float* right, int frames, float shape, float symmetry, float sync,
                        int hasFrequencyList, const float* frequencyList);
    /** The next table sample, without interpolation or shaping. */
    float generate() override;

    /** Sets the frequency and increment; unless keepTable, chooses the table for it.
        Returns the new increment. */
    virtual float setFrequencyAndTable(float f, int keepTable);
    /** Starts a note; fadeInMode 0 none, 1 half length, 2 full length (larger values count as 2).
        Returns sampleRate x 128 / 44100. */
    virtual float start(float frequencyIn, float sampleRateIn, int waveform, const UserWaveformBundle* bundle,
                        float startPhase, float analog, int fadeInMode, float smoothingSpeed);
    /** Next pulse sample of the given width 0..1. */
    virtual float generatePulse(float width);

    /** Positions per sample for a frequency value: f x 2048 / sampleRate, within +-1024. */
    float incrementFor(float f) const;

    // Read by every block, kept together so that a block touches few cache lines.
    float phase = 0.0f;
    float increment = 0.0f;
    const float* currentTable = nullptr;
    float oldPhase = 0.0f;
    float masterPhase = 0.0f;
    float incrementScale = 2048.0f / 44100.0f;
    int32_t waveformId = 0;
    int32_t noShape = 0;
    int32_t firstBlock = 1;
    /** Smoothed shape: step size 0.001 at construction, 0.01 after the first start. */
    LinearRamp shapeSmoothing;
    float previousSymmetry = 0.0f;
    float smoothingSpeed = 0.05f;
    int32_t hasRun = 0;
    int32_t userTableCount = 0;
    int32_t fadeSamplesLeft = -1;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;

    int32_t tableNumber = 0;
    const float* shiftedTable = nullptr;
    /** What the last choice of a built-in table chose, and for which frequency (-1: none since): while
        frequency, waveform and tables are still these, choosing again would write the same. */
    float chosenFrequency = -1.0f;
    int32_t chosenWaveform = -1;
    int32_t chosenTableNumber = 0;
    const float* chosenTable = nullptr;
    int32_t userTableFlag = 0;
    const UserWaveformBundle* bundle = nullptr;
    const float* userTables[UserWaveformBundle::kMaxEntries] = {};
    /** Crossfader of hard sync. */
    MinBLEP crossfader;

private:
    void chooseTable(float f);
    void applyFadeIn(float* left, float* right, int frames);
};
