#pragma once

#include "effects/composite/DizurezezUnit.h"
#include "foundation/Polyline2D.h"

/**
    The barberpole phaser (type 66): up to four frequency-shifter stages in series, each shifting by
    a slow rate and feeding its own output back, so that the notches drift endlessly one way. The
    right channel's oscillators run ahead of the left by up to half a cycle (Width).
*/
class EffBarberpolePhaser : public DizurezezUnit
{
public:
    EffBarberpolePhaser();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    int getTailKind() const override { return 1; }

    /** One channel of one stage: a single-precision frequency shifter with feedback. */
    struct Section
    {
        void setSampleRate(float rate);
        void clear();
        /** width may be null (no phase lead). */
        void process(const float* input, const float* rate, const float* feedback, const float* width, float* output,
                     int frames);

        QuadratureAllpass<float> network;
        float omega = 0.0f;
        /** Radians, 0 <= phase < 2 pi; never reset. */
        float phase = 0.0f;
        float lastOutput = 0.0f;
    };

    /** The shift rate in Hz, signed by the direction. */
    float getRate() const { return rate; }
    float getFeedbackAmount() const { return feedbackAmount; }
    /** The target of the feedback compensation gain. */
    float getCompensationTarget() const { return compensation.ramp.target; }

protected:
    void prepare(float rate) override;
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    void endBlock(float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    static constexpr int kStages = 4;

    void updateRate();
    void updateFeedback();
    void updateCompensation();

    int stages = 1;
    float rate = 0.0f, feedbackAmount = 0.0f, width = 0.5f;
    FrameSmoother rateSmoother, feedbackSmoother, widthSmoother;
    Section sections[kStages][2];
    float stageInput[2][kUnitChunkFrames] = {}, stageOutput[2][kUnitChunkFrames] = {};
    LevelRamp compensation, outputLevel;
    Polyline2D rateCurve;
    Polyline2D compensationCurves[3];
};
