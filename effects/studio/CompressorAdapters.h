#pragma once

#include "effects/circuits/CompressorModels.h"
#include "effects/models/TEffect.h"

/**
    A model that puts an input trim of -12..+12 dB in front of an inner compressor
    model. One parameter index is the trim's own; every other index, the rate, the
    reset and the parameter table are the inner model's.
*/
class InputTrimAdapter : public TEffect
{
public:
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /**
        Runs one block through each of count models as their process does, the compressors' detector
        loops side by side. False, with nothing run, unless every model is a trimmed studio compressor.
    */
    static bool processSideBySide (TEffect* const* models, SampleBlock* const* outputs, SampleBlock* const* inputs,
                                   const int* sideChannels, int count);

protected:
    /** trimIndex is the adapter's own parameter; side chains reach the inner model when passSideChannels. */
    InputTrimAdapter (TEffect& innerModel, int trimIndex, bool passSideChannels);

private:
    /** Steps the trim and fills the scratch blocks from inputs; answers the side channels passed on. */
    int trimInputs (SampleBlock* inputs, int sideChannels);

    TEffect& inner;
    const int trimIndex;
    const bool passSideChannels;
    float trimGain = 1.0f;
    float smoothedTrim = 1.0f;
    int channels = 2;
    /** Trimmed main channels, then the side channels. */
    SampleBlock scratch[4];
};

/** Model 17: the compressor pedal behind an input trim on parameter 3 (which hides the pedal's "Mix"). */
class LumoraRSS : public InputTrimAdapter
{
public:
    LumoraRSS() : InputTrimAdapter (pedal, 3, false) {}

private:
    RossCompr pedal;
};

/** Model 18: the studio compressor (attack 0.02 s) behind an input trim on parameter 4; side chains pass on. */
class LumoraVariMu : public InputTrimAdapter
{
public:
    LumoraVariMu() : InputTrimAdapter (compressor, 4, true) {}

    CompressorCore& getCore() { return compressor.getCore(); }

private:
    AltecCompr compressor {0.02f};
};
