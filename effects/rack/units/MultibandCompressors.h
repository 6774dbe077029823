#pragma once

#include "effects/rack/units/EffVariMUCompressor.h"
#include "effects/rack/units/SplitBandUnit.h"
#include "dsp/LinearRamp.h"

/**
    "2-Band Compressor" (type 60): one crossover, a "Precision Compressor" on each
    band, the summed bands mixed with the all-passed dry input.
*/
class TwoBandComp : public SplitBandUnit
{
public:
    static constexpr int kNumParams = 13;
    static constexpr int kCrossoverEntries = 52;

    TwoBandComp();

    void process(float* const* in, float* const* out, int frames) override;
    /** The band units are keyed by key (all of them by the whole key, not by its bands). */
    void processKeyed(float* const* in, float* const* out, float* const* key, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;
    void setSideChainChannels(int n) override;

    /** Crossover frequency of menu item k in Hz (0 past the table). */
    static float crossoverFrequency(int k);
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    /** The band unit and its parameter that unit parameter index drives; null when none. */
    EffVariMUCompressor* drivenUnit(int index, int& unitIndex);

    EffVariMUCompressor low, high;
    /** Mix gains, from 0 after construction (the first 1000 samples fade in). */
    LinearRamp wetRamp, dryRamp;
};

/**
    "Multiband Compressor" (type 61): three crossovers kept in ascending order, a
    "Precision Compressor" on each of four bands, ramped input, output and mix gains.
*/
class MultibandComp : public SplitBandUnit
{
public:
    static constexpr int kNumParams = 15;

    MultibandComp();

    void process(float* const* in, float* const* out, int frames) override;
    /** The band units are keyed by key (all of them by the whole key, not by its bands). */
    void processKeyed(float* const* in, float* const* out, float* const* key, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;
    void setSideChainChannels(int n) override;

    /** Entry k of crossover table t (0..2) in Hz, 0 past the table. */
    static float crossoverFrequency(int t, int k);
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    enum RampId
    {
        kInputRamp,
        kOutputRamp,
        kWetRamp,
        kDryRamp,
        kRampCount
    };

    EffVariMUCompressor* drivenUnit(int index, int& unitIndex);
    /** Aims a ramp at a value; a ramp never set takes it at once. */
    void aimRamp(RampId id, float value);
    void setCrossover(int edge, float value);
    /** Moves crossover `neighbour` above (or below) edge's frequency when they cross. */
    void keepInOrder(int edge, int neighbour, bool above);

    EffVariMUCompressor units[4];
    LinearRamp ramps[kRampCount];
    bool rampSet[kRampCount] = {};
};

/** Registers "Precision Compressor" and the two multiband compressors built on it. */
void registerCompressorUnits();
