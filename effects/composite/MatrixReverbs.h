#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The matrix reverbs: per channel a feedback network of N modulated delay lines mixed through
    the N x N Hadamard matrix, with a pre-delay and damping in the loop. The wet signal is the
    output of line 0; the right network's lines differ from the left's by 0.5 ms.
*/
class MatrixReverbUnit : public DizurezezUnit
{
public:
    void setParameter(int index, float value) override;
    int getTailKind() const override;

protected:
    /** The network's size, base delays in seconds and decay gain law. */
    struct Design
    {
        int lines;
        const float* baseDelays;
        float (*decayGain)(float decay);
    };

    MatrixReverbUnit(const DizurezezDescription& description, const Design& design);

    void prepare(float rate) override;
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    static constexpr int kMaxLines = 8;

    /** One channel's network. */
    struct Channel
    {
        FractionalDelayLine lines[kMaxLines];
        DampingFilter damping;
        float feedback[kMaxLines] = {};
        float sizeScale = 1.0f;
    };

    /** A delay of whole samples, up to one second. */
    struct PreDelay
    {
        std::vector<float> buffer;
        int writeIndex = 0;
        int maxDelay = 0;

        void allocate(float rate);
        void run(const float* in, float* out, int delay, int frames);
        void clear();
    };

    void tickChannel(Channel& c, float* io, float offset, int frames);

    const Design design;
    float preDelaySeconds = 0.0f, size = 0.5f, decay = 0.5f, modFrequency = 0.0f, modDepth = 0.0f, damping = 0.0f;
    bool cubic = true;
    FrameSmoother sizeSmoother, decaySmoother, modFrequencySmoother, modDepthSmoother, dampingSmoother;
    Channel left, right;
    SineTableOscillator lfo;
    PreDelay preDelayLeft, preDelayRight;
    float gains[kUnitChunkFrames] = {};
    float modulation[kUnitChunkFrames] = {};
};

/** The 4 x 4 network (type 117). */
class EffDizurezezMatrixReverb4x4 : public MatrixReverbUnit
{
public:
    EffDizurezezMatrixReverb4x4();
    static const DizurezezDescription& description();
};

/** The 8 x 8 network (type 116). */
class EffDizurezezMatrixReverb8x8 : public MatrixReverbUnit
{
public:
    EffDizurezezMatrixReverb8x8();
    static const DizurezezDescription& description();
};
