#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DelayItem.h"
#include "effects/models/TEffect.h"
#include "effects/studio/MultiTapDelay.h"
#include "effects/studio/PlateReverb.h"
#include "effects/studio/SpringConvolverSets.h"

#include <atomic>
#include <memory>

/**
    Spring reverberator: each channel is driven into a soft clipper, predelayed, convolved
    with one of four stored spring responses, given early reflections whose pattern follows
    the spring, and sent through a plate for a diffuse tail. A change of spring or tension
    loads the new response aside and crossfades to it. At most two channels are processed.
*/
class SpringReverb2 : public TEffect
{
public:
    enum Param
    {
        kModel, kTime, kBoingy, kBright, kMix, kTension, kDrive, kLevel, kDry, kPredelay, kLevelPercent,
        kMixOffset, kPredelaySync, kPredelayBeats, kNumParams
    };
    /** Samples of the response the convolver keeps. */
    static constexpr int kConvolverLength = 8192;

    SpringReverb2();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** Channel 0's held input peak for kind 0, channel 1's otherwise, in dB (-10000 below
        1e-4); each read clears it. */
    float getMeterValue (int kind) override;
    /**
        Parameter thread: for the spring model or tension at a normalised value (as setParameter takes
        it), loads and publishes the response now, so that the setting itself, later on the audio thread,
        loads nothing. False for the parameters that load nothing.
    */
    bool prepareParameter (int index, float value);

    /** The three processing stages: the stored spring response, the early reflections and the
        diffusing plate. A stage switched off passes its input on (the reflections add nothing);
        one switched on again starts from silence. All are on after construction. */
    enum Stage { kStageConvolution, kStageMultitap, kStageDiffusion, kNumStages };
    void setConvolutionOn (bool on) { stageWanted[kStageConvolution].store (on); }
    void setMultitapOn (bool on) { stageWanted[kStageMultitap].store (on); }
    void setDiffusionOn (bool on) { stageWanted[kStageDiffusion].store (on); }
    bool isStageOn (int stage) const { return stage >= 0 && stage < kNumStages && stageWanted[stage].load(); }

    int getChannelCount() const { return channels; }
    /** 0 steady, 1 fading out, 2 fading in. */
    int getSwapState() const { return swapState; }
    const MultiTapDelay& getEarlyReflections (int ch) const { return *taps[ch]; }
    const ResamplingConvolver& getConvolver (int ch) const { return convolvers.active (ch); }
    PlateReverb& getPlate (int ch) { return plate[ch]; }

private:
    struct Smoothed
    {
        float value = 0.0f;
        float target = 0.0f;
        void set (float v) { value = target = v; }
        void step();
    };

    /** Audio thread: takes the switched stages, clearing the state of one that comes back on. */
    void updateStages();
    /** Loads the response of the model and tension in force, unless prepareParameter published the one
        they lead to. */
    void loadResponse();
    /** A model and tension in one word, as prepareParameter leaves them for loadResponse. */
    static uint64_t responseKey (int modelIndex, float tensionValue);
    void updateEarlyReflections();
    void updateBright();
    void updatePlateTime();
    void updatePredelay();
    void sendPlates (int index, float native);

    SpringConvolverSets convolvers;
    std::unique_ptr<MultiTapDelay> taps[2];
    PlateReverb plate[2];
    BiquadSection bright[2];
    BilinSection erLowPass[2], erHighPass[2];
    std::unique_ptr<BasicDelay> predelay[2];
    std::atomic<float> heldPeak[2] {};
    std::atomic<bool> stageWanted[kNumStages] { true, true, true };
    bool stageRunning[kNumStages] { true, true, true };
    SampleBlock scratch;
    Clipper clipper;

    float sampleRate = 0.0f;
    int channels = 1;
    std::atomic<int> model { 0 };
    int swapState = 0;
    float swapFade = 1.0f;
    Smoothed mix, drive, level, dry;
    float timeSeconds = 3.4641016f;
    float timeNormalized = 0.5f;
    float boingy = 0.4f;
    float brightness = 0.5f;
    std::atomic<float> tension { 1.0f };
    /** The model and tension the parameter thread last chose or prepared, and the key of the response
        it published for the audio thread's next setting (kNoResponse when none waits). */
    std::atomic<int> askedModel { 0 };
    std::atomic<float> askedTension { 1.0f };
    static constexpr uint64_t kNoResponse = ~uint64_t (0);
    std::atomic<uint64_t> preparedResponse { kNoResponse };
    float mixOffset = 0.0f;
    float predelaySeconds = 0.0f;
    bool predelaySync = false;
    float beatLength = 1.0f;
    float tempo = 120.0f;
};
