#pragma once

#include "effects/zuzir/ZuzirDynamicsUnit.h"

/**
    The tape slammer's drive: a clipper that scales magnitudes up to θ by L/θ and holds larger
    ones at the level L, then two one-pole low-passes in series whose coefficient the tone sets.

    Plain setParameter kinds: 0 saturate (θ = 10^(−0.8·x), L = 0.9·(1 − 0.2·x)^10 + 0.1),
    1 tone t (the low-pass coefficient 0.49·t + 0.5 at 44100 Hz; the same cutoff at other rates).
*/
class CDrive_Tape
{
public:
    CDrive_Tape();

    /** Clears the magnitude, gain and low-pass states. */
    void clear();
    void setParameter(int kind, float x);
    /** 0 gives θ, 1 gives t; others 0. */
    float getParameter(int kind) const;
    /** Moves the low-pass to rate (0 means 44100). */
    void setSampleRate(int rate);

    /** One sample of channel c (0 or 1). */
    float process(int c, float x);

private:
    void updateCoefficient();

    int fs = kZuzirReferenceRate;
    float clipThreshold = 0.0f;
    float tone = 0.0f;
    float level = 1.0f;
    /** The low-pass coefficient b at the current rate. */
    float coefficient = 0.5f;
    float lastMagnitude = 0.0f, lastGain = 0.0f;
    float s1[2] = {}, s2[2] = {};
};

/**
    "Tape Slammer": the drive, then the brickwall peak/RMS kernel. The driven samples are
    written back into the input buffer, as the composite units that build it expect.
*/
class CZuzir_TapeSlammer : public ZuzirDynamicsUnit<CDynamics_Tape>
{
public:
    CZuzir_TapeSlammer();
    static const ZuzirDescription& description();

    /** Clears the drive; the dynamics kernel keeps its envelopes. */
    void reset() override;

    const CDrive_Tape& getDrive() const { return drive; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override;

private:
    CDrive_Tape drive;
};
