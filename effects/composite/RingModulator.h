#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The ring modulator (type 113): multiplies the input by a sine of 1 Hz to 10 kHz at twice the
    sample rate, so that the products above half the rate do not fold back.
*/
class EffDizurezezRingModulator : public DizurezezUnit
{
public:
    EffDizurezezRingModulator();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;

    static constexpr int kOversampling = 2;

    /** The interpolation and decimation low-passes of one channel: three state-variable stages each. */
    struct OversamplingFilter
    {
        struct Stage
        {
            float low = 0.0f, high = 0.0f, band = 0.0f;
        };

        void prepare(float rate);
        /** Silences every stage. */
        void clear();
        /** Writes kOversampling x frames samples: input zero-stuffed, then low-passed. */
        void upsample(const float* input, float* up, int frames);
        /** Low-passes kOversampling x frames samples in place and keeps every kOversampling-th. */
        void downsample(float* up, float* output, int frames);

        float g = 0.0f;
        Stage interpolation[3], decimation[3];
    };

protected:
    void prepare(float rate) override;
    /** Silences the channels' filters; the modulator runs on. */
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    static constexpr int kUpFrames = kOversampling * kUnitChunkFrames;

    float frequency = 1.0f;
    FrameSmoother frequencySmoother;
    float sineState = 0.0f, cosineState = 0.75f;
    float omegaPerHz = 0.0f;
    /** The highest modulator frequency the oscillator stays stable at. */
    float frequencyLimit = 10000.0f;
    OversamplingFilter left, right;
    float upLeft[kUpFrames] = {}, upRight[kUpFrames] = {}, oscillator[kUpFrames] = {};
};
