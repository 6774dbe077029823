#pragma once

#include <cstdint>

class XjAudioBuffer;

/** What an oscillator that sounds as several voices lets a unison engine do with its
    voice copies (voices 0..47; -1 stands for the oscillator as a whole where noted). */
class VoiceMultiplierDataSource_Callback
{
public:
    virtual ~VoiceMultiplierDataSource_Callback() = default;

    /** Sets a voice's playback phase 0..1; mode and extraValue are the oscillator's. */
    virtual void setVoicePhase(int voice, float phase, int mode, int extraValue, int reserved) = 0;
    /** A voice's playback phase 0..1. */
    virtual float getVoicePhase(int voice) = 0;
    virtual void setVoiceFrequency(int voice, float frequency) = 0;
    /** Writes `frames` samples of the voice into block: left into channel 0, right into
        channel min(1, channel count - 1). With hasFrequencyList, frequencyList holds one
        frequency per frame. Returns the oscillator's result for the voice. */
    virtual int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int hasFrequencyList,
                                float* frequencyList, int reserved, int extraValue) = 0;
    /** The frequency of the oscillator as a whole (voice -1 allowed). */
    virtual float getBaseFrequency(int voice) = 0;
    virtual float getSampleRate(int voice) = 0;
};
