#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/SampleBlock.h"

#include <cmath>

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
    /**
        Compresses one 32-frame block in each of count cores, as process does for each; the cores'
        detector loops run side by side so that their chains overlap. outputs, inputs and sideChannels
        hold one entry per core.
    */
    static void processSideBySide (CompressorCore* const* cores, SampleBlock* const* outputs,
                                   const SampleBlock* const* inputs, const int* sideChannels, int count);

    /** Where one block's frames come from and go to. */
    struct Frames
    {
        const float* in0;
        const float* in1;
        const float* side0;
        const float* side1;
        float* out0;
        float* out1;
    };

    /** The frames of a block, as process reads and writes them. */
    Frames framesOf (SampleBlock* outputs, const SampleBlock* inputs, int sideChannels) const;
    /** Frame i: input gain, gain applied, sidechain level and the detector step. Always inlined, so that
        the block loops keep a local core's state in registers. */
    [[gnu::always_inline]] void stepFrame (const Frames& frames, int i)
    {
        const float g = inputGain.step();
        const float gain = currentGain();
        const float applied = g * gain;
        frames.out0[i] = applied * frames.in0[i];
        float level = std::fabs (sidechain[0].processSample (frames.side0[i]));
        if (frames.out1 != nullptr)
        {
            frames.out1[i] = applied * frames.in1[i];
            level = (level + std::fabs (sidechain[1].processSample (frames.side1[i]))) * 0.5f;
        }
        updateDetector (level * applied);
    }
    /** After a block's frames: the neper law's detector floor. */
    void endDetector()
    {
        if (law == kNeperLaw && detector < kNeperFloor) detector = kNeperFloor;
    }
    /** Ends a block: the post-equaliser and the output gain. */
    void finish (SampleBlock* outputs);
    /** Ends a block whose post-equaliser has run: the output gain. */
    void finishGains (SampleBlock* outputs);

    /** Gain the detector applies now. */
    float currentGain() const { return law == kGainFactorLaw ? detector : std::exp (-detector); }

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
    void updateDetector (float level)
    {
        if (law == kGainFactorLaw)
        {
            const float d = level <= threshold ? release * detector + (1.0f - release) : attack * detector;
            detector = gainSmoother.processSample (d);
            return;
        }
        const float excess = (threshold - level) * ratioTerm - detector;
        if (excess > 0.0f)
            detector += (1.0f - attack) * excess;
        else
            detector *= release;
    }
};
