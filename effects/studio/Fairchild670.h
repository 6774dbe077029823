#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/DynamicsSupport.h"

/**
    One section of the variable-mu limiter: a feedback gain computer whose control voltage is
    the charge of a six-position RC time-constant network, followed by the tube output stage
    (tone filters, a soft clip and even harmonics).
*/
struct VariMuChannel
{
    /** Gains and levels 1, threshold 0, DC threshold 0.2, sidechain 40 Hz, Mode and Model 0. */
    VariMuChannel();

    /** Stores the rate in the section and its filters, then configures everything. */
    void setRate (float rate);
    /** The network of Mode and the filters, clippers and harmonics of Model. */
    void configure();
    /** High-pass at the sidechain frequency from 32 Hz up, a pass-through below. */
    void setSidechainFilter();
    /** Both detectors' threshold scale from a calibration in dB. */
    void setMeterCalibration (float dB);
    /** Clears the network, the filter states and the section's own meters. */
    void reset();

    /** Gain stage over 32 samples; sidechain may be null (the input then drives it).
        Returns the smoothed section level. */
    float processGain (float* out, const float* in, const float* sidechain);
    /** processGain without its closing tone filter, for owners that run two sections' filters at once. */
    float runGainComputer (float* out, const float* in, const float* sidechain);
    /** The output stage, in place, at the given section level. */
    void processHarmonics (float* block, float sectionLevel);
    /** processHarmonics of two sections, their tone filters side by side; each as its own would run. */
    static void processHarmonicsPair (VariMuChannel& a, float* blockA, float levelA, VariMuChannel& b,
                                      float* blockB, float levelB);
    /** The stages of processHarmonics: level and soft clip; even harmonics and level back; meters. */
    void clipOutput (float* block, float sectionLevel);
    void addHarmonics (float* block, float sectionLevel);
    void meterOutput (const float* block);

    /** Gain factor of the control voltage now: max(0.001, 1 - 10 s). */
    float gainFactor() const;

    // Time-constant network.
    double g0 = 0.0, g1 = 0.0, k = 0.0, h0 = 0.0, h1 = 0.0;
    double w = 0.00125;
    double leak = 0.0;
    double s = 0.0, s1 = 0.0, s2 = 0.0;

    BlockSmoother inputGain;
    BlockSmoother level;
    /** Threshold factor T and DC threshold D of the gain computer. */
    float threshold = 0.0f;
    float dcThreshold = 0.2f;

    BilinSection sidechainFilter;
    float sidechainFrequency = 40.0f;
    BiquadSection toneA, toneB, toneC;
    BilinSection postHighPass;
    Clipper outputClip, kneeClip;

    float rate = 44100.0f;
    int mode = 0;
    int model = 0;
    /** 0 for the Left/Mid section, 1 for the Right/Side section. */
    int sectionFlag = 0;
    float evenHarmonics = 0.25f;
    float harmonicsGain = 1.0f;
    float calibration = -14.0f;

    LevelDetector inputMeter, outputMeter;
    float gainReductionDb = 0.0f;
    float harmonicsMeter = 0.0f;
    SampleBlock scratch;
};

/**
    Two-channel variable-mu tube limiter with a feedback sidechain: left/right or lateral/
    vertical (mid/side) sections, stereo link, external sidechain inputs, a parallel mix and
    optional 2x oversampling.
*/
class Fairchild670 : public TEffect
{
public:
    static constexpr int kNumParams = 21;
    enum Param
    {
        kSideGain,
        kSideThreshold,
        kSideDcThreshold,
        kSideMode,
        kMidGain,
        kMidThreshold,
        kMidDcThreshold,
        kMidMode,
        kParallelMix,
        kLevel,
        kLatVert,
        kSideSidechain,
        kMidSidechain,
        kSideLevel,
        kMidLevel,
        kModel,
        kMeterCalibration,
        kMeterFullScale,
        kOversampling,
        kStereoLink,
        kHarmonics
    };

    Fairchild670();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    /** Refuses (answers -1, applies nothing) an index outside the table or a NaN. */
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0/1 gain reduction, 2/3 input, 4/5 output, 6/7 harmonics; even kinds the Right/Side
        section, odd kinds the Left/Mid section. */
    float getMeterValue (int kind) override;
    float getMeterValueOfKind (int kind, int value, int index) override;
    /** Stores the state only: bypassing never resets the model. */
    void setActive (int isActive) override;
    void decayMeters (int elapsedMs) override;

    static const ParamDesc* parameterTable();

    /** 0 Left/Mid, 1 Right/Side. */
    const VariMuChannel& section (int i) const { return sections[i]; }

private:
    void processPair (SampleBlock* out, const SampleBlock* in, int side);

    VariMuChannel sections[2];
    int channels = 2;
    float sampleRate = 44100.0f;
    BlockSmoother masterLevel;
    BlockSmoother mix;
    bool latVert = true;
    bool stereoLink = false;
    bool oversample = false;
    DynamicsOversampling oversampling2x;
    SampleBlock dry[2];
    SampleBlock temp[4];
};
