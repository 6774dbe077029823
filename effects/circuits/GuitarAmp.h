#pragma once

#include "effects/circuits/ClipperStages.h"
#include "effects/circuits/TubeChannelFilters.h"
#include "effects/circuits/TubeStage.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"

/**
    The common core of the guitar and bass amplifier models: input shelf and filters, two
    triode stages (at twice the rate up to 48 kHz) with inter-stage filters and tone stack,
    output filters, a sagging power stage and an output level with a fade-in. The voicings
    set every component value through the six hooks; the core alone is a neutral amp.
*/
class LumoraGuitarAMP : public TEffect
{
public:
    LumoraGuitarAMP();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** Runs the voicing's whole set-up at the current rate, as a rate change does. */
    void applyCircuit();

    /** True while the triode stages run at twice the sample rate. */
    bool isOversampled() const { return stageRate > sampleRate; }

protected:
    /** A gain that follows its target by 8 % per step and snaps to 0 below 1e-6. */
    struct SmoothedGain
    {
        float current = 0.0f;
        float target = 0.0f;
        float step();
    };

    /** The default circuit; voicings call it first. */
    virtual void setupCircuit();
    virtual void updatePresence() {}
    virtual void updateDrive() {}
    virtual void updateVolume() {}
    virtual void updateToneStack() {}
    virtual void updateModes() {}

    /** Drive gain 10^(0.35 x brightness), 5 kHz input shelf g^2 and output shelf g^0.4. */
    void applyBrightness (float value);

    float sampleRate = 1.0f;
    float stageRate = 1.0f;
    int channelCount = 0;

    BilinSection F[12];
    BiquadSection Q[5];
    TubeStageCore stage1, stage2;

    float brightness = 0.0f;
    float driveGain = 1.0f;
    int lowHigh = 0;
    SmoothedGain inputGain, stageGain, powerDrive, powerScale, outputLevel, fadeIn;
    /** False from construction or reset until the first block: until then the power scale takes
        its target at once, so the sound never depends on how many settings came before audio. */
    bool processedSinceReset = false;

    float drive = 0.5f, bass = 0.5f, mid = 0.5f, high = 0.5f, presence = 0.5f, volume = 0.8f;
    int mode1 = 0, mode2 = 0, mode3 = 0, mode4 = 0;

private:
    struct Channel : TubeChannelFilters
    {
        BilinSection inputShelf, outputShelf;
        float upState[3] = {};
        Oversampler down;
        PowerSagStage power;
        /** Above 48 kHz: keeps the stages' products above the audio band out of the power stage, as the
            decimator does at the oversampled rates (a 4th-order Butterworth low-pass). */
        BiquadSection bandLimit[2];
        alignas (16) float work[128] = {};
    };

    void refreshFilters();
    void clearChannel (Channel& c);

    Channel channel[2];
};
