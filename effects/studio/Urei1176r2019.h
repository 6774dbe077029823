#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/DynamicsSupport.h"
#include "effects/studio/SectionedDynamics.h"
#include "effects/studio/Urei1176.h"

/** One section of the leaner FET limiter: the detector runs twice per sample (on the
    half-sample between two sidechain samples, then on the sample), and a fixed saturation
    chain follows the gain. */
struct FetChannel2019
{
    FetChannel2019();

    /** Stores rate and channel count, configures the law and designs the output chain. */
    void setRate (float rate, int numChannels);
    /** Detector law from Ratio, Attack and Release, stepping at twice the rate. */
    void configure();
    void reset();
    /** One block: inputs holds the channels, then side sidechain blocks. */
    void process (SampleBlock* out, const SampleBlock* in, int side);

    float rate = 44100.0f;
    int channels = 1;
    int ratio = 0;
    BlockSmoother inputGain;
    BlockSmoother outputGain;
    float attackSetting = 0.5f;
    float releaseSetting = 0.5f;
    FetDetectorLaw law;
    double s = 0.0;
    float previous[2] = {};
    BilinSection preHighPass[2], lowPass[2], finalHighPass[2];
    Clipper clipper;
    float heldGain = 1.0f;

private:
    SampleBlock square;
};

/**
    The later revision of the FET limiter: the same gain law, ratios and RC timing and the
    same stereo / mid-side arrangement, without oversampling, revisions, master levels or
    harmonics colouring; a fixed saturation chain follows the gain.
*/
class Urei1176_r2019 : public SectionedDynamics<FetChannel2019>
{
public:
    static constexpr int kNumParams = 14;

    Urei1176_r2019();

    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0/1 gain reduction, 2-5 levels; 1, 3 and 5 only in mid/side mode; others 0. */
    float getMeterValue (int kind) override;
    /** Switching it back on clears it, as the plain models do. */
    void setActive (int isActive) override { TEffect::setActive (isActive); }

private:
    void applyParameter (int index, float native, float norm) override;
    BlockSmoother mix;
    SampleBlock work[4];
    SampleBlock results[2];
};
