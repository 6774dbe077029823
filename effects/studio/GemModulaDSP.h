#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/ParamTableModel.h"
#include "effects/studio/ModulaEngines.h"
#include "effects/studio/TwoBandEq.h"

/**
    The modulation multi-effect: one of three chorus engines (Dimension, Ensemble, Symphonic)
    runs at a time, each twice so that a second instance (Dual) can fade into the right channel.
    Speed, depth and amount follow an input envelope and a smoothed random drift; an input
    clipper, DC blockers, a width control, a two-band EQ and a mix law that keeps the dry signal
    at full level up to 50 % complete it.
*/
class GemModulaDSP : public ParamTableModel
{
public:
    static constexpr int kParamCount = 78;
    enum Engine
    {
        kDimension,
        kEnsemble,
        kSymphonic
    };
    /** First table entry of each engine instance. */
    static constexpr int kEnsembleParams[2] = {15, 24};
    static constexpr int kDimensionParams[2] = {33, 46};
    static constexpr int kSymphonicParams[2] = {59, 68};

    GemModulaDSP();

    void reset() override;
    void setSampleRate(float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter(int index, float native, int convertOnly) override;
    void setTempo(float bpm) override;
    void process(SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    float getMeterValue(int meter) override;
    /** Fades the wet path in or out (0.04 per block); the model is not reset. */
    void setActive(int isActive) override;

    static const ParamDesc* parameterTable();

    int getEngine() const { return engine; }
    float getDualCrossfade() const { return crossfade; }
    float getEnvelope() const { return envelope; }
    const DimensionEngine& dimension(int i) const { return dimensions[i]; }
    const SymphonicEngine& symphonic(int i) const { return symphonics[i]; }
    const EnsembleEngine& ensemble(int i) const { return ensembles[i]; }

private:
    void applyEngineEntry(int index, float native, float p);
    void updateEq();

    int inputs = 1;
    int outputs = 2;
    float fs = 0.0f;
    bool running = true;
    float values[100] = {};
    int engine = kDimension;
    bool dual = false;
    float crossfade = 0.0f;
    float crossfadeStep = 160.0f / 44100.0f;
    bool started = false;

    DimensionEngine dimensions[2];
    SymphonicEngine symphonics[2];
    EnsembleEngine ensembles[2];

    BlockSmoother inLevel, width, mix, outLevel, runGain;
    Clipper clipper;
    BilinSection dcBlocker[2];
    BilinSection envelopeHighPass;
    float envelope = 0.0f;
    float envelopeCoefficient = 0.0f;
    LevelDetector detectors[2];
    DspLfo randomLfo;
    BiquadSection randomSmoothing;
    float randomAmount = 0.0f;
    bool eqActive = false;
    TwoBandEqSettings eq;
    BiquadSection eqBands[2][2];
    float tempo = 120.0f;
};
