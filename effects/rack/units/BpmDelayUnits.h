#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/rack/EffModule.h"
#include "engine/modulation/LowHighToneFilter.h"
#include "dsp/SoftSaturator.h"

/**
    The tempo-synchronised delays. Every delay time is a note value of the host tempo; each
    line has its own saturator, one-knob tone filter and feedback clipper, which colour either
    the signal entering the lines once or every repeat inside the loop. A new delay time is
    reached by a crossfade between the old and the new tap.
*/
class BpmDelayBase : public EffModule
{
public:
    /** Samples of each line's buffer; the longest delay is one less. */
    static constexpr int kBufferSamples = 384000;
    static constexpr int kMaxDelay = kBufferSamples - 1;
    /** Frames one process call handles at most. */
    static constexpr int kMaxFrames = 4096;
    /** Choices of a beat menu. */
    static constexpr int kBeatChoices = 18;

    /** The parameter roles; -1 where the unit has none. */
    struct Layout
    {
        int count;
        int mix, feedback, tone, emphasis, loop, distortion, drive, prePost;
        int beats[3];
        int pans[2];
        int levels[3];
        /** The output gain ("Level" of the single unit, "Gain" of the others). */
        int output;
        int spread;
        const char* const* names;
        const float* defaults;
    };

    using EffModule::process;
    void process(float* const* in, float* const* out, int frames) override;
    /** Passes the rate to the tone filters; fade lengths follow at the next reset. */
    void setSampleRate(float hz) override;
    /** Clears the lines and sets the crossfade length to 0.1 s. */
    void reset() override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    /** 1 while "Feedback" is at most 0.8, else 2. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }

    /** The beat-menu choice (0..17) of a normalised value. */
    static int beatChoice(float x);
    /** Delay in samples of a note value at a tempo; tempo or rate 0, negative or NaN give fallback. */
    static int delayFrames(int choice, float sampleRate, float tempo, int fallback);
    /** The current delay of line k in samples (for tests and displays). */
    int getLineDelay(int k) const { return lines[k].delay; }

protected:
    struct Line
    {
        DelayBuffer buffer;
        TapCrossfader fader;
        SoftSaturator saturator;
        LowHighToneFilter tone;
        int delay = 1;
        int tapA = 1, tapB = 1;
        float gainA = 1.0f, gainB = 0.0f;

        /** The sample written `frames` writes ago, read before this frame's write. */
        float sampleAt(int frames) const;
        /** The crossfaded tap of the current block. */
        float tap() const { return gainA * sampleAt(tapA) + gainB * sampleAt(tapB); }
        /** Stores one sample (tiny values as 0) after advancing the write position. */
        void write(float x);
    };

    BpmDelayBase(const Layout& layout, int lineCount, bool fullSaturationPost);

    /** The per-frame work of the unit between the block set-up and the next block. */
    virtual void renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n) = 0;
    /** Colours a repeat inside the loop: saturation, tone and clipper in the Pre/Post order. */
    float colourRepeat(Line& line, float x);
    /** Wet amount of a pan position for the left and right side. */
    static float panLeft(float t, float pan) { return pan >= 0.5f ? 2.0f * (1.0f - pan) * t : t; }
    static float panRight(float t, float pan) { return pan >= 0.5f ? t : 2.0f * pan * t; }

    const Layout& layout;
    Line lines[3];
    const int lineCount;
    /** Entry signals: two channels for the single unit, one mono buffer for the others. */
    float entry[2][kMaxFrames] = {};
    /** The right output of a one-channel call. */
    float monoRight[kMaxFrames] = {};
    float dry = 1.0f, wet = 0.0f;
    bool loopOn = false, pre = true;
    unsigned char tailFlag = 0;

private:
    void applyDrive(float d);
    void colourEntry(int n);
    bool buffersReady() const;
    /** The Beat parameter of line k (the single unit's two lines share one). */
    int beatIndex(int k) const { return layout.beats[k] >= 0 ? layout.beats[k] : layout.beats[0]; }
    /** The stored choice of a two-item menu (0 or 1). */
    int menuChoice(int index) const { return index >= 0 && values[index] > 0.01f ? 1 : 0; }

    const bool fullSaturationPost;
};

/** "BPM Delay": two lines fed in stereo, with ping-pong spread. */
class BPMDelay : public BpmDelayBase
{
public:
    BPMDelay();
    bool getEffectName(char* text) override;
    static const Layout kLayout;

protected:
    void renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n) override;
};

/** "BPM Delay X2": two lines fed by the mono sum, each with its level and pan. */
class DualBPMDelay : public BpmDelayBase
{
public:
    DualBPMDelay();
    bool getEffectName(char* text) override;
    static const Layout kLayout;

protected:
    void renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n) override;
};

/** "BPM Delay X3": three lines fed by the mono sum: line 1 left, line 3 right, line 2 both. */
class TripleBPMDelay : public BpmDelayBase
{
public:
    TripleBPMDelay();
    bool getEffectName(char* text) override;
    static const Layout kLayout;

protected:
    void renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n) override;
};

/** Registry answers of the three units. */
int bpmDelayParamKind(const BpmDelayBase::Layout& layout, int k);
bool bpmDelayMenuItemText(const BpmDelayBase::Layout& layout, int k, int j, char* text);
