#pragma once

#include "effects/zuzir/ZuzirKernel.h"

#include "effects/models/DspLfo.h"

/**
    The imager kernel: swaps and inverts the channels, weights mid and side by a pan law of
    the width position, and balances the result. The mid and side gains settle at 10/9 of
    their targets through a one-pole smoother.
*/
class CIMAGER
{
public:
    /** The parameter kinds of setParameter. */
    enum Kind
    {
        kBalance = 0,
        kWidth,
        kSwap,
        kPhase
    };

    /** Width at its centre (position 110). */
    CIMAGER();

    /** Maps x (kept within 0..1) to the native value of kind k. */
    void setParameter (int k, float x);
    /** Balance, width position, swap or phase mode. */
    float getParameter (int k) const;
    /** One frame: left and right in, the imaged pair out. */
    void process (float l, float r, float& outL, float& outR);
    /** Side and mid gain targets of width position n (0..220): sT = q + c, mT = q - c. */
    static void panGains (int n, float& side, float& mid);
    float getImageGain() const { return imageGain; }

private:
    float balance = 0.0f;
    int position = 0;
    float imageGain = 0.0f;
    float phaseMode = 0.0f;
    float swap = 0.0f;
    float midTarget = 0.0f;
    float sideTarget = 0.0f;
    float midGain = 0.0f;
    float sideGain = 0.0f;
};

/**
    The imager's auto-pan LFO: a triangle from 0 up to 1 and back, free in Hz or locked to the
    tempo by a note value. A depth of 0 holds the centre (0.5) and the phase still.
*/
class CLFO_Imager
{
public:
    /** Number of sync divisions. */
    static constexpr int kDivisions = 23;

    /** A rate of 0 reads as 44100. */
    explicit CLFO_Imager (int sampleRate);

    /** Free rate x^2 x 8.8 Hz; sync off. */
    void setRate (float x);
    /** Sync on at the tempo in BPM. */
    void setSyncRate (float bpm);
    /** The free rate in Hz, or beats per second in sync. */
    float getRate() const { return rate; }
    void setDepth (float x) { depth = x; }
    /** Cycles per beat of division k (0 to 22) times 0.25; others change nothing. Returns the multiplier. */
    double setSyncDivision (int k);
    /** The next value, 0..1. */
    float tick();
    void setSampleRate (int rate);
    bool isSynced() const { return synced; }

    /** The division texts, "16x" to "1/16 T". */
    static const char* divisionName (int k);

private:
    void updateIncrement();

    int fs = 44100;
    float rate = 0.0f;
    float depth = 0.0f;
    double multiplier = 1.0;
    bool synced = false;
    DspLfo lfo;
};
