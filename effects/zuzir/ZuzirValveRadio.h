#pragma once

#include "effects/zuzir/ZuzirDriver.h"
#include "effects/zuzir/ZuzirUnit.h"
#include "dsp/LinearRamp.h"

/**
    The valve radio (effect type 16): gate, overdrive and a resonant band of high and low pass per
    channel, mixed with the dry signal through two gain ramps that start at 0 (a new unit fades in).
*/
class CZuzir_ValveRadio : public ZuzirUnit
{
public:
    CZuzir_ValveRadio();

    static const ZuzirDescription& description();

    /** Clears the filter histories and the drive follower; the gate and the mix ramps keep their values. */
    void reset() override { driver.clear(); }
    const CDriver& kernel() const { return driver; }

protected:
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void sampleRateChanged (int rate) override { driver.setSampleRate (rate); }

private:
    CDriver driver {kZuzirReferenceRate};
    LinearRamp wet, dry;
};
