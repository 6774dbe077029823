#pragma once

#include "engine/voice/SynthOscKernel.h"

/** The noise-like modulator of a voice: irregular sine partials read from the crash bank
    at the modulator frequency, without interpolation. Only the base Osc fields of the
    kernel are used, with the crash bank's own phase, increment and table. */
class CrashOsc : public SynthOscKernel
{
public:
    CrashOsc();
    ~CrashOsc() override = default;

    /** Sets up the base and the state for a note; the phase starts at 600 + 200 u, u in [0, 1). */
    void startCrashOsc(float frequencyIn, float sampleRateIn);
    /** m = max(x, 0.002): increment m x 4096 / sampleRate, table = crash map at int(2 m). */
    void setFrequency(float x) override;
    /** Fills left with generate() and copies it to right; the other arguments are ignored. */
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int hasFrequencyList,
                const float* frequencyList) override;
    float generate() override;
    /** Forwards to setFrequency (the flag is ignored); returns the increment. */
    float setFrequencyAndTable(float f, int keepTable) override;
    /** table[phase] - table[phase - (4014.08 x width + 40.96)], then the phase advances. */
    float generatePulse(float width) override;

    /** sampleRate / 2048. */
    float sampleRateScale = 44100.0f / 2048.0f;
};
