#pragma once

#include "effects/zuzir/ZuzirPhaserKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    The phaser (effect type 20): a chain of 4 to 12 all-pass stages swept by an LFO (free or
    tempo-locked), feedback of either polarity, optional drive, a tone filter on the wet path
    or the whole output, stereo width, dry/wet mix and an output level.
*/
class CZuzir_Phaser : public ZuzirUnit
{
public:
    CZuzir_Phaser();
    static const ZuzirDescription& description();

    /** Zeroes the filter and stage states; LFO phases run on. */
    void reset() override { phaser.clear(); }
    const CPhaser& kernel() const { return phaser; }
    float getOutputGain() const { return outputGain; }

protected:
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void sampleRateChanged (int rate) override { phaser.setSampleRate (rate); }

private:
    CPhaser phaser {kZuzirReferenceRate};
    float toneFxItem = 0.0f;
    float outputGain = 0.0f;
};
