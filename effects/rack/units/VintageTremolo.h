#pragma once

#include "effects/rack/EffModule.h"
#include "engine/modulation/LFO.h"
#include "dsp/GainRampState.h"

/**
    A tremolo on the instrument's own LFO: the level of a stereo signal follows the LFO, or with
    "Panning" the signal moves between the channels. The LFO value is taken once per block and
    passes a slew limiter that "Age" sets; gain and pan ramp across each block.
    Parameters: 0 speed, 1 depth, 2 age, 3 wave (menu "Opto", "Sine", "Triangle"), 4 level, 5 panning.
*/
class VintageTremolo : public EffModule
{
public:
    static constexpr int kParamCount = 6;

    VintageTremolo();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    /** Forgets the previous gain and pan and restarts the LFO. */
    void reset() override;

    /** LFO rate in Hz of a "Speed" value: 0.3..4.5 Hz below the middle, 4.5..13 Hz above. */
    static float speedToHz(float x);

    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    /** The gain and pan of a block for modulation value d. */
    void gainAndPan(float d, float& gain, float& pan) const;

    LFO lfo;
    float slewTarget = 0.0f;
    float slewStep = 0.001f;
    float slewCurrent = 0.0f;
    GainRampState gainPan;
};
