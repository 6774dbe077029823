/*
 * Wraps a groove envelope and decides at each start how a voice gets its level. start must run
 * first: it hands the list to the wrapped envelope and settles mode, on which renderBlock, restsAt
 * and currentValue branch, while render passes straight through whatever the mode.
 */
#include "engine/modulation/MultiModeEnvelope.h"
#include "foundation/HotPath.h"

#include <algorithm>

MultiModeEnvelope::MultiModeEnvelope()
{
    valueRamp.target = 0.0f;
    valueRamp.current = 0.0f;
    valueRamp.rate = valueRamp.step = 0.001f;
}

void MultiModeEnvelope::start(const MultiModeEnvelopeInitializer& list, int loopFlag, int tag, float spare,
                              float newSampleRate, float startOffset, int holdFlag, int delay, float tempo)
{
    envelope.start(list, loopFlag, tag, spare, newSampleRate, startOffset, holdFlag, delay, tempo);
    // Mode 0 is the fallback: a list that asks for mode 1 without a source, or for mode 2 without
    // a groove, stays there.
    mode = 0;
    valueRamp.target = 0.0f;
    valueRamp.current = 0.0f;
    sampleRate = newSampleRate;
    inverseSampleRate = newSampleRate > 0.0f ? 1.0f / newSampleRate : 0.0f;
    loop = list.loop;
    if (list.mode == 2 && list.groove != nullptr)
    {
        mode = 2;
    }
    else if (list.mode == 1 && list.externalSource != nullptr)
    {
        mode = 1;
        externalSource = list.externalSource;
    }
}

void MultiModeEnvelope::updateStages(const MultiModeEnvelopeInitializer& list)
{
    envelope.reloadWhilePlaying(list);
    // The threshold rises fastest at low sensitivity: 0.5 gives 1 - 0.5 x 0.5 = 0.75, while 0 and
    // 1 map to themselves.
    const float s = 1.0f - list.sensitivity;
    envelope.threshold = 1.0f - s * s;
}

void MultiModeEnvelope::setSpeed(float knob)
{
    if (knob >= 0.0f) envelope.setSpeed(knob, false);
}

void MultiModeEnvelope::setLevelScale(float x)
{
    envelope.depth = std::clamp(x, 0.0f, 1.0f);
}

NIMBRA_HOT_PATH int MultiModeEnvelope::render(int renderMode, float& outLevel, int& outActive, int count, int& outEvent)
{
    outEvent = 0;
    if (count == 1) return envelope.tick(renderMode, outLevel, outActive, outEvent);
    return envelope.advance(renderMode, outLevel, outActive, count, outEvent);
}

void MultiModeEnvelope::renderBlock(int count, int renderMode, float* outLevels, int* outDone, int& outEvent)
{
    outEvent = 0;
    if (mode == 1)
    {
        // Mode 1 ticks sample by sample through render with a count of 1. The events are OR-ed, so
        // one raised early in the block is not lost to later samples.
        count = std::clamp(count, 0, Stage8Envelope::kBlockSize);
        for (int k = 0; k < count; ++k)
        {
            int active = 0;
            int event = 0;
            outDone[k] = render(renderMode, outLevels[k], active, 1, event);
            outEvent |= event;
        }
        return;
    }
    int firstEvent = 0;
    int resting = 0;
    if (mode == 2)
        envelope.renderGrooveBlock(count, renderMode, outLevels, outDone, outEvent, firstEvent, resting);
    else
        envelope.renderBlock(count, renderMode, outLevels, outDone, outEvent, firstEvent, resting);
}

NIMBRA_HOT_PATH bool MultiModeEnvelope::restsAt(int renderMode, float& level) const
{
    if (mode == 1 || mode == 2 || !envelope.restsOnHeldLevel(renderMode)) return false;
    level = envelope.restLevel;
    return true;
}

float MultiModeEnvelope::currentValue()
{
    // A call moves the ramp on, so a second read within the same step would run it too fast.
    if (mode == 1) return valueRamp.advance();
    return envelope.level;
}
