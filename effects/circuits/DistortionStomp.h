#pragma once

#include "effects/circuits/CompressorCore.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/FilterStack.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"

#include <atomic>

/**
    A family of overdrive, distortion and fuzz pedals: input filters, an optional octave
    rectifier or bias shift, a drive gain, a clipper at twice the rate, output filters and
    a level. The variant, fixed at construction, picks the knob set, the circuit filters,
    the clipping curve and how each knob moves them.
*/
class DistortionStomp : public TEffect
{
public:
    /** Pedal variants; the numbers are the ones the model factory passes. */
    enum Variant
    {
        kScreamer = 0,
        kBluesDriver = 1,
        kDistortionPlus = 2,
        kRat = 3,
        kMetalZone = 4,
        kGrunge = 5,
        kFuzzFace = 6,
        kOctaveFuzz = 7,
        kDistortion1 = 8,
        kBigMuff = 9,
        kToneBender = 10,
        kOverdrive250 = 11,
        kSuperOverdrive = 13
    };

    /** True for the variants this class models. */
    static bool isVariant (int variant);

    explicit DistortionStomp (int variant);

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    int getVariant() const { return variant; }
    /** Target of the drive gain (before the 2x clipper). */
    float getDriveTarget() const { return drive.target; }
    /** Target of the output level gain. */
    float getLevelTarget() const { return level.target; }
    bool isOctaveOn() const { return octave; }

    /** Switches the input filters, the drive and clipping stage and the output filters in
        (non-zero) or out; all are in after construction. */
    void setStageSwitches (int inputFilter, int driveStage, int outputFilter);
    /** Whether stage (0 input filter, 1 drive, 2 output filter) is switched in. */
    bool isStageOn (int stage) const { return stage >= 0 && stage < 3 && stageOn[stage]; }

private:
    enum Block
    {
        kInput = 0,
        kOutput = 1,
        kEqualiser = 2
    };

    void setupVariant();
    struct Channel;
    /** Octave or bias stage, drive gain and the oversampled clipper on one channel's block. */
    void driveAndClip (Channel& c, float* x, float g);
    void updateDrive();
    void updateTone();
    void updateLevel();
    void updateHigh();
    void updateMid();
    void applyKnob (int index);

    /** Loads the first-order template into lane of block on both channels. */
    void loadFirst (int block, int lane);
    /** Loads the second-order template into lane of block on both channels. */
    void loadSecond (int block, int lane);
    void loadSecond (int block, int lane, double b2, double b1, double b0, double a2, double a1, double a0);
    void loadFirst (int block, int lane, float b1, float b0, float a1, float a0);

    int parameterCount() const;
    const ParamDesc* table() const;

    struct Channel
    {
        BiquadStack stacks[3];
        BilinSection octaveHighPass;
        Oversampler oversampler;
        float bias = 0.0f;
    };

    const int variant;
    float sampleRate = 0.0f;
    int channelCount = 1;
    float knobs[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

    BilinSection first;
    BiquadSection second;
    Clipper clipper;
    bool drivenPlusDry = false;
    bool biasShift = false;
    bool octave = false;
    float biasAttack = 0.0f;
    float biasRelease = 0.0f;

    CompressorCore::SmoothedGain drive {0.0f, 0.0f};
    CompressorCore::SmoothedGain level {0.0f, 0.0f};

    Channel channel[2];
    /** Written by the parameter thread, read by the audio thread. */
    std::atomic<bool> stageOn[3] = {true, true, true};
    alignas (16) float work[128] = {};
};

/** The grunge pedal (variant 5) with its Low knob turned fully up at construction. */
class LumoraDiode69 : public DistortionStomp
{
public:
    LumoraDiode69();
};
