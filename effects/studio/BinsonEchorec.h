#pragma once

#include "effects/circuits/CompressorModels.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/ParamTableModel.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/EchoDrum.h"
#include "effects/studio/TwoBandEq.h"

#include <array>

/**
    The multi-head magnetic-drum echo: a fixed compressor feeds one drum per output channel
    (the top drum, then its stereo twin or the bottom drum); each drum's four heads can play to
    the output and record back onto the drum. A tone shelf and a two-band EQ shape the output.
*/
class BinsonEchorec : public ParamTableModel
{
public:
    static constexpr int kParamCount = 39;
    enum Param
    {
        kInLevel,
        kMix,
        kOutLevel,
        kTime,
        kSyncSpeed,
        kSyncOn,
        kFeedbackTop,
        kSelectorTop,
        kPlay1Top,
        kRec1Top = 12,
        kTimeMult = 16,
        kFeedbackBottom,
        kSelectorBottom,
        kPlay1Bottom,
        kRec1Bottom = 23,
        kTone = 27,
        kStereoMode,
        kWow,
        kEqOn,
        kEq1Gain,
        kStereoShow = kEqOn + kTwoBandEqRowCount,
        kNoise
    };
    enum Drum
    {
        kTop,
        kTwin,
        kBottom
    };

    BinsonEchorec();

    void reset() override;
    void setSampleRate(float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter(int index, float native, int convertOnly) override;
    void setTempo(float bpm) override;
    void process(SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    float getMeterValue(int meter) override;

    static const ParamDesc* parameterTable();
    /** Bar fraction (of four beats) of a "sync_speed" entry 0..10. */
    static float syncBarFraction(int entry);

    /** The left and right blocks that the drums record back with the next block; an owner may
        process them in place between blocks. */
    SampleBlock* feedbackBlocks() { return recirculation; }
    const EchoDrum& drum(int d) const { return drums[d]; }
    /** The period of the top drum in seconds (before the drum's own limits). */
    float period() const;

private:
    void updateTime();
    void updateTone();
    void updateEq();
    void setFeedback(EchoDrum& d, float p);
    /** The top drum and its twin, or the bottom drum and null. */
    std::array<EchoDrum*, 2> deck(bool topDeck);

    int inputs = 2;
    int outputs = 2;
    float fs = 0.0f;
    AltecCompr compressor;
    EchoDrum drums[3];
    SampleBlock recirculation[2];
    SampleBlock silence;
    BilinSection tone[2];
    BiquadSection eq[2][2];
    float toneSetting = 0.5f;
    BlockSmoother mix, outLevel;
    float time = 0.301f;
    float timeMult = 1.0f;
    bool sync = false;
    float barFraction = 0.5f;
    float tempo = 120.0f;
    bool eqOnSetting = true;
    TwoBandEqSettings eqSettings;
    int stereoMode = 0;
    int secondDrum = 0;
    /** -1 until first set, then 1 (armed) until a time update consumes it. */
    int timeJump = -1;
    int syncJump = -1;
};

