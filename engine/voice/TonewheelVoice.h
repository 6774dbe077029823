#pragma once

#include "dsp/XjAudioBuffer.h"

#include <cstdint>

class TuningTable;
class VoiceMultiplierDataSource_Callback;

/** Indexes of the organ parameter values (29 floats, 0..1) that the tonewheel voice reads. */
namespace TonewheelParams
{
enum
{
    kDrawbar1 = 0, // drawbars 1..9 are 0..8
    kPedalDrawbar1 = 10,
    kPedalDrawbar2 = 11,
    kPercussionOn = 16,
    kPercussionSoft = 17,
    kPercussionFast = 18,
    kPercussionThird = 19,
    kFoldback = 25,
    kPercussionMutesDrawbar9 = 26,
    kPercussionLegato = 27,
    kPercussionDamp = 28,
    kCount = 29
};
}

/** One note of a drawbar organ: up to ten partials (nine drawbars and the percussion, or
    the pedal footages below key 36), each a voice of the owner's callback tuned to the
    partial's frequency, with click-free level ramps. */
class TonewheelVoice
{
public:
    static constexpr int kPartials = 10;
    static const float kManualRatios[kPartials];
    static const float kPedalRatios[kPartials];

    /** Keeps the callback, the percussion trigger (1 when no other key was held), the
        organ parameter values and the tuning table; reads the switches. The note's own key
        (from keyFrequency, its unmodulated frequency) chooses pedal or manual footages for the
        whole note, so a pitch modulation or bend never switches the registration. */
    void start(VoiceMultiplierDataSource_Callback* callbackIn, int percussionTrigger, const float* values,
               const TuningTable* tuningIn, float keyFrequency);
    /** Clears the block for its frame count and adds the organ into it; nothing without
        parameter values or callback. A partial whose voice renders nothing (result 0) is skipped. */
    void render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList);

    /** Frequency of partial i for note frequency f after foldback (0 = skipped ratio). */
    static float foldPartial(float p, bool pedal);
    /** The nearest key of a frequency (halves up), through the tuning table when given. */
    static int keyForFrequency(const TuningTable* tuning, float f);

    int32_t percussionOn = 0;
    int32_t percussionSoft = 0;
    int32_t percussionFast = 0;
    int32_t percussionThird = 0;
    int32_t foldback = 0;
    int32_t percussionMutesDrawbar9 = 0;
    int32_t percussionLegato = 0;
    int32_t percussionDamp = 0;
    /** The frequency the partials follow (modulated) and its nearest key. */
    float noteFrequency = 0.0f;
    int32_t noteKey = 0;
    /** 1 when the note's own key lies below 36: the pedal footages play. */
    int32_t pedal = 0;
    const float* values = nullptr;
    VoiceMultiplierDataSource_Callback* callback = nullptr;
    float previousLevels[kPartials] = {};
    int32_t percussionTrigger = 0;
    float elapsedFrames = 0.0f;
    const TuningTable* tuning = nullptr;

private:
    XjAudioBuffer partialBlock;
};
