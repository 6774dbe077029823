#pragma once

#include "effects/circuits/CompressorCore.h"
#include "effects/models/TEffect.h"

/** What both compressor models share: the core, the parameter table and the release setting. */
class CompressorModel : public TEffect
{
public:
    static constexpr int kNumParams = 4;

    void reset() override;
    void getInfo (ModelInfo& info) override;
    /** The native value of a 0..1 value through the table; indexes past the table answer 0. */
    float setParameter (int index, float value, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    const CompressorCore& getCore() const { return core; }
    CompressorCore& getCore() { return core; }

protected:
    explicit CompressorModel (const ParamDesc* table) : params (table) {}
    /** Clamps and normalises a native value; false for an index past the table or a NaN. */
    bool normalise (int index, float& native, float& normalised) const;

    CompressorCore core;
    float releaseSeconds = 1.0f;

private:
    const ParamDesc* params;
};

/**
    Studio compressor model: the neper detector law with a ratio control.
    Parameters: 0 "Sustain" (input gain, dB), 1 "Release" (s), 2 "Ratio", 3 "Level" (dB).
*/
class AltecCompr : public CompressorModel
{
public:
    /** attackSeconds sets the detector's attack and its smoothing; its owners use 0.02. */
    explicit AltecCompr (float attackSeconds = 0.02f);

    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter (int index, float native, int convertOnly) override;

private:
    void updateRelease();

    float attackTime;
};

/**
    Compressor pedal model: the gain-factor detector law with a wet/dry mix.
    Parameters: 0 "Sustain" (input gain, dB), 1 "Release" (s), 2 "Level" (dB), 3 "Mix" (%).
*/
class RossCompr : public CompressorModel
{
public:
    RossCompr();

    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

private:
    void updateRelease();

    CompressorCore::SmoothedGain mix;
    int channels = 1;
};
