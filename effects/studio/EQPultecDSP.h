#pragma once

#include "effects/circuits/HarmonicsStage.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/** A normalised control that moves by a fixed step once per block until it reaches its target. */
struct StepGlide
{
    float value = 0.0f;
    float target = 0.0f;
    bool active = false;
    float step = 0.01f;

    /** One step; true while the glide was active (including the step that lands). */
    bool advance();
    /** A new target; a glide set to its own value still reports one step. */
    void setTarget (float t)
    {
        target = t;
        active = true;
    }
};

/**
    The passive program equaliser with a tube output stage: input level with calibration, the
    passive low network (boost and attenuation on one second-order network), a high peak with
    bandwidth and a high attenuation shelf, three mid bands, third-order low and high cuts, an
    input clipper, a polynomial or harmonics-stage saturation (optionally 2x oversampled) and a
    fixed output colouring. Draws its own response curve and reports a saturation meter.
*/
class EQPultecDSP : public TEffect
{
public:
    static constexpr int kParamCount = 27;
    static constexpr int kCurvePoints = 1024;
    enum Param
    {
        kCutsOn,
        kInLevel,
        kOutLevel,
        kClipper,
        kMidOn,
        kMidLevel,
        kPeakFreq,
        kPeakBoost,
        kDpFreq,
        kDpBoost,
        kPeak3Freq,
        kPeak3Boost,
        kEqpOn,
        kEqpLevel,
        kLowBoost,
        kLowAtten,
        kLowCps,
        kBandwidth,
        kHighBoost,
        kHighAtten,
        kHighKcs,
        kAttenSel,
        kHighCut,
        kLowCut,
        kOversampling,
        kCalibration,
        kSaturationType
    };
    /** getDisplayData kinds. */
    enum CurveKind
    {
        kFrequencyToPosition = 3,
        kPositionToFrequency = 5,
        kResponseDb = 6
    };

    EQPultecDSP();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    /** Kind 3: position of values[0] Hz on a log axis of count points from 22 Hz to 20 kHz;
        kind 5: the frequency of position values[0]; kind 6: count response values in dB
        (at most 1024). Answers the position, the frequency, or the number of values written. */
    int getDisplayData (int kind, float* values, int count) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** The saturation activity 0..1 (the kind is not read). */
    float getMeterValue (int kind) override;

    static const ParamDesc* parameterTable();

    const BiquadSection& lowNetwork() const { return lowNet[0]; }
    const BiquadSection& highPeakSection() const { return highPeak[0]; }
    const BilinSection& highShelfSection() const { return highShelf[0]; }
    const BiquadSection& midBand (int band) const { return mids[band][0]; }

private:
    void designPassive (bool useTargets);
    void designMids();
    void designCuts();
    void designFixed();
    void designSaturationLowPass();
    void configureHarmonics();
    void configureInputClipper();
    void polynomialSaturation (int c, float* x);
    void harmonicsSaturation (int c, SampleBlock& x);
    void refillCurve (int n);

    float fs = 0.0f;
    int channels = 2;
    bool curveChanged = true;
    int curveCount = 0;
    float curve[kCurvePoints] = {};
    BlockSmoother inLevel, outLevel, midLevel, eqpLevel;
    float calibration = 1.0f;
    bool midOn = true, eqpOn = true, cutsOn = true, oversample = false, clipActive = false, polynomial = true;
    float peakFreq = 1.0f, dpFreq = 1.0f, peak3Freq = 1.0f, lowCps = 2.0f, highKcs = 2.0f, attenSel = 1.0f;
    float highCut = 1.0f, lowCut = 1.0f;
    float boosts[3] = {};
    StepGlide highBoost, highAtten, lowBoost, bandwidth, lowAtten;
    BiquadSection designLowNet, designHighPeak;
    BilinSection designHighShelf;
    BiquadSection lowNet[2], highPeak[2];
    BilinSection highShelf[2];
    BiquadSection mids[3][2];
    BiquadSection lowCut2[2], highCut2[2];
    BilinSection lowCut1[2], highCut1[2];
    BiquadSection bump[2];
    BilinSection lowPass32k[2], highPass9[2];
    BiquadSection saturationLowPass[2];
    /** The up-sampler, main decimator and dry alignment of each channel's non-linear part. */
    Oversampler oversampler[2];
    /** The decimator of the harmonic term, so that it never shares a state with the main path. */
    Oversampler harmonicDown[2];
    HarmonicsStage stages[2];
    Clipper inputClipper, saturationClipper;
    float drive = 1.0f;
    float meter = 0.0f;
    alignas (16) float upBuffer[64] = {};
    SampleBlock work, product, half;
};
