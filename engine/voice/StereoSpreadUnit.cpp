/*
 * Mixes frequency-scaled, panned copies of an oscillator into a block that already holds its main
 * voice. The callback does the synthesis: it takes each voice's phase and frequency and renders
 * the voice into a scratch buffer, which is then gain-ramped and added to the caller's block.
 * Gains and levels carry over from block to block so that changes do not step. Call bind before
 * setSettings, because bind cancels a pending draw of start phases.
 */
#include "engine/voice/StereoSpreadUnit.h"

#include "dsp/FaderTaper.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"

#include <algorithm>

void StereoSpreadUnit::bind(VoiceMultiplierDataSource_Callback* callbackIn)
{
    callback = callbackIn;
    phasesSet = 1;
    previousSpreadGain = -1.0f;
    for (float& level : previousLevel)
        level = -1.0f;
}

void StereoSpreadUnit::setSettings(const VoiceMixerSettings* settingsIn, float phaseSyncIn)
{
    settings = settingsIn;
    if (!(phaseSyncIn > 0.999f && phaseSyncIn < 1.001f))
    {
        phaseSync = phaseSyncIn;
        phasesSet = 0;
    }
}

int32_t StereoSpreadUnit::render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList, float mix,
                                 int extraValue)
{
    if (settings == nullptr || callback == nullptr) return 0;
    const int n = int(std::min(block.frameCount, uint32_t(XjAudioBuffer::kMaxFrames)));

    if (phasesSet == 0 && !(phaseSync > 0.999f && phaseSync < 1.001f))
    {
        // Disabled voices get a phase too, since the draw happens once and a voice may be enabled
        // later.
        for (int i = 0; i < VoiceMixerSettings::kVoices; ++i)
            callback->setVoicePhase(i, randomUnipolar() * (1.0f - phaseSync), 0, 0, 0);
        phasesSet = 1;
    }

    const float m = 1.0f - std::clamp(mix, 0.0f, 1.0f);
    const float g = 1.0f - m * m;
    // A real gain lies in 0..1, so a negative value can only mean "none yet"; the first block then
    // holds its gain without a ramp.
    const float g0 = previousSpreadGain < 0.0f ? g : previousSpreadGain;
    previousSpreadGain = g;
    const float base = callback->getBaseFrequency(-1);

    int32_t result = 1;
    float previousRatio = 1.0f;
    for (int i = 0; i < VoiceMixerSettings::kVoices; ++i)
    {
        if (settings->enabled[i] == 0) continue;
        const float ratio = settings->ratioA[i] * settings->ratioB[i];
        callback->setVoiceFrequency(i, base * settings->ratioB[i] * settings->ratioA[i]);
        if (hasFrequencyList != 0 && frequencyList != nullptr && previousRatio != 0.0f)
        {
            // Rescales in place from the previous enabled voice's ratio: ratios 2 and then 3
            // multiply the list by 2 and then by 1.5.
            const float scale = ratio / previousRatio;
            for (int k = 0; k < n; ++k)
                frequencyList[k] *= scale;
        }
        previousRatio = ratio;

        voiceBlock.clear(XjAudioBuffer::kMaxFrames); // addFrom reads all 128 frames
        voiceBlock.frameCount = uint32_t(n);
        const int32_t rendered =
            callback->renderVoice(i, voiceBlock, n, hasFrequencyList, frequencyList, 0, extraValue);
        result = result != 0 && rendered != 0 ? 1 : 0;

        const float newLevel = settings->level[i];
        const float oldLevel = previousLevel[i] < 0.0f ? newLevel : previousLevel[i];
        previousLevel[i] = newLevel;
        const float a0 = faderToGain(oldLevel);
        const float a1 = faderToGain(newLevel);
        const float c = std::clamp(settings->pan[i], 0.0f, 1.0f);
        // Pan 0.5 gives 0.75 on both sides; pan 0 gives left 1 and right 0.
        const float leftPan = 1.0f - c * c;
        const float rightPan = 1.0f - (1.0f - c) * (1.0f - c);
        voiceBlock.applyChannelGainRamps(a0 * g0 * leftPan, a1 * g * leftPan, a0 * g0 * rightPan,
                                         a1 * g * rightPan);
        block.addFrom(voiceBlock);
    }
    return result;
}
