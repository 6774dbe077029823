#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/TEffect.h"

/**
    Analog-style octave divider: each input cycle flips a square one octave down,
    which flips a second one two octaves down; both follow the input's envelope
    and are added to the dry input.
*/
class Octaver : public TEffect
{
public:
    Octaver();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

private:
    /** Target and smoothed value of a level. */
    struct Level
    {
        float target = 1.0f;
        float value = 1.0f;
        void step();
    };

    struct Channel
    {
        BilinSection inputHighPass, outputHighPass, outputLowPass;
        BiquadSection inputLowPass, sub1Tone, sub2Tone;
        float envelope = 0.0f;
        float positivePeak = 0.0f;
        float negativePeak = 0.0f;
        float sub1 = 1.0f;
        float sub2 = 1.0f;
        bool armed = false;
        Level sub1Level, sub2Level, outLevel;
    };

    void designFilters();
    void setTone (float t);
    void processChannel (Channel& c, float* out, const float* in);

    float sampleRate = 0.0f;
    float envelopeAttack = 0.0f;
    float envelopeRelease = 0.0f;
    float trackAttack = 0.0f;
    float trackRelease = 0.0f;
    float tone = 0.5f;
    float exponent = 1.0f;
    float compensation = 1.0f;
    Channel channel[2];
};
