#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

/**
    The drum echo: each channel writes onto a loop of up to four seconds and reads it back one
    revolution later, just ahead of the writing point, so the loop's speed sets the echo time.
    A raised-cosine flutter moves the speed (the right channel's turned against the left one by
    the width), and the echo passes a bit reducer, the drive stage and a resonant two-pole tone
    filter. Feedback and freeze act on the value read, before drive and tone.
*/
class COilCan
{
public:
    /** Loops for the rate (0 meaning 44100) are allocated here. */
    explicit COilCan(int rate);

    /**
        Parameter k from x (clamped to 0..1): 0 loop speed, 1 tone, 2 feedback, 3 mode (x = index / 3),
        4 flutter rate, 5 flutter amount, 6 width, 7 drive, 8 bit depth (x = 1 - Decimator), 9 freeze.
    */
    void setParameter(int k, float x);
    /** 0 gives the Vari-Speed number 1 + 9x; the others the stored derived values. */
    float getParameter(int k) const;
    /** One sample of channel ch (0 left, 1 right). */
    float process(int ch, float x);
    /** Reallocates both loops for a new rate (rounded; 0 meaning 44100); the same rate keeps them. */
    void setSampleRate(float rate);
    /** Zeroes the loops and every filter state; heads and flutter phase stay. */
    void clear();

    int getSampleRate() const { return fs; }
    /** The loop length that the current mode gives, in samples. */
    int loopLengthForMode() const;

private:
    /** The tone filter's coefficient and feedback from the tone and the rate. */
    void updateTone();

    int fs = 44100;
    const float* table;
    DelayBuffer loop[2];
    int loopLength[2] = {};
    double head[2] = {};
    float previous[2] = {};
    float hpQuantised[2] = {};
    float hpOutput[2] = {};
    float toneF[2] = {};
    float toneG[2] = {};
    float flutterPhase = 0.0f;
    float flutter = 0.5f;
    zuzir::DriveStage drive;

    float speedSetting = 0.0f;
    float baseSpeed = 10.0f;
    float tone = 0.1f;
    /** The tone filter's coefficient at the current rate, and its resonance feedback. */
    float toneCoefficient = 0.1f;
    float toneFeedback = 0.1f / 0.9f + 0.1f;
    float feedback = 0.0f;
    float mode = 0.0f;
    float flutterRate = 0.01f;
    float flutterAmount = 0.01f;
    float width = 0.0f;
    float bitDepth = 32.0f;
    float bitScale = 4294967296.0f;
    float freeze = 0.0f;
};
