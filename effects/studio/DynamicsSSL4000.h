#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/DynamicsSupport.h"
#include "effects/studio/SectionedDynamics.h"

/**
    One section of the console bus compressor: a feedback compressor whose gain is an
    exponential function of a control voltage charged through switchable attack and release
    resistors (an automatic release adds a second capacitor).
*/
struct SslChannel
{
    SslChannel();

    /** Stores rate and channel count; control low-pass, sidechain high-passes, network. */
    void setRate (float rate, int numChannels);
    void setThreshold (float norm);
    void setRatio (float norm);
    void setAttack (float norm);
    /** The top of the range switches to the automatic release, moving charge between the
        two capacitors. */
    void setRelease (float norm);
    /** High-pass at the Sidechain frequency above 20 Hz, a pass-through at or below. */
    void setSidechainFilter();
    /** The RC network's per-sample coefficients. */
    void updateNetwork();
    void updateTargets();
    void reset();
    /** One block; with external set the detector listens to the sidechain blocks after the
        channels. */
    void process (SampleBlock* out, const SampleBlock* in, int external);

    float rate = 44100.0f;
    int channels = 1;
    BlockSmoother inputGain;
    float inputValue = 1.0f;
    BlockSmoother makeUp;
    float makeUpValue = 1.0f;
    float soloFactor = 1.0f;
    /** Ratio factor R and the ratio's knee clipper Q. */
    float ratio = 7.0f;
    Clipper kneeClip;
    /** The attack law's clipper K and resistor. */
    Clipper attackClip;
    float attackResistor = 820.0f;
    float releaseResistor = 180000.0f;
    bool autoRelease = false;
    float threshold = 0.0f;
    double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
    /** Charge of the main capacitor and of the automatic release's second capacitor. */
    double vm = 0.0, va = 0.0;
    float cv = 0.0f;
    BilinSection controlLowPass;
    BilinSection sidechain[2];
    float sidechainFrequency = 10.0f;
    /** Gain reduction in dB (negative) at the start of the last block. */
    float gainReductionDb = 0.0f;
    float fullScale = 0.0f;

private:
    SampleBlock detectA, detectB, control;
};

/**
    Console bus compressor: threshold, ratio, attack, release (with an automatic position),
    make-up and a sidechain high-pass, stereo or mid/side sections with solos, an external
    sidechain, a parallel mix and an output level, at the host rate.
*/
class DynamicsSSL4000 : public SectionedDynamics<SslChannel>
{
public:
    static constexpr int kNumParams = 20;
    enum Param
    {
        kThreshold,
        kAttack,
        kRatio,
        kRelease,
        kMakeUp,
        kSideThreshold,
        kSideAttack,
        kSideRatio,
        kSideRelease,
        kSideMakeUp,
        kGain,
        kMode,
        kSidechain,
        kParallel,
        kOutput,
        kMeterCalibration,
        kMeterFullScale,
        kGainReductionFullScale,
        kMidSolo,
        kSideSolo
    };

    DynamicsSSL4000();

    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0/1 gain reduction, 2-5 levels; 1, 3 and 5 only in mid/side mode. */
    float getMeterValue (int kind) override;

    static const ParamDesc* parameterTable();

private:
    void applyParameter (int index, float native, float norm) override;
    BlockSmoother parallel, output;
    /** Mid, mid sidechain, side, side sidechain. */
    SampleBlock midSideBlocks[4];
    SampleBlock results[2];
};
