#pragma once

#include "effects/circuits/ParameterGlide.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/**
    The tube distortion unit: the input, 4x oversampled, drives a sine-kneed clipping stage
    whose knees and operating point follow one of ten distortion types and the Bias control;
    the grid charge shifts the operating point while the negative half clips. A per-type tone
    peak precedes the clipper; a high-pass and a treble cut follow it; Parallel mixes dry and wet.
*/
class TTCultureVulture : public TEffect
{
public:
    /** The low cut after the clipper, in double precision: at 4x a high host rate its poles sit
        too close to 1 for single precision. */
    struct PreciseHighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double rate = 44100.0;
        /** s^2 / (s^2 + damping w s + w^2) at f Hz, scaled by gainDb, at rate fs. */
        void setSecondOrder (double f, double damping, double gainDb, double fs);
        /** s / (s + w) at f Hz, at rate fs. */
        void setFirstOrder (double f, double fs);
        /** Filters 32 samples in place. */
        void process (float* block);
        /** Magnitude of the response at f Hz. */
        double magnitudeAt (double f) const;
    };

    static constexpr int kParamCount = 11;
    static constexpr int kStartupBlocks = 200;
    enum Param
    {
        kDrive,
        kOverdrive,
        kDistType,
        kBias,
        kLpfCutoff,
        kLevel,
        kOutputDamping,
        kParallel,
        kMeterCalibration,
        kMeterFullScale,
        kHpfCutoff
    };

    TTCultureVulture();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** Kind 0: the input meter in dB (-10000 below a level of 0.0001); other kinds 0. */
    float getMeterValue (int kind) override;
    void decayMeters (int elapsedMs) override;

    static const ParamDesc* parameterTable();

    /** 0 idle, 1 fading the wet path out, 2 fading it back in. */
    int typeFadeState() const { return fadeState; }
    float typeFadeLevel() const { return fade; }
    const BiquadSection& toneSection() const { return tone[0]; }
    const PreciseHighPass& highPassSection() const { return highPass[0]; }
    const BiquadSection& trebleCutSection() const { return trebleCut[0]; }

private:
    void setUpCircuit();
    void setUpHighPass();
    void setUpTrebleCut();
    void shape (float* wet, int k, float o0, float o1);
    /** Runs each channel's wet block through its section of the pair. */
    void runBiquads (BiquadSection* sections);

    float fs = 0.0f;
    int inputs = 2;
    int outputs = 2;
    float upState[2][3] = {};
    Oversampler down[2];
    /** Each channel's oversampled dry and wet block. */
    alignas (16) float dry[2][128] = {};
    alignas (16) float wet[2][128] = {};
    SampleBlock meterScratch;
    float charge[2] = {1e-6f, 1e-6f};
    LevelDetector meter;
    float drive = 0.0f;
    float bias = 0.0f;
    bool overdrive = false;
    int type = 0;
    float lpfCutoff = 1.0f;
    circuit::ParameterGlide hpfGlide;
    BlockSmoother inputGain, outputLevel, biasLevel, damping, parallel, biasOffset, startupFade;
    float makeup = 1.0f, gridChargeRate = 0.0f, spill = 0.0f;
    float upperKnee = 0.225f, upperSpan = 0.275f, upperLimit = 0.0f;
    float lowerKnee = -0.125f, lowerSpan = -0.375f, lowerLimit = 0.0f;
    BilinSection dcBlock[2];
    BiquadSection tone[2], trebleCut[2];
    PreciseHighPass highPass[2];
    int fadeState = 0;
    float fade = 1.0f;
    int startupCounter = kStartupBlocks;
    bool justReset = false;
};
