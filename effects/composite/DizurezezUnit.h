#pragma once

#include "effects/composite/DescribedUnit.h"
#include "effects/composite/DizurezezBlocks.h"
#include "effects/models/TEffect.h"
#include "effects/rack/DryWetMixer.h"
#include "dsp/XjAudioBuffer.h"

/**
    The frame of the self-contained units: the dry copy of each block, the unit's DSP into the
    outputs, then the dry/wet mix. Blocks longer than 128 frames are cut; a block without a second
    channel runs the unit's mono path. A unit sees no block before its first valid sample rate.
*/
class DizurezezUnit : public DescribedUnit
{
public:
    explicit DizurezezUnit(const DizurezezDescription& unitInfo);

    void process(float* const* in, float* const* out, int frames) override;
    /** Prepares the unit for rate and resets it; a rate that is not a positive number is refused. */
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    /** Clears the signal state; mix and smoothed values take their targets at once. */
    void reset() override;

protected:
    void processChunk(float* const* in, float* const* out, int frames) override;
    /** Makes smoother part of the unit's set (reset and sample-rate set-up). */
    void addSmoother(FrameSmoother& smoother);

    /** Allocates the unit's buffers and coefficients for rate. */
    virtual void prepare(float rate) = 0;
    /** Clears the unit's signal state. */
    virtual void clearSignal() = 0;
    /** Work before a block: transport, recomputations. */
    virtual void beginBlock(int /*frames*/) {}
    /** The wet signal from the dry copy into the outputs; dryRight and outRight are null for mono. */
    virtual void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                        int frames) = 0;
    /** Work on the outputs after the mix. */
    virtual void endBlock(float* /*outLeft*/, float* /*outRight*/, int /*frames*/) {}
    /** The value text of a parameter at its current value; false where it has none. */
    virtual bool displayText(int index, float x, char* text) = 0;

    DryWetMixer mixer{false};
    XjAudioBuffer dry{2};

private:

    static constexpr int kMaxSmoothers = 6;
    FrameSmoother* smoothers[kMaxSmoothers] = {};
    int smootherCount = 0;
    bool prepared = false;
    float spareOutput[kUnitChunkFrames] = {};
};
