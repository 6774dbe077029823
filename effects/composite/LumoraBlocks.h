#pragma once

#include "effects/circuits/LumoraStages.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DizudodaDSPWrapper.h"
#include "effects/models/Oversampler.h"
#include "effects/models/SampleBlock.h"

/**
    A stereo soft clipper: an input gain that glides toward its target (0.08 of the way per
    frame, from 0 at construction), the left and right Clipper curves, optionally run at twice
    the rate, and an output gain. The owner configures both curves and sets the gain fields
    directly, then calls updateGainTarget.
*/
class LumoraClipper : public DizudodaDSPWrapper
{
public:
    /** Clears both oversamplers. */
    void reset() override;
    void setSampleRate(float rate) override { sampleRate = rate; }
    /** 3 frames while oversampling, else 0. */
    int getLatency() override;
    void processInPlace(float** channels) override { process(channels[0], channels[1], kBlockSize); }

    /** Clips frames (at most 32) of both channels in place. */
    void process(float* left, float* right, int frames);
    /** driveProduct = drive x driveTrim; the gain's target = driveProduct x gainFactorA x gainFactorB. */
    void updateGainTarget();

    /** The input gain: 0 at construction, gliding toward 1 until the owner sets the drive. */
    LumoraInputGain gain{0.0f, 1.0f};
    float driveProduct = 1.0f;
    float gainFactorA = 1.0f;
    float gainFactorB = 1.0f;
    float drive = 1.0f;
    float outputGain = 1.0f;
    float driveTrim = 1.0f;
    /** The left and right curves. */
    Clipper curves[2];
    float sampleRate = 44100.0f;
    /** Runs the curves at twice the rate. */
    bool oversample = false;
    /** Leaves the signal untouched. */
    bool bypass = false;

private:
    Oversampler oversamplers[2];
    alignas(16) float work[2][kBlockSize] = {};
    alignas(16) float upsampled[2][2 * kBlockSize] = {};
};

/**
    One channel through one second-order section whose coefficients the owner designs after
    setSampleRate. Runs through the mono adapter: processMono(channel, channel).
*/
class LumoraBiquadFilter : public DizudodaDSPWrapper
{
public:
    /** Clears the section's state. */
    void reset() override { section.clearState(); }
    /** Stores the rate in the section; the coefficients stay as they are. */
    void setSampleRate(float rate) override { section.fs = rate; }
    /** Filters the 32 samples of channel 0 of in into channel 0 of out. */
    void processBlock(const float* in, float* out) override { section.processBlock(out, in); }

    /** Filters frames (at most 32) in place, for the short end of a block. */
    void process(float* samples, int frames);

    BiquadSection section;
};

/**
    The smoothed RMS level of the 30 Hz high-passed mono sum of a stereo block, scaled by a
    gliding level. Works through measure.
*/
class LumoraEnvelopeFollower : public DizudodaDSPWrapper
{
public:
    LumoraEnvelopeFollower();

    /** Clears the envelope and the high-pass. */
    void reset() override;
    /** Stores the rate, recomputes the smoothing coefficient and designs the 30 Hz high-pass. */
    void setSampleRate(float rate) override;

    /** Feeds frames of both channels in runs of 32 and returns level x envelope x 50; with no
        frames the stored envelope is used. */
    float measure(const float* const* channels, int frames);
    /** the level's target = levelBase x levelFactorA x levelFactorB. */
    void updateLevelTarget() { level.target = levelBase * levelFactorA * levelFactorB; }

    float sampleRate = 44100.0f;
    /** The output level: 0 at construction, gliding once per measure. */
    LumoraInputGain level{0.0f, 1.0f};
    float levelBase = 1.0f;
    float levelFactorA = 1.0f;
    float levelFactorB = 1.0f;
    float envelope = 0.0f;
    /** Seconds for the envelope to fall to 1 %; owners set it before setSampleRate. */
    float timeConstant = 0.4f;
    /** The smoothing factor per 32 frames. */
    float coefficient = 0.0f;

private:
    BilinSection highPass;
    SampleBlock detector, filtered;
};
