#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The frequency shifter (type 112): per channel a quadrature allpass pair in double precision
    weighted by a quadrature oscillator at the shift frequency, so that every frequency of the
    input moves by the same number of hertz.
*/
class EffDizurezezFrequencyShifter : public DizurezezUnit
{
public:
    EffDizurezezFrequencyShifter();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;

    /** One channel's network and oscillator phase. */
    struct Channel
    {
        void setSampleRate(double rate);
        void clear();
        void process(const float* input, const float* shift, float* output, int frames);

        QuadratureAllpass<double> network;
        double omega = 0.0;
        /** Radians, 0 <= phase < 2 pi. */
        double phase = 0.0;
    };

protected:
    void prepare(float rate) override;
    void clearSignal() override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    float shift = 0.5f;
    FrameSmoother shiftSmoother;
    Channel left, right;
};
