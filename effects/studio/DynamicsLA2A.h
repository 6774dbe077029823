#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/DynamicsSupport.h"
#include "effects/studio/SectionedDynamics.h"

/**
    One section of the optical leveller: the light state of the optical cell with its
    program-dependent two-stage release sets a photo-resistance (1 megohm dark to about
    1 kilohm) that divides the audio; an input stage adds harmonics.
*/
struct OpticalChannel
{
    OpticalChannel();

    /** Stores rate and channel count, then designs every filter and time constant. */
    void setRate (float rate, int numChannels);
    /** The sidechain peak of the Sidechain setting, on both channels. */
    void setSidechainFilter();
    /** High-passes, attack, both releases and the meter ballistics at the rate and modifier. */
    void setTimeConstants();
    /** Treble factor, input-stage clipper and tone sections of the Model, then time constants. */
    void configureModel();
    /** Make-up value of a 0..1 Gain setting. */
    void setGain (float norm);
    /** Make-up target = make-up value x solo factor. */
    void updateTargets();
    void reset();

    /** The input stage of one channel, in place. */
    void processHarmonics (float* block);
    /** One block: inputs holds the channels, then side sidechain blocks. */
    void process (SampleBlock* out, const SampleBlock* in, int side);

    float rate = 44100.0f;
    int channels = 1;
    int compLimit = 0;
    /** 0 LA-2A, 1 LA-3A. */
    int model = 0;
    float modifier = 1.0f;

    BlockSmoother peakReduction;
    /** The normalised Peak Reduction setting. */
    float peakSetting = 0.0f;
    BlockSmoother makeUp;
    float makeUpValue = 1.0f;
    float soloFactor = 1.0f;

    float sidechainSetting = 0.0f;
    BiquadSection sidechain[2];

    float resistance = 1000000.0f;
    double light = 0.0;
    double attack = 0.0, fastRelease = 0.0, slowRelease = 0.0;

    BilinSection trebleHighPass[2];
    float trebleFactor = -0.55f;

    BiquadSection toneP1, inputLowPass, toneP2;
    Clipper inputClip;
    BilinSection inputHighPass;
    float drive = 1.0f;
    float harmonicsMeter = 0.0f;

    Clipper cellClip;

    /** Gain-reduction reading in dB, the held value it follows, and the ballistics. */
    float gainReductionDb = 0.0f;
    float heldDb = 0.0f;
    float meterRise = 0.0f;
    float meterFall = 0.0f;

private:
    SampleBlock sc, sc2, gain, cell, stage;
};

/**
    Optical leveller: LA-2A or LA-3A behaviour, compress or limit, stereo-linked or mid/side
    sections with solos, an input stage with harmonics, a parallel mix and 1x, 2x or 4x
    oversampling.
*/
class DynamicsLA2A : public SectionedDynamics<OpticalChannel>
{
public:
    static constexpr int kNumParams = 19;
    enum Param
    {
        kGain,
        kPeakReduction,
        kCompLimit,
        kSideGain,
        kSidePeakReduction,
        kSideCompLimit,
        kModel,
        kInLevel,
        kMidSideMode,
        kSidechain,
        kParallel,
        kOutput,
        kMeterCalibration,
        kMeterFullScale,
        kHarmonics,
        kMidSolo,
        kSideSolo,
        kOversampling,
        kTimeConstant
    };

    DynamicsLA2A();

    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0/1 gain reduction, 2-5 levels, 6/7 harmonics of the input stages. */
    float getMeterValue (int kind) override;

    static const ParamDesc* parameterTable();

private:
    void applyParameter (int index, float native, float norm) override;
    void processPair (SampleBlock* out, const SampleBlock* in, int side);

    BlockSmoother inLevel, mix, output;
    SampleBlock dry[2];
    /** Mid, mid sidechain, side, side sidechain. */
    SampleBlock midSideBlocks[4];
    SampleBlock work[4];
    SampleBlock results[2];
};
