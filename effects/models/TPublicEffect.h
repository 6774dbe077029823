#pragma once

#include "effects/models/TEffect.h"

/**
    Holds one model and feeds it in 32-frame blocks whatever the frame count of a
    call. While every call is a whole number of 32-frame slices the model runs
    directly, without delay; after the first call that is not, input passes through
    FIFOs and the output is the model's output for the input 32 frames earlier.
    Every other operation is forwarded to the model.
*/
class TPublicEffect
{
public:
    /** Frames each input FIFO holds. */
    static constexpr int kFifoSize = 24576;
    /** The most frames one buffered pass takes; longer calls are split. */
    static constexpr int kMaxFramesPerPass = kFifoSize - kBlockSize;

    /** Takes ownership of model (which may not be null). */
    explicit TPublicEffect (TEffect* model);
    virtual ~TPublicEffect();
    TPublicEffect (const TPublicEffect&) = delete;
    TPublicEffect& operator= (const TPublicEffect&) = delete;

    /** Stores the channel counts and passes the rate on to the model. */
    void setSampleRate (float rate, int inputs, int outputs);
    /** Resets the model and allows the direct path again; the FIFOs stay as they are. */
    void reset();
    /** inputs holds numInputs + sideChannels channels, outputs numOutputs. */
    void process (float** outputs, float** inputs, int frames);
    /** Runs count models' blocks together: false, with nothing run, when it cannot. */
    using GroupRunner = bool (*) (TEffect* const* models, SampleBlock* const* outputs, SampleBlock* const* inputs,
                                  const int* sideChannels, int count);
    /**
        Processes each of count holders (at most 4) as process does, their models' blocks through
        runner together. False, with nothing run, unless every holder takes the direct path for frames.
    */
    static bool processSideBySide (TPublicEffect* const* holders, float** const* outputs, float** const* inputs,
                                   int frames, int count, GroupRunner runner);
    /** The model's latency, plus 32 unless blocks of blockSize frames take the direct path. */
    int getLatency (int blockSize);

    void getInfo (ModelInfo& info) { model->getInfo (info); }
    float setParameter (int index, float value, int convertOnly) { return model->setParameter (index, value, convertOnly); }
    float setNativeParameter (int index, float native, int convertOnly) { return model->setNativeParameter (index, native, convertOnly); }
    void impulseHook() { model->impulseHook(); }
    void loadImpulse (int reserved, const float* frames, int count) { model->loadImpulse (reserved, frames, count); }
    int getDisplayData (int kind, float* values, int count) { return model->getDisplayData (kind, values, count); }
    void setSongPosition (double position) { model->setSongPosition (position); }
    void setTempo (float bpm) { model->setTempo (bpm); }
    void idle() { model->idle(); }
    void spareHookA() { model->spareHookA(); }
    float getMeterValue (int meter) { return model->getMeterValue (meter); }
    float getMeterValueOfKind (int kind, int ignored, int meter) { return model->getMeterValueOfKind (kind, ignored, meter); }
    void setActive (int isActive) { model->setActive (isActive); }
    void setMono (int isMono) { model->setMono (isMono); }
    void spareHookB() { model->spareHookB(); }
    void spareHookC() { model->spareHookC(); }
    void decayMeters (int elapsedMs) { model->decayMeters (elapsedMs); }

    /** The held model. */
    TEffect* getModel() const { return model; }

    int numInputs = 2;
    int numOutputs = 2;
    /** Extra input channels (0..2) after the main inputs; the owning unit writes it. */
    int sideChannels = 0;
    /** Frames held in each input FIFO. */
    int fifoFill = kBlockSize;
    /** Frames of the last output block not yet delivered. */
    int pending = 0;
    /** While 1, whole 32-frame calls bypass the FIFOs. */
    int aligned = 1;

private:
    /** Copies 32 frames of each input into the model's input blocks and runs the model. */
    void runBlock (float* const* sources, int at, int count);
    /** Copies 32 frames of each input into the model's input blocks, adding the anti-denormal noise. */
    void loadBlock (float* const* sources, int at, int count);
    /** The main inputs, then the side channels, of a process call; answers their count. */
    int gatherSources (float** inputs, float** sources) const;
    /** True when a call of frames frames runs the model directly, without the FIFOs. */
    bool takesDirectPath (int frames) const { return pending == 0 && frames % kBlockSize == 0 && aligned == 1; }
    void processBuffered (float** outputs, float* const* sources, int count, int frames);

    TEffect* model;
    float* fifo[4] = {};
    /** 0..7 model outputs, 8..11 model inputs. */
    SampleBlock* blocks = nullptr;
};
