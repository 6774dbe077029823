#pragma once

#include "effects/zuzir/ZuzirParametricEq.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    A parametric equalizer unit: peaking bands with a frequency, a gain of +-20 dB and (for
    the outer bands) a bandwidth that narrows from 1.9 to 0.1 octave as its knob turns up.
    Every change designs all bands again from the stored values.
*/
class ZuzirParametricEqUnit : public ZuzirUnit
{
public:
    /** Where a band's controls sit and how its frequency knob maps: lowHz + spanHz v. */
    struct BandLayout
    {
        int slot;
        int frequencyIndex;
        /** -1 for a band of fixed bandwidth 1 octave. */
        int bandwidthIndex;
        int gainIndex;
        float lowHz;
        float spanHz;
    };

    /** The design of a band as the unit holds it. */
    struct Band
    {
        float frequency = 0.0f;
        float gainDb = 0.0f;
        float octaves = 1.0f;
    };

    const Band& band (int k) const { return bands[k]; }
    float getOutputGain() const { return outputGain; }

protected:
    /** bandCount layouts; outputIndex -1 for a unit without an output level (gain 1). */
    ZuzirParametricEqUnit (const ZuzirDescription& d, const BandLayout* layouts, int bandCount, int outputIndex,
                           CParametricEq& kernel);

    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void sampleRateChanged (int rate) override { eq.setSampleRate (rate); }

private:
    static constexpr int kMaxBands = 3;

    const BandLayout* layout;
    int count;
    int output;
    CParametricEq& eq;
    Band bands[kMaxBands];
    float outputGain = 1.0f;
};

/** The three-band parametric equalizer (effect type 12); no output level. */
class CZuzir_PEQ3 : public ZuzirParametricEqUnit
{
public:
    CZuzir_PEQ3();
    static const ZuzirDescription& description();

private:
    CPEQ_3Band kernel {kZuzirReferenceRate};
};

/** The two-band parametric equalizer (effect type 11) with an output level. */
class CZuzir_PEQ2 : public ZuzirParametricEqUnit
{
public:
    CZuzir_PEQ2();
    static const ZuzirDescription& description();

private:
    CPEQ_2Band kernel {kZuzirReferenceRate};
};
