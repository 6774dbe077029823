#pragma once

#include "effects/circuits/HarmonicsStage.h"
#include "effects/models/BilinSection.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/DynamicsSupport.h"
#include "effects/studio/SectionedDynamics.h"

/** Gain of the FET for a control voltage s: 1 / (100 s^2 + 1) above 0, else 1. */
inline double fetGainFactor (double s)
{
    return s > 0.0 ? 1.0 / (100.0 * s * s + 1.0) : 1.0;
}

/** Input gain in dB of an Input setting: the off value floored at -100 dB, then +24 dB. */
inline float fetInputDb (float native)
{
    return (native > -100.0f ? native : -100.0f) + 24.0f;
}

/**
    The mid/side split of the FET limiters: mid = (L + R) / 2 and side = (L - R) / 2 into
    out and into work (mid, mid sidechain, side, side sidechain), the sidechains from the
    side external blocks after the two channels.
*/
void splitFetMidSide (SampleBlock* out, SampleBlock* work, const SampleBlock* in, int side);

/**
    The FET limiter's detector: the ratio's bias and slope, and the program-dependent attack
    and release taken from the RC values of the timing network.
*/
struct FetDetectorLaw
{
    float bias = -0.32f;
    float slope = 1.0f;
    double attack = 0.0;
    double release = 0.0;

    /**
        ratio 0..4 (others as 0), attack and release settings 0..1, the attack resistor's
        add-on in ohms and the rate at which step() runs.
    */
    void configure (int ratio, float attackSetting, float releaseSetting, float attackAddOn, double stepRate);

    /** Moves the control voltage s by one detector step for the sidechain level x. */
    double step (double s, float x) const
    {
        const double d = double ((x + bias) * slope);
        if (d > s) return s + (d - s) * attack - s * release;
        return s - s * release;
    }
};

/** One section of the FET limiter: a shared control voltage for one or two channels, the
    low-frequency desensitising shelf in its sidechain and the output-amplifier colouring. */
struct FetChannel
{
    FetChannel();

    /** Stores the section rate and channel count, then configures the law, stages and shelf. */
    void setRate (float rate, int numChannels);
    /** Detector law and output stage from Ratio, Attack, Release and Revision. */
    void configure();
    /** The sidechain shelf of LF Sens dB below about 90 Hz. */
    void setLfSensitivity();
    /** Output target = output value x solo factor. */
    void updateTargets();
    void reset();
    /** One block: inputs holds the channels, then side sidechain blocks. */
    void process (SampleBlock* out, const SampleBlock* in, int side);

    float rate = 44100.0f;
    int channels = 1;
    int ratio = 0;
    int revision = 1;
    BlockSmoother inputGain;
    BlockSmoother outputGain;
    float outputValue = 1.0f;
    float soloFactor = 1.0f;
    float attackSetting = 0.5f;
    float releaseSetting = 0.5f;
    FetDetectorLaw law;
    double s = 0.0;
    BilinSection sidechain[2];
    float lfSensitivity = 0.0f;
    HarmonicsStage stages[2];
    /** The FET's gain factor, followed slowly, for the gain-reduction meter. */
    float heldGain = 1.0f;

private:
    SampleBlock detect[2];
    SampleBlock product;
};

/**
    FET peak limiter: five ratios, program-dependent attack and release, three hardware
    revisions of the output amplifier, stereo-linked or mid/side sections with solos, a
    parallel mix, master levels and 1x, 2x or 4x oversampling.
*/
class Urei1176 : public SectionedDynamics<FetChannel>
{
public:
    static constexpr int kNumParams = 23;
    enum Param
    {
        kInput,
        kOutput,
        kAttack,
        kRelease,
        kRatio,
        kSideInput,
        kSideOutput,
        kSideAttack,
        kSideRelease,
        kSideRatio,
        kMode,
        kParallel,
        kMeterCalibration,
        kMeterFullScale,
        kMidSolo,
        kSideSolo,
        kRevision,
        kMasterIn,
        kMasterOut,
        kHarmonics,
        kLfSens,
        kOversampling,
        kOutPostParallel
    };

    Urei1176();

    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0/1 gain reduction, 2-5 levels, 6/7 harmonics; 1, 3, 5, 7 only in mid/side mode. */
    float getMeterValue (int kind) override;

    static const ParamDesc* parameterTable();

private:
    void applyParameter (int index, float native, float norm) override;
    void processPair (SampleBlock* out, const SampleBlock* in, int side);

    BlockSmoother mix, masterIn, masterOut;
    float dryOutput = 1.0f;
    float drySideOutput = 1.0f;
    bool postParallel = false;
    SampleBlock work[4];
    SampleBlock results[2];
};
