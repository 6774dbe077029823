#pragma once

#include "effects/zuzir/ZuzirChorusKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    "Chorus Echo" (type 25): the modulated delay with two chorus ranges, an echo range and an
    echo of a note value at the host tempo ("BPM" mode), feedback of either sign, saturation,
    a tone filter on the wet signal or the whole output, width and level.
*/
class CZuzir_Chorus : public ZuzirUnit
{
public:
    CZuzir_Chorus();

    static const ZuzirDescription& description();

    void reset() override { kernel.reset(); }
    /** As the frame, but the Delay has no label in BPM mode, where it shows a note value. */
    void getParameterLabel(int index, char* text) override;
    /** 1 while Feedback is at most 0.8, else 2. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }

    const CChorus& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override;

private:
    CChorus kernel;
    float stored[14] = {};
    float levelGain = 1.0f;
    float pair[2] = {};
    unsigned char tailFlag = 0;

    bool inBpmMode() const;
    /** Passes the tempo to the kernel in BPM mode. */
    void passTempo();
};
