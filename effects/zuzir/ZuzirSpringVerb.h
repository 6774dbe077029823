#pragma once

#include "effects/zuzir/ZuzirSpringVerbKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    "Spring Verb" (type 31): four damped combs per channel, a two-band shelving equaliser before
    or after them, a ramped dry/wet mix, a mid/side width stage and a master gain.
*/
class CZuzir_SpringVerb : public ZuzirUnit
{
public:
    CZuzir_SpringVerb();

    static const ZuzirDescription& description();

    void reset() override { reverb.clear(); }
    unsigned char* getTailFlag() override { return &tailFlag; }

    const CSVerb& getReverb() const { return reverb; }
    const CVERB_IMAGER& getImager() const { return imager; }
    float getMasterGain() const { return masterGain; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { reverb.setSampleRate(rate); }

private:
    CSVerb reverb;
    CVERB_IMAGER imager;
    float stored[13] = {};
    float masterGain = 1.0f;
    unsigned char tailFlag = 0;
};
