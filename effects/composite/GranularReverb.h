#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The granular reverb (type 115): a one-second recirculating buffer per channel read back by up to
    64 grains, each scanning its own random region at a pitch ratio under a triangular window.
*/
class EffDizurezezGranularReverb : public DizurezezUnit
{
public:
    EffDizurezezGranularReverb();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    int getTailKind() const override;

    /** One channel's buffer and grains. */
    struct GrainCloud
    {
        static constexpr int kMaxGrains = 64;

        /** Sizes the buffer for rate and draws every grain's lengths and offset. Allocates. */
        void prepare(float rate, unsigned& seed);
        void clear();
        /** Renders frames of output from input with the per-frame blocks. */
        void process(const float* input, int grainCount, const float* grainSize, bool reverse, const float* detune,
                     const float* pitch, const float* feedback, bool cubic, float* output, int frames);

        std::vector<float> buffer;
        int length = 0;
        int writeIndex = 0;
        int fadeLength = 1;
        float fadeScale = 1.0f;
        float phase[kMaxGrains] = {};
        float shortLength[kMaxGrains] = {};
        float longLength[kMaxGrains] = {};
        float offset[kMaxGrains] = {};
    };

protected:
    void prepare(float rate) override;
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    float grainSize = 0.5f, detune = 0.0f, pitch = 0.0f, feedback = 0.0f;
    bool reverse = false, cubic = true;
    int grainCount = 32;
    FrameSmoother grainSizeSmoother, detuneSmoother, pitchSmoother, feedbackSmoother;
    LevelRamp outputLevel;
    GrainCloud left, right;
};
