#pragma once

#include "effects/circuits/FlangerModels.h"
#include "effects/circuits/PhaserCore.h"

/** How a phaser model sets up its engine. */
struct PhaserVoicing
{
    bool sineLfos;
    int sweepLaw;
    int stages;
    float timeConstant1;
    float timeConstant2;
    float nonlinearity;
    float resonance;
    /** Envelope-to-depth routing amount. */
    float envelopeAmount;
    /** Parameter 1 scales the depth by this; 0 makes it the resonance control instead. */
    float depthScale;
    float dryReduction;
    float outputCutoff;
};

/** A one-engine phaser. Parameters: 0 "Speed" (Hz), 1 depth or resonance, 2 mix or level,
    3 sync index (table A), 4 sync switch. */
class PhaserModel : public TableModel
{
public:
    void reset() override { core.reset(); }
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override { core.setTempo (bpm); }
    void setSongPosition (double position) override { core.setSongPosition (position); }
    void process (SampleBlock* outputs, SampleBlock* inputs, int) override { core.process (outputs, inputs, mono); }

    PhaserCore core;

protected:
    PhaserModel (const ParamDesc* table, const PhaserVoicing& voicing);
    void applyParameter (int index, float v, float n) override;

private:
    PhaserVoicing voicing;
};

/** Four-stage phaser with an exponential sweep that cross-fades wet and dry by its Mix. */
class Phaser2 : public PhaserModel
{
public:
    Phaser2();
};

/** Six-stage triangle-swept phaser that adds its wet signal to the full dry signal. */
class Phaser3 : public PhaserModel
{
public:
    Phaser3();
};

/** Four-stage phaser with a rational sweep law, full depth and a Resonance control. */
class Phaser4 : public PhaserModel
{
public:
    Phaser4();
};

/** Phase vibrato from two phaser engines with wet output only, then its own level.
    Parameters: 0 "Speed", 1 "Depth", 2 "Level", 3 sync index (table B), 4 sync switch.
    Silent until Level is first set. */
class Vibrato2 : public TableModel
{
public:
    Vibrato2();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override;
    void setSongPosition (double position) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    PhaserCore cores[2];
    SmoothedSetting level;

protected:
    void applyParameter (int index, float v, float n) override;

private:
    int outChannels = 1;
    SampleBlock scratch[8];
};
