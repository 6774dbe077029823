#pragma once

#include "effects/zuzir/ZuzirGraphicEq.h"
#include "effects/zuzir/ZuzirToneShared.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    A graphic equalizer unit: one gain per band (+-range dB around 0.5), the Q of the peaking
    bands, then the output level. Every change designs all bands again from the stored values.
*/
template <class Kernel>
class ZuzirGraphicEqUnit : public ZuzirUnit
{
public:
    static constexpr int kBands = Kernel::kBands;
    static constexpr int kQ = kBands;
    static constexpr int kOutput = kBands + 1;

    /** Zeroes the band histories; designs and gains stay. */
    void reset() override { eq.clear(); }
    const Kernel& kernel() const { return eq; }
    float getOutputGain() const { return outputGain; }

protected:
    ZuzirGraphicEqUnit (const ZuzirDescription& d, float gainRange) : ZuzirUnit (d), range (gainRange) {}

    /** The gain in dB of band k from its stored value. */
    float bandGain (int k) const { return 2.0f * range * values[k] - range; }

    void applyParameter (int index, float x) override
    {
        if (index == kQ) eq.setQ (x);
        if (index == kOutput) outputGain = zuzirOutputGain (x);
        eq.setLowShelfGain (bandGain (0));
        eq.setHighShelfGain (bandGain (kBands - 1));
        for (int k = 1; k < kBands - 1; ++k)
            eq.setPeakGain (k, bandGain (k));
    }

    void displayText (int index, char* text) override
    {
        zuzirFormatTenths (index < kBands ? bandGain (index) : index == kQ ? eq.getQ() : outputGain, text);
    }

    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override
    {
        forEachSample (in, out, frames, channels, replacing,
                       [this] (int c, float x) { return eq.process (c, x) * outputGain; });
    }

    void sampleRateChanged (int rate) override { eq.setSampleRate (rate); }

private:
    Kernel eq {kZuzirReferenceRate};
    float range;
    float outputGain = 0.0f;
};

/** The 7-band graphic equalizer (effect type 9), +-18 dB per band. */
class CZuzir_EQ7 : public ZuzirGraphicEqUnit<CEQ7>
{
public:
    CZuzir_EQ7();
    static const ZuzirDescription& description();
};

/** The 12-band graphic equalizer (effect type 10), +-16 dB per band, one program. */
class CZuzir_EQ12 : public ZuzirGraphicEqUnit<CEQ12>
{
public:
    CZuzir_EQ12();
    static const ZuzirDescription& description();
};
