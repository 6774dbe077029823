#pragma once

#include "effects/circuits/ParameterGlide.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"

/**
    The console equaliser with switchable band shapes: low and high bands as shelves or bells,
    two mid bells with proportional Q, a 30 Hz to 20 kHz band-pass switch, a polynomial
    saturation stage (optionally 2x oversampled), input and output gain and a band solo.
*/
class TAPI550A : public TEffect
{
public:
    static constexpr int kParamCount = 20;
    enum Param
    {
        kGain,
        kOutLevel,
        kHighFreq,
        kHighGain,
        kHighMode,
        kHighPower,
        kMid1Freq,
        kMid1Gain,
        kMid1Power,
        kMid2Freq,
        kMid2Gain,
        kMid2Power,
        kLowFreq,
        kLowGain,
        kLowMode,
        kLowPower,
        kBpfPower,
        kCue,
        kOversampling,
        kSaturation
    };
    enum Cue
    {
        kCueNone,
        kCueLow,
        kCueMid2,
        kCueMid1,
        kCueHigh
    };

    TAPI550A();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** The saturation activity: (min(3 max(meter - 0.2, 0), 1))^2 for any kind. */
    float getMeterValue (int kind) override;

    static const ParamDesc* parameterTable();
    /** Knob position -1..1 to dB: 10 dB a unit to +-6 dB, 15 dB a unit beyond, +-12 dB at the ends. */
    static float gainLaw (float x);
    /** The band frequency in Hz of a 0..1 knob on the band's row (0 low, 1 mids, 2 high). */
    static float bandFrequency (int row, float knob);

    const BiquadSection& lowSection() const { return low[0]; }
    const BiquadSection& mid1Section() const { return mid1[0]; }
    const BiquadSection& mid2Section() const { return mid2[0]; }
    const BiquadSection& highSection() const { return high[0]; }

private:
    void designBell (BiquadSection* band, float frequency, float gain, bool cued);
    void designLow();
    void designMid (BiquadSection* band, float freq, float gain, bool off, int cueValue);
    void designHigh();
    void designBandPass();
    void designSaturationLowPass();
    void saturate (int c, float* x);

    int channels = 2;
    float fs = 0.0f;
    BiquadSection low[2], mid1[2], mid2[2], high[2];
    BiquadSection bandPassHigh[2], bandPassLow[2], saturationLowPass[2];
    BilinSection dcBlock[2];
    Clipper clipper;
    Oversampler oversampler[2];
    SampleBlock copyBlock, termBlock;
    alignas (16) float upBuffer[64] = {};
    float inputGainTarget = 1.0f, inputGain = 1.0f, outputGainTarget = 1.0f, outputGain = 1.0f;
    circuit::ParameterGlide lowGainGlide;
    float highFreq = 0.5f, highGain = 0.5f, mid1Freq = 0.5f, mid1Gain = 0.5f;
    float mid2Freq = 0.5f, mid2Gain = 0.5f, lowFreq = 0.5f;
    bool highOff = false, mid1Off = false, mid2Off = false, lowOff = false;
    bool highBell = false, lowBell = false;
    bool bandPassOn = false, saturationOn = true, oversample = false;
    int cue = kCueNone;
    float meter = 0.0f;
};
