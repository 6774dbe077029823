#pragma once

#include "effects/circuits/LumoraStages.h"
#include "dsp/LatencyDelayLine.h"
#include "effects/models/TPublicEffect.h"
#include "effects/rack/units/SplitBandUnit.h"
#include "dsp/LinearRamp.h"

#include <atomic>
#include <memory>

/**
    "Multiband Distortion" (type 62): two crossovers split three bands, each band runs
    through one of the stomp-box pedal models (or stays clean), and the bands, weighted
    by their levels, are summed and mixed with the all-passed dry input. "Diode", "Preamp"
    and "Power" run a diode or tube stage with a pedal after it as a tone filter only.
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
    /** The larger of the first band's pedal and valve model latencies at the host block size; fixed
        whatever the band types, and the delay of the whole output, dry copy included. */
    int getLatency() override;

    /** Entry k of crossover table t (0 or 1) in Hz, 0 past the table. */
    static float crossoverFrequency(int t, int k);
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

    /** The pedal model band b runs: -1 when the band runs no pedal, kValveModel for the valve model. */
    int getBandPedal(int b) const;
    /** Band b's path: 0 clean, 2 diode then pedal, 6 or 7 tube then pedal, 18 valve model, 19 pedal. */
    int getBandPath(int b) const { return bandPath[b].load(std::memory_order_relaxed); }
    /** The pedal model of band b (whatever its path), for tests and displays. */
    TEffect* getPedalModel(int b, int model) const;
    /** Frames band b is delayed by to line it up with the reported latency. */
    int getAlignmentDelay(int b = 0) const { return alignment[b].getDelay(); }

    static constexpr int kValveModel = kPedalModels;
    static constexpr int kPathClean = 0, kPathDiode = 2, kPathPreamp = 6, kPathPower = 7, kPathValve = 18,
                         kPathPedal = 19;

private:
    void setBandType(int b, int item);
    int bandLatency(int b);
    /** The latency of the pedal band b runs. */
    int pedalLatency(int b);
    /** Delays frames of two channels in place by delay (kept within the line's range). */
    static void align(LatencyDelayLine& line, int delay, float* const* channels, int frames);
    void applyBandPath(int b, float* const* channels, int frames);
    void setCrossover(int edge, int item);
    /** The pedal whose texts parameter index shows, and its parameter; null when none. */
    TPublicEffect* displayedPedal(int index, int& pedalIndex);

    /** Every pedal model and the valve model of every band, built once so a type change never allocates. */
    std::unique_ptr<TPublicEffect> pedals[3][kPedalModels + 1];
    std::atomic<int> bandPath[3];
    /** The pedal model each band runs in its pedal paths (the menu may leave it unchanged). */
    std::atomic<int> knobPedal[3];
    LumoraDiode diodes[3];
    LumoraTubeStage tubes[3];
    /** One line per band, then one for the dry copy, which is delayed by the whole latency. */
    LatencyDelayLine alignment[4];
    float bandLevel[3] = {1.0f, 1.0f, 1.0f};
    LinearRamp inputRamp, outputRamp, wetRamp, dryRamp;
};

/** Registers "Multiband Distortion". */
void registerDistortionUnits();
