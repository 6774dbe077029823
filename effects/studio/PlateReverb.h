#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/DelayItem.h"
#include "effects/models/LosslessAllPassLFO.h"
#include "effects/studio/RebuildingReverb.h"

#include <atomic>
#include <memory>

/**
    Plate reverberator: a predelay with regeneration, four input diffusers and a tank of two
    cross-fed halves (modulated all-pass, delay, low-pass, all-pass, delay, two-shelf damping).
    Fourteen taps per side read the stereo output out of the tank lines. Every length is a
    whole number of samples at 29.8 kHz scaled by the rate and the Size setting; a Size
    change fades the tank out, rebuilds it and fades it back in.
*/
class PlateReverb : public RebuildingReverb
{
public:
    enum Param
    {
        kTime, kSize, kDiffusion, kShape, kHigh, kWet, kLow, kLowFreq, kHighFreq, kMotion, kRtHC, kDry,
        kPredelay, kRegen, kPredelaySync, kPredelayBeats, kMixOffset, kNumParams
    };

    PlateReverb();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** The tank's gain per half loop. */
    float getTankGain() const { return tankGain; }
    int getPredelaySamples() const { return predelay->getDelay(); }
    /** Tank delay A1, A2, B1, B2 by index 0..3. */
    int getTankDelay (int i) const;
    const BiquadSection& getDamping() const { return dampingA; }
    const BilinSection& getRtHC() const { return rtHcA; }

private:
    struct Tap
    {
        DelayItem* line;
        float constant;
        float sign;
        bool shaped;
    };

    void rebuildGeometry() override;
    void updateDamping();
    void updateDiffusion();
    void updateMotion();
    void updatePredelay();
    /** One side's sum of seven taps. */
    void readTaps (float* out, const int* offsets, const Tap* taps, float shape) const;

    std::unique_ptr<Comb> predelay;
    AllPass diffuser[4] { AllPass (16384), AllPass (16384), AllPass (16384), AllPass (16384) };
    LosslessAllPassLFO modA { 16384 }, modB { 16384 };
    AllPass allPassA { 32768 }, allPassB { 32768 };
    BasicDelay delayA1 { 32768 }, delayA2 { 32768 }, delayB1 { 32768 }, delayB2 { 32768 };
    BilinSection inputHighPass, rtHcA, rtHcB;
    BiquadSection dampingA, dampingB;
    SampleBlock work0, work1, work2, outA, outB;
    Tap leftTaps[7] {}, rightTaps[7] {};
    int leftOffsets[7] {}, rightOffsets[7] {};

    std::atomic<float> sizeFactor { 0.8f };
    float diffusion = 0.5f;
    float motion = 0.5f;
    float predelaySeconds = 0.0f;
    float decayTime = 1.5f;
    float lowFreq = 200.0f, lowMultiplier = 0.9f;
    float highFreq = 5000.0f, highMultiplier = 0.4f;
    float rtHcFreq = 18000.0f;
    bool predelaySync = false;
    float beatLength = 1.0f;
    float tankGain = 0.0f;
    float shape = 0.5f, shapeTarget = 0.5f;
    float mixOffset = 0.0f;
};
