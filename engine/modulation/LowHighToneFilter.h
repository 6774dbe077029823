#pragma once

#include "engine/modulation/StateVariableFilter.h"

#include <cstdint>

/**
    One-knob tone control over two state-variable filters: below the middle a low-pass whose
    cutoff falls with the knob, above it a high-pass whose cutoff rises, with short blends to
    dry around the middle. The tone moves towards the requested value at a slew limit per call.
*/
class LowHighToneFilter
{
public:
    /** 44100 Hz, tone 0.5. */
    LowHighToneFilter();
    /** Both stages take the rate and clear their state. */
    void setSampleRate(float sr);
    /** Called once per block: moves the tone towards t and sets the stage coefficients. */
    void setTone(float t, float resonance);
    float processSample(float x);
    /** In place. */
    void process(float* samples, int n);

    StateVariableFilter highpassStage;
    StateVariableFilter lowpassStage;
    /** 0 low-pass, 1 low-pass blend, 2 high-pass blend, 3 high-pass. */
    int32_t mode = 3;
    float bypassWeight = 0.0f;
    float filterWeight = 1.0f;
    float targetTone = 0.5f;
    float tone = 0.5f;
};
