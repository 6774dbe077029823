#pragma once

#include "effects/circuits/ModDelayCore.h"

/** The wah's pedal control: an RMS envelope of input channel 0 (400 Hz high-passed) scaled by
    the sensitivity and polarity, plus a triangle LFO scaled by its depth; one value a block. */
struct WahControl
{
    WahControl();

    void setSampleRate (float rate);
    /** The control value for one block of the inputs. */
    float process (const SampleBlock* in);
    void reset();
    /** Sync period from a table-A index. */
    void setSyncPeriod (float index);
    /** Release time in seconds; the per-block coefficient follows. */
    void setRelease (float seconds);

    SmoothedSetting sensitivity;
    SampleBlock scratch;
    BilinSection detector;
    DspLfo lfo;
    float lfoDepth = 0.0f;
    float envelope = 0.0f;
    float releaseTime = 0.4f;
    float release = 0.0f;
    float polarity = 1.0f;
    float sampleRate = 44100.0f;
};

/**
    Wah pedal: a resonant peak whose frequency, Q, peak gain and output gain follow one pedal
    position from heel (0) to toe (1), the sum of the Filter setting and the control, plus 0.1 x
    the high-passed square of the output. Parameters: 0 "Filter" (0..10), 1 "Speed" (Hz),
    2 "Depth", 3 "Sensitivity", 4 "Release" (s), 5 "Polarity", 6 sync index (table A),
    7 sync switch. Output channels past the input count are left untouched.
*/
class CryBaby : public TableModel
{
public:
    CryBaby();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void setTempo (float bpm) override { control.lfo.setTempo (bpm); }
    void setSongPosition (double position) override { control.lfo.setSongPosition (position); }
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** Designs both wah sections for pedal position b (0..1) and returns the output gain. */
    float setPosition (float b);

    WahControl control;
    BiquadSection sections[2];
    BilinSection harmonicHighPass[2];
    SmoothedSetting position;

protected:
    void applyParameter (int index, float v, float n) override;

private:
    SampleBlock scratch;
    int inChannels = 2;
    float sampleRate = 0.0f;
};
