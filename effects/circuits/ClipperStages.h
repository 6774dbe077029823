#pragma once

#include "effects/models/Clipper.h"

/**
    A diode clipper fed through a series resistor and a coupling capacitor: the clipping
    point drifts with the capacitor's charge. Knee curve limits +200 / -110, knees +90 / -60.
*/
class DiodeClipper : public Clipper
{
public:
    DiodeClipper();

    /** Stores the rate and rebuilds the default network. */
    void setSampleRate (float rate);
    /** Series resistance R, capacitance C and divider resistance R2. */
    void setNetwork (float r, float c, float r2);
    /** Discharges the capacitor. */
    void reset() { capacitorVoltage = 0.0f; }
    /** Clips count samples in place. */
    void process (float* samples, int count);

    float sampleRate = 44100.0f;
    float seriesResistance = 22000.0f;
    float integrationStep = 0.0f;
    float dividerRatio = 1.0f;
    float capacitorVoltage = 0.0f;
    float previousCurrent = 0.0f;
};

/**
    The power-amplifier stage of the guitar amp: input gain, a gain that sags with a slow
    envelope of the level (exp(-12 e^3)), output gain and a soft clipper.
*/
struct PowerSagStage
{
    float sampleRate = 44100.0f;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float loadEnvelope = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseFactor = 0.0f;
    Clipper clipper;

    /** 44100 Hz; the owner sets the gains. */
    void init() { setSampleRate (44100.0f); }
    /** Stores the rate; 0.3 s attack, 0.07 s release, clip level 1.4. */
    void setSampleRate (float rate);
    /** The envelope rises to within 1 % in seconds. */
    void setAttack (float seconds);
    /** The envelope falls to 1 % in seconds. */
    void setRelease (float seconds);
    /** Knee clipper limits +-x with knees at +-x/2. */
    void setClipLevel (float x);
    void reset() { loadEnvelope = 0.0f; }
    /** One 32-sample block in place. */
    void process (float* block, float drive);
};
