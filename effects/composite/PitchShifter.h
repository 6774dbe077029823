#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The pitch shifter (type 111): a 75 ms buffer per channel read by two heads half a buffer apart
    that move at the pitch ratio, each under a sine-squared window of its distance from the write
    position; the output may be fed back into the buffer.
*/
class EffDizurezezPitchShifter : public DizurezezUnit
{
public:
    EffDizurezezPitchShifter();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    int getTailKind() const override;

    /** One channel's buffer and heads. */
    struct Channel
    {
        static constexpr int kVoices = 2;

        /** Sizes the buffer for rate. Allocates. */
        void prepare(float rate);
        void clear();
        void process(const float* input, const float* pitch, const float* feedback, bool cubic, float* output,
                     int frames);

        std::vector<float> buffer;
        int length = 4;
        int writeIndex = 0;
        float phase[kVoices] = {};
        float startOffset[kVoices] = {};
        float lastOutput = 0.0f;
    };

protected:
    void prepare(float rate) override;
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    float pitch = 0.0f, feedback = 0.0f;
    bool cubic = true;
    FrameSmoother pitchSmoother, feedbackSmoother;
    Channel left, right;
};
