#pragma once

#include "effects/circuits/ModDelayCore.h"
#include "effects/circuits/ModelAdapter.h"
#include "effects/models/FilterStack.h"

/** One channel of the string-ensemble chorus: a band-passed input through three gliding
    lines, each swept by its own sine LFO. */
struct EnsembleVoice
{
    EnsembleVoice();

    void setSampleRate (float rate);
    /** LFO rates from the speed setting (0..1). */
    void updateRates();
    /** Restarts the LFOs at phase offsets p, p + 0.1, p + 0.2 and clears the lines. */
    void reset (float p);
    /** One block; the LFOs are read position - 0.5 cycles from their phases. */
    void process (float* out, const float* in, float position);

    SampleBlock scratchA, scratchB;
    BiquadSection bandPass;
    float rate = 44100.0f;
    DspLfo lfos[3];
    CombVariable lines[3] {CombVariable (kModulatedLineLength), CombVariable (kModulatedLineLength), CombVariable (kModulatedLineLength)};
    SmoothedSetting depth, mix;
    float speed = 0.5f;
};

/** Three-line string-ensemble chorus. Parameters: 0 "Speed" (0..10), 1 "Depth" (%), 2 "Mix" (%). */
class Solina : public TableModel
{
public:
    Solina();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    EnsembleVoice voices[2];

protected:
    void applyParameter (int index, float v, float n) override;

private:
    int inChannels = 1;
    int outChannels = 1;
};

/** What the two bucket-brigade pedal choruses share: two lines, two LFOs, smoothed depth and
    effect level, tempo sync, and a stack of four sections per channel. */
class PedalChorus : public TableModel
{
public:
    void setTempo (float bpm) override;
    void setSongPosition (double position) override;

    CombVariable lines[2] {CombVariable (kModulatedLineLength), CombVariable (kModulatedLineLength)};
    DspLfo lfos[2];
    SmoothedSetting depth, effect;
    BiquadStack stacks[2];

protected:
    PedalChorus (const ParamDesc* table, int count);
    /** Sync period from a table-A index, or the sync switch. */
    void applySync (bool isSwitch, float v);
    /** Loads a design into a lane of both stacks. */
    void setLane (int lane, const BiquadSection& design);
    /** Restarts LFO k at phase offset phases[k] and clears the lines and stacks. */
    void restart (float phase0, float phase1);

    float sampleRate = 0.0f;
    int inChannels = 1;
    int outChannels = 1;
};

/** Chorus pedal with a relaxation LFO and a fixed voicing filter. Parameters: 0 "Speed"
    (Hz), 1 "Depth" (%), 2 "Effect" (%), 3 sync index (table A), 4 sync switch. */
class BossCE2 : public PedalChorus
{
public:
    BossCE2();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    BiquadSection bandLimit[2];

protected:
    void applyParameter (int index, float v, float n) override;
};

/** Chorus-ensemble pedal with low and high tone controls; only channel 0 (or both with mono)
    is chorused. Parameters: 0 "Speed", 1 "Depth", 2 "Low", 3 "High", 4 "Effect", 5 sync
    index, 6 sync switch. The dry mix is its wrapper's. */
class BossCE5 : public PedalChorus
{
public:
    BossCE5();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    SmoothedSetting baseDelay;

protected:
    void applyParameter (int index, float v, float n) override;

private:
    void designLow();
    void designHigh();

    float low = 0.5f;
    float high = 0.5f;
};

/** BossCE5 with its tone fixed (Low 0, High 100 %) and an equal-power dry/wet mix of its
    effect level; parameters 2 and 3 are refused. */
class LumoraCE5 : public ModelAdapter<BossCE5>
{
public:
    LumoraCE5();
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
};

/** Stereo chorus on the modulation core. Parameters: 0 "Speed" (Hz), 1 "Depth" (%),
    2 "Mix", 3 sync index (table A), 4 sync switch, 5 "Stereo" (LFO offset up to half a cycle). */
class Chorus3 : public TableModel
{
public:
    Chorus3();
    void reset() override { core.reset(); }
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override { core.setTempo (bpm); }
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    ModDelayCore core;

protected:
    void applyParameter (int index, float v, float n) override;
};
