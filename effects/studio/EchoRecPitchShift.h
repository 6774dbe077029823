#pragma once

#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BinsonEchorec.h"

/**
    The pitch-shifted echo: before each block the pitch shifter processes, in place, the blocks
    that the echo records back onto its drums, so the dry input reaches the echo unshifted and
    every repeat is shifted once more than the one before. Parameters 0..38 are the echo's,
    39..46 the shifter's 0..7; index 47 reaches the shifter's "sync_enable".
*/
class EchoRecPitchShift : public TEffect
{
public:
    static constexpr int kShifterFirst = BinsonEchorec::kParamCount;
    static constexpr int kTableSize = kShifterFirst + EffPShiftRealtime::kPublishedParams;

    EchoRecPitchShift();

    void reset() override;
    void setSampleRate(float sampleRate, int numInputs, int numOutputs) override;
    void getInfo(ModelInfo& info) override;
    float setParameter(int index, float value, int convertOnly) override;
    float setNativeParameter(int index, float native, int convertOnly) override;
    void setTempo(float bpm) override;
    void process(SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    BinsonEchorec& getEcho() { return echo; }
    EffPShiftRealtime& getShifter() { return shifter; }

private:
    EffPShiftRealtime shifter;
    BinsonEchorec echo;
};
