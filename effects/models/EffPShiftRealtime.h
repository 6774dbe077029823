#pragma once

#include "effects/models/DspLfo.h"
#include "effects/models/PitchShiftCore.h"
#include "effects/models/TEffect.h"

#include <vector>

/**
    Real-time pitch shifter: up to an octave either way, with an LFO that
    modulates the shift (free or synced to the tempo), a wet/dry mix and an
    output level on the shifted signal.
*/
class EffPShiftRealtime : public TEffect
{
public:
    /** Parameters the model publishes; index 8 ("sync_enable") follows them. */
    static constexpr int kPublishedParams = 8;

    EffPShiftRealtime();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void setSongPosition (double position) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** On: the dry signal is delayed like the shifted one and the latency is reported; off (the
        default, for hosts that place the model in a path of their own): the dry signal passes at once
        and the latency reads 0. */
    void setDryAligned (bool aligned) { dryAligned = aligned; }

    /** The parameter table, 9 entries. */
    static const ParamDesc* parameterTable();

private:
    void updateIncrement();
    /** Sizes the dry lines to the core's latency (allocates: never on the audio thread). */
    void setupDryDelay();

    /** The dry signal, delayed by the core's latency so that dry and shifted signals line up. */
    std::vector<float> dryLine[2];
    int dryPosition = 0;
    bool dryAligned = false;

    int channels = 2;
    float sampleRate = 44100.0f;
    PitchShiftCore core;
    DspLfo lfo;
    bool synced = false;
    float cycleLength = 1.0f;
    float positionOffset = 0.0f;
    double phaseOrigin = 0.0;
    float tempo = 120.0f;
    float lfoRate = 0.5f;
    float pitch = 0.0f;
    float pitchFine = 0.0f;
    float depth = 0.0f;
    float depthFine = 0.0f;
    float mixTarget = 1.0f;
    float mix = 1.0f;
    /** The core has not run since the mix came to rest at 0. */
    bool coreResting = false;
    float levelTarget = 1.0f;
    float level = 1.0f;
};
