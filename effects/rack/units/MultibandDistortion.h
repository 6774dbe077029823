#pragma once

#include "effects/models/TPublicEffect.h"
#include "effects/rack/units/SplitBandUnit.h"
#include "engine/voice/LinearRamp.h"

#include <atomic>
#include <memory>

/**
    "Multiband Distortion" (type 62): two crossovers split three bands, each band runs
    through one of the stomp-box pedal models (or stays clean), and the bands, weighted
    by their levels, are summed and mixed with the all-passed dry input.
*/
class MultibandDistortion : public SplitBandUnit
{
public:
    static constexpr int kNumParams = 15;
    static constexpr int kPedalModels = 11;
    static constexpr int kTypeCount = 18;

    MultibandDistortion();
    ~MultibandDistortion() override;

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;

    /** Entry k of crossover table t (0 or 1) in Hz, 0 past the table. */
    static float crossoverFrequency(int t, int k);
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

    /** The pedal model band b runs: -1 when the band is left clean, kValveModel for the valve model. */
    int getBandPedal(int b) const { return bandPedal[b].load(std::memory_order_relaxed); }

    static constexpr int kValveModel = kPedalModels;

private:
    void setBandType(int b, int item);
    void setCrossover(int edge, int item);
    /** The pedal whose texts parameter index shows, and its parameter; null when none. */
    TPublicEffect* displayedPedal(int index, int& pedalIndex);

    /** Every pedal model and the valve model of every band, built once so a type change never allocates. */
    std::unique_ptr<TPublicEffect> pedals[3][kPedalModels + 1];
    std::atomic<int> bandPedal[3];
    /** The pedal model each band's knobs were last given to (the menu may leave it unchanged). */
    int knobPedal[3] = {};
    float bandLevel[3] = {1.0f, 1.0f, 1.0f};
    LinearRamp inputRamp, outputRamp, wetRamp, dryRamp;
};

/** Registers "Multiband Distortion". */
void registerDistortionUnits();
