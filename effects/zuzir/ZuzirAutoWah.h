#pragma once

#include "effects/zuzir/ZuzirAutoWahKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    The auto-wah (effect type 13): a band pass swept by an LFO (free or tempo-locked) or by the
    input's envelope, the left channel optionally against the right, and an output level.
*/
class CZuzir_AutoWah : public ZuzirUnit
{
public:
    CZuzir_AutoWah();
    static const ZuzirDescription& description();

    /** Zeroes the filter histories; LFO phases and envelopes run on. */
    void reset() override { wah.clear(); }
    const CAutoWah& kernel() const { return wah; }
    float getOutputGain() const { return outputGain; }

protected:
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void sampleRateChanged (int rate) override { wah.setSampleRate (rate); }

private:
    CAutoWah wah {kZuzirReferenceRate};
    float sourceItem = 0.0f;
    float outputGain = 0.0f;
};
