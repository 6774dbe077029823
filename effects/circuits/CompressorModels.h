#pragma once

#include "effects/circuits/CompressorCore.h"
#include "effects/models/TEffect.h"

/**
    Studio compressor model: the neper detector law with a ratio control.
    Parameters: 0 "Sustain" (input gain, dB), 1 "Release" (s), 2 "Ratio", 3 "Level" (dB).
*/
class AltecCompr : public TEffect
{
public:
    static constexpr int kNumParams = 4;

    /** attackSeconds sets the detector's attack and its smoothing; its owners use 0.02. */
    explicit AltecCompr (float attackSeconds = 0.02f);

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    const CompressorCore& getCore() const { return core; }

private:
    void updateRelease();

    CompressorCore core;
    float attackTime;
    float releaseSeconds = 1.0f;
};

/**
    Compressor pedal model: the gain-factor detector law with a wet/dry mix.
    Parameters: 0 "Sustain" (input gain, dB), 1 "Release" (s), 2 "Level" (dB), 3 "Mix" (%).
*/
class RossCompr : public TEffect
{
public:
    static constexpr int kNumParams = 4;

    RossCompr();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    const CompressorCore& getCore() const { return core; }

private:
    void updateRelease();

    CompressorCore core;
    CompressorCore::SmoothedGain mix;
    int channels = 1;
    float releaseSeconds = 1.0f;
};
