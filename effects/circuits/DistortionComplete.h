#pragma once

#include "effects/circuits/CompressorCore.h"
#include "effects/circuits/TubeChannelFilters.h"
#include "effects/circuits/TubeStage.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/FilterStack.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"

/**
    The core of the tube-style distortions: input filters and gain, two triode stages at
    twice the rate with filters and a gain between them, output filters and gain. The
    voicings set the filter templates and gains through the hooks; the core alone is a
    neutral circuit with flat filters and unity gains.
*/
class DistortionComplete : public TEffect
{
public:
    /** Parameter indexes. */
    enum Param
    {
        kModel = 0,
        kDrive,
        kTone,
        kLevel,
        kPar2,
        kPar3,
        kMode1,
        kMode2,
        kMode3,
        kMode4,
        kNumParams
    };

    DistortionComplete();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** Stores the factor and designs everything again at the stored rate. */
    void setOversampling (int factor) override;

    /** Runs the voicing's whole set-up at the stored rate, as a rate change does. */
    void applyCircuit();

    float getSampleRate() const { return sampleRate; }
    /** The rate of the triode stages and the filters between them. */
    float getStageRate() const { return stageRate; }

protected:
    using SmoothedGain = CompressorCore::SmoothedGain;

    /** The default circuit: flat templates, a wide tube curve, unity gains. */
    virtual void setupCircuit();
    virtual void updateDrive() {}
    virtual void updateTone() {}
    virtual void updatePar2() {}
    virtual void updatePar3() {}
    virtual void updateModes() {}
    virtual void updateLevel() {}

    /** 2, or 4 when the base's factor asks for four-times oversampling. */
    int stageFactor() const { return oversampling == 4 ? 4 : 2; }

    float sampleRate = 0.0f;
    float stageRate = 0.0f;
    int channelCount = 0;

    /** First-order templates; F6..F9 run at the stage rate. */
    BilinSection F[12];
    /** Second-order templates; Q2 runs at the stage rate. */
    BiquadSection Q[9];
    TubeStageCore stage1, stage2;

    SmoothedGain inputGain, stageGain, outputGain;

    float drive = 0.5f, tone = 0.5f, level = 0.8f, par2 = 0.5f, par3 = 0.5f;
    int mode1 = 0, mode2 = 0, mode3 = 0, mode4 = 0;

private:
    struct Channel : TubeChannelFilters
    {
        BiquadStack secondC;
        BiquadSection voicing;
        Oversampler oversampler;
        alignas (16) float work[128] = {};
    };

    void refreshFilters();
    /** Above 44.1 kHz: the low-pass that gives the output filters the treble they have at 44.1 kHz. */
    void designVoicing();
    /** The output filters' magnitude at f Hz. */
    double outputFilterMagnitude (double f) const;

    BiquadSection voicing;
    bool voiced = false;

    Channel channel[2];
};

/** The amp-simulator pedal: drive, Low/High network, and the Mic, Mod and Amp switches
    (Mode2, Mode3, Mode4) on the tube-distortion core. */
class BSansAmpGT2 : public DistortionComplete
{
public:
    BSansAmpGT2();

protected:
    void setupCircuit() override;
    void updateDrive() override;
    void updatePar2() override;
    void updatePar3() override { updatePar2(); }
    void updateModes() override;
    void updateLevel() override;

private:
    void setMicNetwork();
};
