#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/DelayItem.h"
#include "effects/models/DspLfo.h"
#include "effects/models/SampleBlock.h"
#include "effects/studio/BlockSmoother.h"

/** What every engine of the modulation multi-effect takes per block. */
struct ModulaBlockInput
{
    /** The clipped, DC-blocked input channels; work[1] is work[0] for a mono input. */
    const float* work[2];
    float* out[2];
    int outputs = 2;
    /** The input envelope level and the smoothed random value. */
    float envelope = 0.0f;
    float random = 0.0f;
};

/** Settings common to the three engines: speed, envelopes, depth, amount, shape and sync. */
struct ModulaEngineBase
{
    static constexpr int kRingSize = 16384;
    /** Sync periods in whole notes of the "sync_speed" menu. */
    static float syncPeriod(int entry);

    /** The target in samples kept where a line's interpolation stays inside its ring. */
    static float ringTarget(float samples);
    /** A line's delay and ring back to their state at construction. */
    static void resetLine(CombVariable& line);

    float fs = 44100.0f;
    float speed = 1.0f;
    float period = 0.5f;
    bool sync = false;
    float tempo = 120.0f;
    BlockSmoother speedEnv, depthEnv, amountEnv, amount;
};

/** Two modulated delay voices, filtered and lightly saturated, cross-mixed into the pair. */
struct DimensionEngine : ModulaEngineBase
{
    DimensionEngine();
    void setSampleRate(float rate);
    void reset();
    /** Mode switches 1..4 pick the rate factor and the base and swing delays. */
    void updateVoicing();
    /** e > 0: triangle and feedback 0.6 e; otherwise no feedback and a triangle-cosine blend. */
    void setShape(float e);
    void process(const ModulaBlockInput& io);

    DspLfo lfo;
    CombVariable lineA{kRingSize}, lineB{kRingSize};
    /** Per voice: high-pass 110 Hz, low-passes 8000 and 8300 Hz, -4 dB at 330 Hz. */
    BiquadSection voice[2][4];
    bool mode[4] = {};
    float depth = 0.0f;
    float rateFactor = 1.0f, baseDelay = 0.0041f, depthDelay = 0.00298f;

private:
    void runVoice(CombVariable& line, BiquadSection* sections, float* out, const float* in, float delay);
};

/** Two slow saw-driven phase spreads over two lines per channel. */
struct SymphonicEngine : ModulaEngineBase
{
    SymphonicEngine();
    void setSampleRate(float rate);
    void reset();
    /** e > 0: feedback 0.6 e and a cosine sweep; otherwise a cosine-triangle blend of -e. */
    void setShape(float e);
    void process(const ModulaBlockInput& io);

    DspLfo lfo[2];
    CombVariable lines[4] = {CombVariable(kRingSize), CombVariable(kRingSize), CombVariable(kRingSize),
                             CombVariable(kRingSize)};
    BiquadSection lowPass[2];
    float blend = 0.0f;
    BlockSmoother depth;
    SampleBlock scratch;
};

/** Three sine-modulated voices per channel behind a band-pass: the string-ensemble chorus. */
struct EnsembleEngine : ModulaEngineBase
{
    EnsembleEngine();
    void setSampleRate(float rate);
    void reset();
    /** e > 0: sines and feedback 0.6 e; otherwise no feedback and a blend of e + 1. */
    void setShape(float e);
    void process(const ModulaBlockInput& io);

    DspLfo lfo[6];
    CombVariable lines[6] = {CombVariable(kRingSize), CombVariable(kRingSize), CombVariable(kRingSize),
                             CombVariable(kRingSize), CombVariable(kRingSize), CombVariable(kRingSize)};
    /** Per channel: band-pass, -3 dB at 300 Hz, +2.4 dB at 8 kHz. */
    BiquadSection filters[2][3];
    BlockSmoother depth;
    SampleBlock scratch, tap;
};
