#pragma once

#include "effects/zuzir/ZuzirImagerKernels.h"
#include "effects/zuzir/ZuzirUnit.h"
#include "dsp/LinearRamp.h"

/**
    The stereo imager (effect type 6): width from mono to extra wide, channel swap and phase,
    balance, an auto-pan LFO free or locked to the tempo, and a ramped output level.
*/
class CZuzir_Imager : public ZuzirUnit
{
public:
    CZuzir_Imager();

    static const ZuzirDescription& description();

    /** Gives the auto-pan LFO the current rate; phase, smoothed gains and level stay. */
    void reset() override { lfo.setSampleRate (kernelRate()); }
    const CIMAGER& kernel() const { return imager; }

protected:
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void sampleRateChanged (int rate) override { lfo.setSampleRate (rate); }

private:
    CIMAGER imager;
    CLFO_Imager lfo {kZuzirReferenceRate};
    LinearRamp level;
    bool levelSet = false;
};
