/*
 * Sounds one organ note by mixing up to ten partials, each rendered by the callback at its own
 * frequency. start() must come first: it stores the sources, reads the switches once and resets
 * the percussion clock and the level memory. render() then reads the note's current frequency and
 * the drawbar values for each block, so bends and drawbar moves are heard while a switch change
 * waits for the next note. Each partial passes through the same scratch block before it is added.
 */
#include "engine/voice/TonewheelVoice.h"

#include "dsp/FaderTaper.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"

#include <cmath>

const float TonewheelVoice::kManualRatios[kPartials] = {0.5f, 1.5f, 1.0f, 2.0f, 3.0f,
                                                        4.0f, 5.0f, 6.0f, 8.0f, 0.0f};
const float TonewheelVoice::kPedalRatios[kPartials] = {1.0f, 3.0f,  2.0f,  4.0f, 6.0f,
                                                       8.0f, 10.0f, 12.0f, 0.0f, 0.0f};

void TonewheelVoice::start(VoiceMultiplierDataSource_Callback* callbackIn, int trigger, const float* valuesIn,
                           const TuningTable* tuningIn, float keyFrequency)
{
    callback = callbackIn;
    percussionTrigger = trigger;
    values = valuesIn;
    tuning = tuningIn;
    pedal = keyForFrequency(tuning, keyFrequency) < 36 ? 1 : 0;
    elapsedFrames = 0.0f;
    // -1 marks a partial that has not sounded yet: its first block then starts at its own level
    // instead of ramping from an older note's.
    for (float& level : previousLevels)
        level = -1.0f;
    auto on = [this](int index) { return values != nullptr && values[index] != 0.0f ? 1 : 0; };
    percussionOn = on(TonewheelParams::kPercussionOn);
    percussionSoft = on(TonewheelParams::kPercussionSoft);
    percussionFast = on(TonewheelParams::kPercussionFast);
    percussionThird = on(TonewheelParams::kPercussionThird);
    foldback = on(TonewheelParams::kFoldback);
    percussionMutesDrawbar9 = on(TonewheelParams::kPercussionMutesDrawbar9);
    percussionLegato = on(TonewheelParams::kPercussionLegato);
    percussionDamp = on(TonewheelParams::kPercussionDamp);
}

int TonewheelVoice::keyForFrequency(const TuningTable* table, float f)
{
    if (!(f > 0.0f) || !std::isfinite(f)) return 0;
    const float key = table != nullptr ? table->keyForFrequency(f) : 57.0f + 12.0f * std::log2(f / 440.0f);
    return std::isfinite(key) ? int(std::floor(key + 0.5f)) : 0;
}

float TonewheelVoice::foldPartial(float p, bool pedalNote)
{
    // Both loops need this guard: halving never brings infinity below the upper limit, and
    // doubling never lifts zero or a negative value to the lower one.
    if (!(p > 0.0f) || !std::isfinite(p)) return p;
    while (p > 11842.0f)
        p *= 0.5f;
    const float low = pedalNote ? 62.0f : 126.0f;
    // A partial of 40 Hz becomes 80 for a pedal note and 160 for a manual one.
    while (p < low)
        p *= 2.0f;
    return p;
}

void TonewheelVoice::render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList)
{
    if (values == nullptr || callback == nullptr) return;
    const int frames = int(block.frameCount);
    block.clear(frames);
    partialBlock.clear(frames);

    noteFrequency = callback->getBaseFrequency(-1);
    noteKey = keyForFrequency(tuning, noteFrequency);
    elapsedFrames += float(frames);
    const float sampleRate = callback->getSampleRate(-1);

    for (int i = 0; i < kPartials; ++i)
    {
        float ratio = 0.0f;
        float level = 0.0f;
        if (pedal != 0)
        {
            ratio = kPedalRatios[i];
            level = values[i < 4 ? TonewheelParams::kPedalDrawbar1 : TonewheelParams::kPedalDrawbar2];
        }
        else if (i == 9)
        {
            if (percussionOn == 0 || (percussionLegato != 0 && percussionTrigger == 0)) continue;
            // Falls from 1 to 0 in half a second when fast and in two seconds otherwise. The level
            // is its cube: one second into the slow decay o = 0.5 gives 0.125, or 0.0625 when
            // soft.
            const float o = 1.0f - elapsedFrames / sampleRate * (percussionFast != 0 ? 2.0f : 0.5f);
            if (o < 0.0f) continue;
            ratio = percussionThird != 0 ? 3.0f : 2.0f;
            level = o * o * o * (percussionSoft != 0 ? 0.5f : 1.0f);
        }
        else
        {
            if (i == 8 && percussionOn != 0 && percussionMutesDrawbar9 != 0) continue;
            ratio = kManualRatios[i];
            level = values[TonewheelParams::kDrawbar1 + i];
            if (percussionOn != 0 && percussionSoft == 0 && percussionDamp != 0) level *= 0.7f;
        }
        // Written as negated comparisons so that a NaN is skipped too. The zero ratios that pad
        // the tables end here as well.
        if (!(level > 0.0f) || !(ratio > 0.0f)) continue;

        float p = ratio * noteFrequency;
        if (foldback != 0) p = foldPartial(p, pedal != 0);
        callback->setVoiceFrequency(i, p);
        partialBlock.frameCount = uint32_t(frames);
        // A partial whose wheel has no block this time is left out rather than repeating
        // whatever the scratch block held.
        if (callback->renderVoice(i, partialBlock, frames, hasFrequencyList, frequencyList, 0, 0) == 0)
            continue;

        // The ramp runs from the level of the last block in which this partial sounded. The memory
        // is updated after a successful render, so a block without data does not move the starting
        // point.
        const float from = previousLevels[i] < 0.0f ? level : previousLevels[i];
        previousLevels[i] = level;
        const float g0 = faderToGain(from) * 0.25f * 0.75f;
        const float g1 = faderToGain(level) * 0.25f * 0.75f;
        partialBlock.applyChannelGainRamps(g0, g1, g0, g1);
        block.addFrom(partialBlock);
    }
}
