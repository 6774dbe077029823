#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/SampleBlock.h"

/**
    A complete single-band compressor for one or two channels with linked gain:
    smoothed input gain, a sidechain high-pass, a feedback level detector, a
    post-equaliser and a smoothed output gain. The compressor models embed it and
    configure its filters and constants.
*/
struct CompressorCore
{
    /** Detector laws. */
    enum Law
    {
        /** The detector holds an attenuation in nepers; gain = exp(-D). */
        kNeperLaw = 0,
        /** The detector holds the gain factor itself, smoothed by a low-pass. */
        kGainFactorLaw = 1
    };

    /** The smallest detector value of the neper law. */
    static constexpr float kNeperFloor = 0.000001f;

    /** A gain that moves 0.08 of the way to its target each sample. */
    struct SmoothedGain
    {
        float current = 1.0f;
        float target = 1.0f;

        /** One smoothing step; magnitudes below 1e-6 become 0. */
        float step()
        {
            current += (target - current) * 0.08f;
            if (current < 0.000001f && current > -0.000001f) current = 0.0f;
            return current;
        }
    };

    /** Flat filters, unity gains, ratio term -3, then rate 44100 for two channels. */
    CompressorCore();

    /** Keeps the channel count (1 or 2) and takes a new rate into the sidechain and smoothing sections. */
    void setSampleRate (float rate, int numChannels);
    /** Selects the law and starts its detector (1 for the gain-factor law, 1e-6 for the neper law). */
    void setMode (int newLaw);
    /** Clears every filter state and the detector; the gains jump to their targets. */
    void reset();
    /**
        Compresses one 32-frame block. inputs holds the channels, then sideChannels
        sidechain blocks; with none the detector listens to the main inputs.
    */
    void process (SampleBlock* outputs, const SampleBlock* inputs, int sideChannels);

    /** Gain the detector applies now. */
    float currentGain() const;

    BiquadSection post[2];
    BilinSection sidechain[2];
    /** Smooths the detector of the gain-factor law. */
    BilinSection gainSmoother;
    int channels = 2;
    float sampleRate = 0.0f;
    SmoothedGain inputGain;
    SmoothedGain outputGain;
    float detector = 0.0f;
    /** Per-sample coefficients of the detector: attack A, release R. */
    float attack = 0.0f;
    float release = 0.9999f;
    /** Linear threshold T. */
    float threshold = 1.0f;
    /** Negative ratio term K of the neper law. */
    float ratioTerm = -3.0f;
    int law = kNeperLaw;

private:
    /** The detector step for one frame, from the level after the gain. */
    void updateDetector (float level);
};
