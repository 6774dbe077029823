#pragma once

#include "effects/circuits/ParameterGlide.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/**
    The British console channel strip: input gain with optional class-A colouring, a four-band
    equaliser (low shelf, two mid bells, high shelf) from component-level networks, third-order
    high-pass and low-pass filters, an output colouring stage and level, optional 2x
    oversampling of both colouring stages. One or two channels with the same settings.
*/
class Neve1084 : public TEffect
{
public:
    static constexpr int kParamCount = 24;
    enum Param
    {
        kGain,
        kHighFreq,
        kHighGain,
        kHighPower,
        kMid1Freq,
        kMid1Gain,
        kMid1Q,
        kMid1Power,
        kMid2Freq,
        kMid2Gain,
        kMid2Q,
        kMid2Power,
        kLowFreq,
        kLowGain,
        kLowPower,
        kHpfFreq,
        kHpfMute,
        kLpfFreq,
        kLpfMute,
        kCue,
        kPhase,
        kEqPower,
        kLevel,
        kOversampling
    };
    /** Which band the cue solos. */
    enum Cue
    {
        kCueNone,
        kCueLow,
        kCueMid2,
        kCueMid1,
        kCueHigh
    };

    Neve1084();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    float getMeterValue (int) override { return 0.0f; }

    static const ParamDesc* parameterTable();

    /** Channel 0's equaliser sections, for the owner's display and for tests. */
    const BiquadSection& lowSection() const { return low[0]; }
    const BilinSection& lowFirstSection() const { return lowFirst[0]; }
    const BiquadSection& mid1Section() const { return mid1[0]; }
    const BiquadSection& mid2Section() const { return mid2[0]; }
    const BiquadSection& highSection() const { return high[0]; }
    const BiquadSection& highPassSection() const { return highPass[0]; }
    const BilinSection& highPassFirstSection() const { return highPassFirst[0]; }
    const BiquadSection& lowPassSection() const { return lowPass[0]; }
    const BilinSection& lowPassFirstSection() const { return lowPassFirst[0]; }
    float inputGainTargetValue() const { return inputGainTarget; }
    bool colourationOn() const { return preampOn; }

private:
    void designHigh();
    void designMid (BiquadSection* band, float freq, float gain, float q, bool off, int cueValue);
    void designLow();
    void designHighPass();
    void designLowPass();
    void designColourationLowPasses();
    void copyToSecondChannel (BiquadSection* s);
    void preColouration (int c, float* x);
    /** Channel c's section s[c] on blocks[c], both channels side by side when there are two. */
    void runSections (BiquadSection* s, SampleBlock* blocks);
    void outColouration (int c, float* x);

    int channels = 2;
    float fs = 0.0f;
    BiquadSection low[2], mid1[2], mid2[2], high[2], highPass[2], lowPass[2];
    BilinSection lowFirst[2], highFirst[2], highPassFirst[2], lowPassFirst[2];
    BiquadSection preLowPass[2], outLowPass[2];
    BilinSection preDcBlock[2], outDcBlock[2];
    Clipper preClipper, outClipper;
    Oversampler preOversampler[2], outOversampler[2];
    alignas (16) float upBuffer[64] = {};
    alignas (16) float lowPassBuffer[64] = {};
    float inputGainTarget = 1.0f, inputGain = 1.0f;
    float gainValue = 1.0f, polarity = 1.0f;
    float levelTarget = 1.0f, level = 1.0f;
    circuit::ParameterGlide lowGainGlide, lowFreqGlide, highPassGlide;
    float highFreq = 0.5f, highGain = 0.5f;
    float mid1Freq = 0.5f, mid1Gain = 0.5f, mid1Q = 0.5f;
    float mid2Freq = 0.5f, mid2Gain = 0.5f, mid2Q = 0.5f;
    float lpfFreq = 0.5f;
    bool highOff = false, mid1Off = false, mid2Off = false, lowOff = false;
    bool highPassMuted = false, lowPassMuted = false;
    int cue = kCueNone;
    bool eqOff = false;
    bool preampOn = false;
    bool oversample = false;
};
