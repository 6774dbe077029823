#pragma once

#include "effects/zuzir/ZuzirOilCanKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    "Rezurazur" (type 29): the drum echo. Mix, Vari-Speed, Feedback, the Echo Mode menu (loop of
    four, two, one or half a second), flutter amount and rate, the Year menu (tone), width,
    drive, the Decimator, Freeze and the wet Output.
*/
class CZuzir_OilCan : public ZuzirUnit
{
public:
    CZuzir_OilCan();

    static const ZuzirDescription& description();

    void reset() override { kernel.clear(); }
    /** 2 (long tail) while Feedback is above 0.8 or Freeze is on, else 1. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }

    const COilCan& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { kernel.setSampleRate(float(rate)); }

private:
    COilCan kernel;
    float stored[12] = {};
    float dryGain = 0.0f;
    float wetGain = 0.0f;
    unsigned char tailFlag = 0;
};
