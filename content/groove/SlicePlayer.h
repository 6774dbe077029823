#pragma once

#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"
#include "engine/modulation/Stage8EnvelopeADSR.h"
#include "dsp/MinBLEP.h"

/**
    One voice of a loop oscillator: plays one slice once, forwards or backwards,
    at a rate, under an amplitude envelope, with the slice's level and pan, and
    adds each frame into its edit group's block. Never allocates after construction.
*/
class SlicePlayer
{
public:
    SlicePlayer();
    virtual ~SlicePlayer() = default;

    /**
        Prepares the voice for one step: frameCount frames from left (and right, or
        left again), sounding for duration frames after delay frames of silence.
    */
    void start(const float* left, const float* right, int frameCount, int duration, EditGroup* group,
               float rateRatio, int startFrame, int delay, float velocityGain, const LoopSlice& slice,
               int hold = 0, int sharedRandom = 0);
    /** One frame into the group; status becomes 1 when the voice has finished. Returns the remaining frames. */
    int render(int release, int& status);

    bool isReversed() const { return reverse != 0; }
    float getRate() const { return rate; }

private:
    const float* left = nullptr;
    const float* right = nullptr;
    int length = 0;
    int remaining = 0;
    int reverseEnd = 0;
    double position = 0.0;
    float rate = 1.0f;
    int interpolate = 0;
    EditGroup* group = nullptr;
    Stage8EnvelopeADSR ampEnvelope;
    Stage8EnvelopeADSR pitchEnvelope;
    Stage8 envelopePoints{8};
    int pitchEnvelopeOn = 0;
    float pitchEnvelopeAmount = 0.5f;
    int reverse = 0;
    int delay = 0;
    int released = 0;
    RepeatDecision repeat;
    float repeatGain = 1.0f;
    float levelGain = 1.0f;
    PanMatrix pan;
    MinBLEPNormSinusoid fadeLeft;
    MinBLEPNormSinusoid fadeRight;
    int fadeStarted = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;

    /** The frame at index i of the reversed or forward data, 0 outside it. */
    void frameAt(int i, float& l, float& r) const;
};
