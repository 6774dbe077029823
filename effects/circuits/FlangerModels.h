#pragma once

#include "effects/circuits/ModDelayCore.h"
#include "effects/circuits/ModelAdapter.h"

/** Runs a pair of two-channel engines as a vibrato. Mono clear: engine b alone processes the
    input. Mono set: a processes two copies of input 0, b two copies of input 1, and each output
    is 0.55 x the sum of its engine's two channels, so that output k hears only input k. */
template <typename Engine>
void processVibratoPair (Engine& a, Engine& b, SampleBlock* out, const SampleBlock* in, int mono, SampleBlock* scratch)
{
    if (mono == 0)
    {
        b.process (out, in, 0);
        return;
    }
    SampleBlock* inA = scratch;
    SampleBlock* inB = scratch + 2;
    SampleBlock* outA = scratch + 4;
    SampleBlock* outB = scratch + 6;
    inA[0].copyFrom (in[0]);
    inA[1].copyFrom (in[0]);
    inB[0].copyFrom (in[1]);
    inB[1].copyFrom (in[1]);
    a.process (outA, inA, 0);
    b.process (outB, inB, 0);
    addBlocks (out[0], outA[0], outA[1]);
    scaleBlock (out[0], 0.55f);
    addBlocks (out[1], outB[0], outB[1]);
    scaleBlock (out[1], 0.55f);
}

/** Flanger on the modulation core, colour band in the loop, wet output only.
    Parameters: 0 "Speed", 1 "Depth", 2 "Delay" (s), 3 "Color" (Hz), 4 "Resonance", 5 "Mix",
    6 "Dest", 7 "Amount", 8 "Out Level", 9 sync index (table A), 10 sync switch. */
class Flanger1 : public TableModel
{
public:
    Flanger1();
    void reset() override { core.reset(); }
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override { core.setTempo (bpm); }
    void process (SampleBlock* outputs, SampleBlock* inputs, int) override { core.process (outputs, inputs, mono); }

    ModDelayCore core;

protected:
    void applyParameter (int index, float v, float n) override;
};

/** Flanger with inverse delay, fixed negative feedback and a swept low-pass in the loop.
    Parameters: 0 "Speed", 1 "Depth", 2 "Delay" (s), 3 "Mix", 4 "Dest", 5 "Amount",
    6 "Out Level", 7 sync index (table A), 8 sync switch. */
class Flanger2 : public TableModel
{
public:
    Flanger2();
    void reset() override { core.reset(); }
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override { core.setTempo (bpm); }
    void process (SampleBlock* outputs, SampleBlock* inputs, int) override { core.process (outputs, inputs, mono); }

    ModDelayCore core;

protected:
    void applyParameter (int index, float v, float n) override;
};

/** Flanger1 with its controls at mid position and Delay, Dest, Amount and Out Level fixed
    (parameters 2, 6, 7 and 8 are refused). */
class LumoraAnalogFlanger : public ModelAdapter<Flanger1>
{
public:
    LumoraAnalogFlanger();
};

/** Pitch vibrato from two modulation cores. Parameters: 0 "Speed", 1 "Depth", 2 "Level",
    3 sync index (table B), 4 sync switch. */
class Vibrato1 : public TableModel
{
public:
    Vibrato1();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    ModDelayCore cores[2];

protected:
    void applyParameter (int index, float v, float n) override;

private:
    SampleBlock scratch[8];
};
