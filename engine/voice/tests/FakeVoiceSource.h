/*
 * Replaces real synthesis with constant output so that a test can check an engine's calls and
 * mixing by simple arithmetic. Phases and frequencies are stored per voice, and a stored phase is
 * handed back when asked for. The public fields serve both ways: a test sets the levels and rates
 * beforehand and reads the records afterwards.
 */
#pragma once

#include "engine/voice/VoiceMultiplierDataSource_Callback.h"
#include "dsp/XjAudioBuffer.h"

#include <vector>

/** A callback whose voices render a constant 1 on the left and 2 on the right, and which
    records what the engines asked of it. */
class FakeVoiceSource : public VoiceMultiplierDataSource_Callback
{
public:
    static constexpr int kVoices = 48;

    /* The voice number indexes the arrays unchecked here and in the other per-voice methods, so it
       must lie in 0 to 47. */
    void setVoicePhase(int voice, float phase, int mode, int, int) override
    {
        phases[voice] = phase;
        phaseModes[voice] = mode;
        ++phaseCalls;
    }
    float getVoicePhase(int voice) override { return phases[voice]; }
    void setVoiceFrequency(int voice, float f) override { frequencies[voice] = f; }
    int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int hasList, float* list, int,
                        int) override
    {
        ++renders[voice];
        renderedFrames[voice] += frames;
        if (hasList != 0 && list != nullptr) lastListValue[voice] = list[0];
        for (int k = 0; k < frames; ++k)
        {
            block.left()[k] = leftValue;
            block.right()[k] = rightValue;
        }
        return 1;
    }
    float getBaseFrequency(int) override { return baseFrequency; }
    float getSampleRate(int) override { return sampleRate; }

    float baseFrequency = 440.0f;
    float sampleRate = 44100.0f;
    float leftValue = 1.0f;
    float rightValue = 2.0f;
    float phases[kVoices] = {};
    int phaseModes[kVoices] = {};
    int phaseCalls = 0;
    float frequencies[kVoices] = {};
    int renders[kVoices] = {};
    int renderedFrames[kVoices] = {};
    float lastListValue[kVoices] = {};
};
