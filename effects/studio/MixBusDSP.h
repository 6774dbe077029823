#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DelayItem.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/**
    One analog console path (a channel or the mix bus) in three voicings: a low-frequency
    limiter loop, drive and output clipping, emphasis shelves, a tone section, a per-instance
    component-tolerance filter, crosstalk between the channels and two meters.
*/
class MixBusDSP : public TEffect
{
public:
    static constexpr int kParamCount = 10;
    static constexpr int kToleranceRows = 17;
    enum Param
    {
        kConsoleModel,
        kInputTrim,
        kMixLevel,
        kTolerance,
        kMeterMode,
        kInstance,
        kPower,
        kChannelBus,
        kMeterCalibration,
        kMeterFullScale
    };

    MixBusDSP();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** Kind 0: meter 1; kind 1: meter 2 (meter 1 with one channel); dB, -10000 below 0.0001. */
    float getMeterValue (int kind) override;
    void decayMeters (int elapsedMs) override;

    static const ParamDesc* parameterTable();
    /** Row r of the tolerance table (four factors). */
    static const float* toleranceRow (int r);

    /** The crosstalk level h of the current voicing and mode. */
    float crosstalkLevel() const { return crosstalk; }
    const BiquadSection& toleranceSection (int channel) const { return tolerance[channel]; }
    const BiquadSection& toneSection (int channel) const { return tone[channel]; }
    int voicingIndex() const { return voicing; }

private:
    void setUpVoicing (int v);
    const float* rowFor (int channel) const;

    float fs = 0.0f;
    int channels = 2;
    int voicing = -1;
    float trimDb = 0.0f, mixDb = 0.0f;
    bool toleranceOn = true;
    int instance = 0;
    int power = 1;
    int bus = 0;
    BlockSmoother trim, mix;
    float driveFactor = 4.0f;
    float crosstalk = 0.0f;
    BasicDelay lines[2] = {BasicDelay (1024), BasicDelay (1024)};
    LevelDetector meters[2];
    Clipper lowLimiter, driveClipper, outputClipper[2];
    BiquadSection lowPass3Hz[2], tone[2], tolerance[2];
    BilinSection inputShelf[2], outputShelf[2], highPassA[2], highPassB[2], crosstalkHighPass[2];
    SampleBlock work, bleed[2];
};
