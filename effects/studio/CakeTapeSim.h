#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DelayItem.h"
#include "effects/models/DspLfo.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/**
    The analog tape machine: record level into a saturating tape stage between record
    pre-emphasis and playback de-emphasis (by tape speed and bias), optionally 4x oversampled;
    tape hiss and mains hum; the tape's low-pass, low cut and mid dip; wow and flutter by a
    modulated delay; playback level and two meters. Built inside the console-and-tape model.
*/
class CakeTapeSim : public TEffect
{
public:
    static constexpr int kParamCount = 12;
    enum Param
    {
        kRecLevel,
        kPlayBackLevel,
        kTapeSpeed,
        kBias,
        kNoiseLevel,
        kMeterMode,
        kWow,
        kMeterCalibration,
        kMeterFullScale,
        kOversampling,
        kBlend,
        kFlutter
    };
    /** Hum harmonics of 60 Hz and their amplitudes. */
    static constexpr int kHumHarmonics = 4;
    static constexpr float kHumAmplitudes[kHumHarmonics] = {0.3f, 0.0525f, 0.021f, 0.015f};

    CakeTapeSim();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** Kind 0: meter 1; kind 1: meter 2 (meter 1 with one channel); 20 log10(L) - 1.5 dB. */
    float getMeterValue (int kind) override;
    void decayMeters (int elapsedMs) override;

    static const ParamDesc* parameterTable();

    /** The last block's hum for a channel (before the hiss colour and the noise gain). */
    const SampleBlock& humBlock (int channel) const { return hum[channel]; }
    const BiquadSection& hissColourSection() const { return hissColour[0]; }
    const BilinSection& preEmphasisSection() const { return preEmphasis[0]; }
    const BilinSection& deEmphasisSection() const { return deEmphasis[0]; }
    const BilinSection& tapeLowPassSection() const { return tapeLowPass[0]; }
    const BilinSection& lowCutSection() const { return lowCut[0]; }
    const BiquadSection& midDipSection() const { return midDip[0]; }
    bool hissAndHumOn() const { return hissAndHum; }
    float noiseGainTarget() const { return noiseGain.target; }

private:
    struct HumOscillator
    {
        double x = 1.0, y = 0.0, sine = 0.0, cosine = 1.0;
        int counter = 0;
    };

    void setUpTapeEq();
    void renderHum();
    void wowAndFlutter (SampleBlock* outputs);

    float fs = 0.0f;
    int channels = 2;
    int speed = 0;
    int bias = 0;
    bool oversample = false;
    bool hissAndHum = false;
    BlockSmoother recordGain, playbackGain, noiseGain, wowAmount, flutterAmount, blend;
    BlockSmoother inputRamp, outputRamp;
    LevelDetector meters[2];
    Clipper saturation;
    BilinSection preEmphasis[2], deEmphasis[2], tapeLowPass[2], lowCut[2];
    BiquadSection midDip[2], hissColour[2];
    Oversampler oversampler[2];
    SampleBlock hum[2], noise;
    HumOscillator oscillators[kHumHarmonics];
    DelayItem lines[2] = {DelayItem (16384), DelayItem (16384)};
    int previousDelay = 0;
    DspLfo wowSine, wowModulator, flutterSine, flutterModulator;
    BiquadSection wowSmoother, flutterSmoother;
    alignas (16) float upBuffer[128] = {};
};
