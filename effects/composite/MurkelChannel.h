#pragma once

#include "effects/composite/CompositeUnit.h"
#include "effects/composite/LumoraBlocks.h"
#include "effects/composite/LumoraSampleFileLooper.h"
#include "effects/composite/ModulationLfo.h"
#include "effects/composite/NoiseGateEnvelope.h"
#include "effects/composite/SampleFileLoader.h"
#include "dsp/GainRampState.h"
#include "dsp/LatencyCompensatedMix.h"

class CZuzir_Chorus;
class EffAnalogEnhancer;
class EffAnalogStudio;
class XjString;

/**
    The lo-fi channel strip (type 93): a pitch and amplitude wobble (a fully wet chorus whose delay
    six LFOs sweep), a low-pass, a tape-and-console saturator, a low cut, a compressor and an
    enhancer, with noise looped from a sample file added before or after the processing. The
    low-pass, saturator, low cut and compressor fade in and out; a stage faded out is not run.
    The noise follows the input's level, opens like a gate or stays on, as "Noise Mode" says.
*/
class EffMurkelChannel : public CompositeUnit
{
public:
    enum Param
    {
        kSaturation,
        kLoCut,
        kHiCut,
        kFlutterDrift,
        kFlutterSpeed,
        kFlutterType,
        kNoiseAmount = 7,
        kNoiseType,
        kNoiseMode = 10,
        kCompress,
        kEnhance,
        kHypeGain
    };

    /** The noise folder, below the factory impulse folder. */
    static constexpr const char* kFolderName = "Murkel Channel";
    static constexpr int kLfoCount = 6;

    EffMurkelChannel();
    ~EffMurkelChannel() override;

    void setSampleRate(float hz) override;
    void reset() override;
    void setParameter(int index, float value) override;
    /** "Noise Type" loads its file. */
    bool parameterLoads(int index) const override { return index == kNoiseType; }
    /** Queues the chosen noise file's load, so that setting the same choice on the audio thread only switches. */
    void prepareParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    int archive(ArchiveElement& element, void* unused, int storing) override;
    /** 2 in the modes whose noise plays on in silence, else 1. */
    int getTailKind() const override;
    /** The low-pass's and the saturator's latencies: the stages' dry sides are delayed to match. */
    int wetLatency() override;

    static const DizurezezDescription& description();
    /** The "Noise Type" menu: "Bypass", then the files the loader lists, in its order. */
    static void writeFileMenu(XjString& text);

    SampleFileLoader& getLoader() { return loader; }
    LumoraSampleFileLooper& getLooper() { return looper; }
    /** The noise level in dB that "Noise Amount" x gives. */
    float noiseDecibels(float x) const { return noiseCurve.valueAt(x); }
    /** The chorus delay and the wobble gain the last block asked for (-1: none). */
    float getChorusDelayTarget() const { return chorusDelayTarget; }
    float getFlutterGainTarget() const { return flutterGainTarget; }

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void updateLoCut();
    void updateFlutter();
    void runFlutterLfos(int frames);
    void addNoise(float* const* channels, int frames, float inputRms);
    void addFollowingNoise(float* const* channels, int frames);
    void addGatedNoise(float* const* channels, int frames, float inputRms);
    /** The block through a stage fade that has no latency: block = m block + (1 - m) wet. */
    static void crossfade(ParamSmoother& fade, float* const* wet, float* const* block, int frames);

    // Inner units that need the voice engine's headers are built apart (see LfoInnerUnits.h).
    std::unique_ptr<EffModule> powerFilter;
    EffAnalogStudio& analogStudio;
    std::unique_ptr<EffModule> compressor;
    CZuzir_Chorus& zuzirChorus;
    EffAnalogEnhancer& enhancer;
    LumoraBiquadFilter loCut[2];
    LumoraEnvelopeFollower follower;
    LumoraSampleFileLooper looper;
    // Declared after the looper: it waits for a running load before the looper goes.
    SampleFileLoader loader{kFolderName, looper};
    bool noiseEnabled = false;

    MacroCurve curves[20];
    Polyline2D noiseCurve;
    int flutterType = 0;
    int noiseMode = 0;
    ModulationLfo lfos[kLfoCount];
    bool flutterChanged = false;

    float inputCopy[2][128] = {};
    float noiseBlock[2][128] = {};
    float stageBlock[2][128] = {};
    LatencyCompensatedMix hiCutFade, saturationFade;
    ParamSmoother loCutFade, compFade;
    CompositeRamp hiCutGain, noiseLevel;
    float flutterGain = 1.0f;

    float lfo0RateBase = 0.0f, lfo4RateBase = 0.0f;
    float lfo0RateKnob = -1.0f, lfo4RateKnob = -1.0f;
    float chorusDelayTarget = -1.0f, flutterGainTarget = -1.0f;
    float lfoValues[kLfoCount] = {};

    NoiseGateEnvelope noiseEnvelope;
    int gateState = 1;
    bool envelopeIdle = true;
    bool onWaiting = true;
    bool silenced = true;
    float heldLevel = 0.0f;
    float envelopeValues[128] = {};
    int envelopeEnded[128] = {};
};
