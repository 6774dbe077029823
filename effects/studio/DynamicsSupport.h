#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/Oversampler.h"
#include "effects/models/SampleBlock.h"
#include "effects/models/TEffect.h"

// Pieces the studio compressor and limiter models share: parameter refusal, the dB laws of
// their meters, the four input/output detectors and the 2x/4x oversampling frame.

/** 10^(dB / 20). */
float dbToGain (float dB);

/** 20 log10 of a detector's level, or -10000 below a level of 0.0001. */
float detectorDb (const LevelDetector& detector);

/** 7 log10 of a harmonics meter, or -1000 when the meter has fallen to (nearly) nothing. */
float harmonicsMeterDb (float meter, float floor = 1e-8f);

/** Returns a gain-reduction reading, then lowers the stored reading by 4 %. */
float readFallingMeter (float& stored);

/** 20 log10 of a held gain factor; the factor then recovers 4 % of the way toward 1. */
float readRecoveringGain (float& held);

/** Copies a first-order design (rate and coefficients); the destination keeps its state. */
void copyDesign (BilinSection& to, const BilinSection& from);
/** Copies a second-order design (rate and coefficients); the destination keeps its state. */
void copyDesign (BiquadSection& to, const BiquadSection& from);

/** Clamps native through the table entry and answers its 0..1 value; false (nothing
    applied) for an index outside the table or a NaN. */
bool normaliseParameter (const ParamDesc* table, int count, int index, float& native, float& normalised);

/**
    The four level meters of the stereo / mid-side dynamics models: 0 input (or mid),
    1 second input (or side), 2 output (or mid result), 3 second output (or side result).
*/
struct DynamicsMeters
{
    LevelDetector detectors[4];

    /** Mode 0 on every detector. */
    DynamicsMeters();
    void setSampleRate (float rate);
    void setThresholdFromDb (float dB);
    void setMaximumDb (float dB);
    void decay (float milliseconds);
    /** While bypassed: detectors channel and channel + 2 fall by one block. */
    void decayBlock (int channel);
    /**
        Meter kinds 2 to 5: 2 input (the larger of both channels in stereo), 3 side input,
        4 output, 5 side output; the side kinds answer 0 outside mid/side mode.
    */
    float reading (int kind, bool midSide, int channels) const;
};

/**
    Four channels of 2x or 4x oversampling (two main channels and up to two sidechain
    channels) with their work buffers of up to 128 samples.
*/
struct DynamicsOversampling
{
    static constexpr int kChannels = 4;

    /** 1, 2 or 4; anything else counts as 1. */
    int factor = 1;
    Oversampler oversamplers[kChannels];
    alignas (16) float buffers[kChannels][4 * kBlockSize] = {};

    /** Switches the factor and, at 2 or 4, the oversamplers' modes. */
    void setFactor (int newFactor);
    /** Latency in samples at the base rate: 0, 3 or 4. */
    int latency() const;
    void reset();
    /** Keeps the block's tail for a later bypassed block and upsamples it into buffer channel. */
    void upsample (int channel, const float* block);
    /** Part p (0 .. factor - 1) of channel's buffer, as a block. */
    void loadPart (int channel, int part, SampleBlock& block) const;
    /** Writes a block back into part p of channel's buffer. */
    void storePart (int channel, int part, const SampleBlock& block);
    /** Decimates channel's buffer into 32 samples at the base rate. */
    void decimate (int channel, float* out);
    /** Delays a dry block in place by the latency. */
    void alignDry (int channel, float* block);

    /**
        Upsamples the channels + side input blocks, runs pair (outputs, inputs) once per
        32-sample part at the raised rate, writing each part's main-channel results back, and
        decimates the main channels into outputs.
    */
    template <typename Pair>
    void process (SampleBlock* outputs, const SampleBlock* inputs, int channels, int side, Pair&& pair)
    {
        const int total = channels + side < kChannels ? channels + side : kChannels;
        for (int c = 0; c < total; ++c)
            upsample (c, inputs[c]);
        for (int p = 0; p < factor; ++p)
        {
            for (int c = 0; c < total; ++c)
                loadPart (c, p, partIn[c]);
            pair (partOut, partIn);
            for (int c = 0; c < channels; ++c)
                storePart (c, p, partOut[c]);
        }
        for (int c = 0; c < channels; ++c)
            decimate (c, outputs[c]);
    }

    SampleBlock partIn[kChannels];
    SampleBlock partOut[2];
};
