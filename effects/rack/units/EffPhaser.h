#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/DspLfo.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/units/ShortLoopDelay.h"

/**
    The simple phaser: both channels pass a chain of 4 or 8 first-order all-pass stages whose
    common corner a sine LFO sweeps around a centre frequency, with feedback from the chain's
    output to its input, mixed with the dry signal. Parameters: 0 mix, 1 rate, 2 depth, 3 sync,
    4 poles (menu "Four", "Eight"), 5 centre, 6 feedback, 7 volume.
*/
class EffPhaser : public EffModule
{
public:
    static constexpr int kParamCount = 8;
    static constexpr int kMaxStages = 8;

    EffPhaser();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    void setTempo(float bpm) override;
    /** Clears the stage states and feedback terms. */
    void reset() override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;

    /** Number of stages in the chain. */
    int getStageCount() const { return stages; }
    /** Corner of the sweep as tan(w / 2) at LFO value v in -1..1. */
    float sweepPosition(float v) const { return (v + 1.0f) * 0.5f * (upper - lower) + lower; }

    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    struct GainRamp
    {
        float target = 0.0f;
        float step = 0.001f;
        float current = 0.0f;
        void aim(float t, int samples);
        float next();
    };

    void applyRate();
    void applyRange();
    void setCoefficients(float m);

    DspLfo lfo;
    float lower = 0.0f;
    float upper = 0.0f;
    float centreHz = 1100.0f;
    BilinSection stage[2][kMaxStages];
    ShortLoopDelay loop;
    GainRamp wet[2], dry[2];
    int stages = 4;
    int countdown = 0;
    float feedback = 0.7f;
    float volume = 1.0f;
};

/** The class of the empty slot (type 0): no parameters, nothing overridden. The factory never builds it. */
class EffNoEffect : public EffModule
{
public:
    EffNoEffect() : EffModule(0) {}
};
