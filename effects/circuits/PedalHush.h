#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/TEffect.h"

/**
    A single-knob noise-reduction pedal: a level detector on the (high-passed) input drives
    a 1:2 downward expander that turns down everything above a 40 Hz band split while the
    signal stays below the threshold; the part below the split passes unchanged.
*/
class PedalHush : public TEffect
{
public:
    PedalHush();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** The smoothed gain at the start of the last block (1 is no reduction). */
    float getGainReading() const { return gainReading; }
    /** Linear amplitude below which the expander acts. */
    float getThreshold() const { return threshold; }

private:
    int channelCount = 2;
    float sampleRate = 44100.0f;
    BilinSection detectorHighPass;
    BilinSection gainSmoother;
    BilinSection bandSplit[2];
    float attack = 0.0f;
    float release = 1.0f;
    float threshold = 0.1f;
    float envelope = 0.0f;
    float gainReading = 0.0f;
};
