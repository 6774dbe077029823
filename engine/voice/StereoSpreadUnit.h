#pragma once

#include "dsp/XjAudioBuffer.h"

#include <cstdint>

struct VoiceMixerSettings;
class VoiceMultiplierDataSource_Callback;

/** Up to four extra voices with fixed frequency ratios, levels and pans, mixed over the
    main voice of an oscillator. */
class StereoSpreadUnit
{
public:
    StereoSpreadUnit() = default;
    StereoSpreadUnit(const StereoSpreadUnit&) = delete;
    StereoSpreadUnit& operator=(const StereoSpreadUnit&) = delete;

    /** Stores the callback and forgets the previous gains and levels. */
    void bind(VoiceMultiplierDataSource_Callback* callbackIn);
    /** Stores the settings; a phase sync away from 1 re-arms the random start phases. */
    void setSettings(const VoiceMixerSettings* settingsIn, float phaseSyncIn);
    /** Adds the enabled voices into block with gains ramped from the previous block's.
        Returns the AND of the voices' render results (1 when none is enabled), 0 without
        settings or callback. extraValue reaches the callback's renderVoice (the zone of a
        sampled source). */
    int32_t render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList, float mix,
                   int extraValue = 0);

    const VoiceMixerSettings* settings = nullptr;
    VoiceMultiplierDataSource_Callback* callback = nullptr;
    int32_t phasesSet = 1;
    float phaseSync = 1.0f;
    /** -1 = none. */
    float previousSpreadGain = -1.0f;
    float previousLevel[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

private:
    XjAudioBuffer voiceBlock;
};
