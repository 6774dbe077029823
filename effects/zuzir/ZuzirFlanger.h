#pragma once

#include "effects/zuzir/ZuzirFlangerKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    "Duroz-Ezarede" (type 23): the flanger, a short swept delay with feedback of either sign, its
    LFO in hertz or synced to the tempo, saturation, a tone filter on the wet signal or the whole
    output, level and width.
*/
class CZuzir_Flanger : public ZuzirUnit
{
public:
    /** The parameters in index order. */
    enum Parameter
    {
        kMix,
        kRate,
        kDepth,
        kSync,
        kDelay,
        kFeedback,
        kPolarity,
        kLevel,
        kProcessing,
        kTone,
        kToneFx,
        kWidth,
        kCount
    };

    CZuzir_Flanger();

    static const ZuzirDescription& description();

    void reset() override { kernel.reset(); }

    const CFlanger& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { kernel.setSampleRate(float(rate)); }

private:
    CFlanger kernel;
    float stored[12] = {};
    float levelGain = 1.0f;
    float pair[2] = {};
};
