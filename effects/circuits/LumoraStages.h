#pragma once

#include "effects/circuits/ClipperStages.h"
#include "effects/circuits/TubeStage.h"
#include "effects/models/DizudodaDSPWrapper.h"

/**
    Shared input-gain smoothing of the two saturation blocks: the gain moves 0.08 of the way
    to its target each sample and falls to 0 below 1e-6.
*/
struct LumoraInputGain
{
    float current = 0.0f;
    float target = 0.0f;

    float advance()
    {
        current += (target - current) * 0.08f;
        if (current > -1e-6f && current < 1e-6f) current = 0.0f;
        return current;
    }

    /** Both channels times the smoothed gain into the work pair (frames at most 32). */
    void load(const float* left, const float* right, float (&work)[2][kBlockSize], int frames);
    /** The work pair times trim back into both channels. */
    static void store(float* left, float* right, const float (&work)[2][kBlockSize], float trim, int frames);
};

/** Two diode clippers (left and right) behind a large input drive, with an output trim. */
class LumoraDiode : public DizudodaDSPWrapper
{
public:
    LumoraDiode();

    void reset() override;
    void setSampleRate(float rate) override;
    void processInPlace(float** channels) override { process(channels[0], channels[1], kBlockSize); }

    /** Clips frames (at most 32) of both channels in place. */
    void process(float* left, float* right, int frames);
    /** Drive 0.01..0.71 in the multiband unit; the input gain is drive x 10^4. */
    void setDrive(float drive);

private:
    static constexpr float kPreGain = 10000.0f;
    static constexpr float kOutputTrim = 0.0035f;

    LumoraInputGain gain;
    float drive = 1.0f;
    float sampleRate = 44100.0f;
    DiodeClipper clippers[2];
    float work[2][kBlockSize] = {};
};

/** A triode stage with four voicings (0..3) behind a smoothed input drive. */
class LumoraTubeStage : public DizudodaDSPWrapper
{
public:
    static constexpr int kTubeTypes = 4;

    LumoraTubeStage();

    void reset() override;
    void setSampleRate(float rate) override;
    void processInPlace(float** channels) override { process(channels[0], channels[1], kBlockSize); }

    /** Shapes frames (at most 32) of both channels in place. */
    void process(float* left, float* right, int frames);
    void setDrive(float drive);
    /** A further gain on the drive (the multiband unit's preamp takes 10, its power stage 1). */
    void setExtraGain(float gain);
    /** Voicing t (0..3; others are ignored): the two triode stages, window, coupling and trim. */
    void setTubeType(int t);
    int getTubeType() const { return tubeType; }
    /** The saturation unit's voicing v: 1 and 2 run on through the later voicings into the power
        stage (3) and end with its curve, drive and trim; any value but 1..3 takes voicing 0. */
    void setVoicing(int v);
    int getVoicing() const { return voicing; }

private:
    void updateGainTarget();

    LumoraInputGain gain;
    float drive = 1.0f;
    float extraGain = 1.0f;
    float stageGain = 1.0f;
    float outputTrim = 1.0f;
    float sampleRate = 44100.0f;
    int tubeType = 0;
    int voicing = 0;
    TubeStageCore core;
    float work[2][kBlockSize] = {};
};
