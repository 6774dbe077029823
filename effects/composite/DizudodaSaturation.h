#pragma once

#include "effects/circuits/LumoraStages.h"
#include "effects/composite/DescribedUnit.h"
#include "effects/composite/DizurezezBlocks.h"
#include "effects/composite/LumoraBlocks.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/LinearRamp.h"

/**
    The saturation unit (type 109): an input gain, one of eight saturation characters (four soft
    clipper curves, a diode clipper and three tube voicings), a high-pass behind them, a makeup
    and an output gain, and a linear dry/wet mix.

    The clipper characters can run at twice the rate, which delays them by the clipper's latency;
    every other path and the dry copy are delayed to match, so the unit reports that latency in
    every setting.
*/
class EffDizudodaSaturation : public DescribedUnit
{
public:
    /** The "Saturation" menu. */
    enum Character
    {
        bypass,
        sineTape,
        sineBlues,
        sineMuff,
        parabolicFuzz,
        diode,
        triodeAC30,
        triodeTwin,
        pentodeTwin
    };

    EffDizudodaSaturation();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    /** Stores the rate (a rate that is not a positive number is refused), passes it to the stages,
        designs the high-pass and resets. */
    void setSampleRate(float rate) override;
    /** Shows the stored value, whatever value is given. */
    void getParameterDisplay(int index, char* text, float value) override;
    /** Resets the stages and filters; the gain ramps jump to their targets. */
    void reset() override;
    /** The oversampled clipper's delay, in every setting. */
    int getLatency() override { return kLatency; }

    /** The stage that runs: 0 none, 5 the diode, 6 to 8 the tube, 9 the clipper. */
    int getStageSelector() const { return stageSelector; }
    float getMakeupGain() const { return makeupGain; }
    const LumoraClipper& getClipper() const { return clipper; }

    static constexpr int kLatency = 3;

protected:
    void processChunk(float* const* in, float* const* out, int frames) override;

private:
    void selectCharacter(int n);
    void designHighPass();
    /** Runs the selected stage over frames (at most 32) of both channels. */
    void runStage(float* left, float* right, int frames);

    int stageSelector = 0;
    LumoraTubeStage tube;
    LumoraDiode diodeStage;
    LumoraClipper clipper;
    LumoraBiquadFilter highPass[2];
    float makeupGain = 1.0f;
    /** Input, output, wet and dry gains; a current below 0 means never set. */
    LinearRamp inputGain, outputGain, wetGain, dryGain;
    /** The dry copy, then the wet path and the dry copy brought to the unit's latency. */
    float dry[2][kUnitChunkFrames] = {};
    float spareRight[kUnitChunkFrames] = {};
    LatencyDelayLine wetAlign, dryAlign;
};
