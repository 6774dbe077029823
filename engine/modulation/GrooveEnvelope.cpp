#include "engine/modulation/GrooveEnvelope.h"
#include "foundation/HotPath.h"

#include <algorithm>

GrooveEnvelope::GrooveEnvelope()
{
    levelRamp.rate = levelRamp.step = 0.0001f;
    levelRamp.divisor = 1.0f;
    // One list for every envelope made, built once and only read.
    static const GrooveEnvelopeInitializer initial(8);
    start(initial, 0, 0, 120.0f, 44100.0f, 0.0f, 0, 0, 120.0f);
}

void GrooveEnvelope::clearFollower()
{
    followerPeak = 0.0f;
    followerSamples = 0;
    std::fill(std::begin(previousPeaks), std::end(previousPeaks), 0.0f);
    followerBlocks = 0;
}

void GrooveEnvelope::start(const GrooveEnvelopeInitializer& list, int loopFlag, int newTag, float,
                           float sampleRate, float startOffset, int holdFlag, int newDelay, float newTempo)
{
    load(list, loopFlag, newTag, startOffset, holdFlag, newDelay, newTempo, 1);
    releaseLatched = false;
    grooveActive = false;
    if (list.groove != nullptr)
    {
        takeLoopPlayer(*list.groove);
        if (loopPlayer != nullptr) loopPlayer->attach(list.groove, sampleRate, list.grooveFlag);
        clearFollower();
        grooveActive = true;
        const float s = 1.0f - list.sensitivity;
        threshold = 1.0f - s * s;
    }
    depth = 1.0f;
    setSpeed(0.5f, false);
    clearFollower();
}

void GrooveEnvelope::takeLoopPlayer(GrooveLoop& groove)
{
    // A player is sized for the loop of the groove that made it: attached to a larger loop it would
    // grow here, on the audio thread. Another groove's player goes back and this groove's own is taken.
    if (loopPlayer != nullptr && loopPlayerSource != &groove)
    {
        loopPlayerSource->recycleLoopPlayer(loopPlayer.release());
        loopPlayerSource = nullptr;
    }
    if (loopPlayer != nullptr) return;
    loopPlayer.reset(groove.createLoopPlayer());
    loopPlayerSource = loopPlayer != nullptr ? &groove : nullptr;
}

NIMBRA_HOT_PATH float GrooveEnvelope::applyDepth(float v) const
{
    // One law for ticks and blocks, so that sub-blocks of any size agree: neutral
    // depth gives 0, above it the envelope scaled, below it the inverted envelope scaled.
    const float g = depth;
    if (g > 0.499f && g < 0.501f) return 0.0f;
    if (g >= 0.5f) return (2.0f * g - 1.0f) * v;
    return (1.0f - 2.0f * g) * (1.0f - v);
}

int GrooveEnvelope::tick(int mode, float& outLevel, int& outActive, int& outEvent)
{
    const int result = Stage8Envelope::tick(mode, outLevel, outActive, outEvent);
    outLevel = applyDepth(grooveLevel(mode, 1, outLevel));
    return result;
}

void GrooveEnvelope::shapeTickLevels(int mode, float* levels, int count)
{
    for (int k = 0; k < count; ++k)
        levels[k] = applyDepth(grooveLevel(mode, 1, levels[k]));
}

NIMBRA_HOT_PATH int GrooveEnvelope::advance(int mode, float& outLevel, int& outActive, int count, int& outEvent)
{
    // The flag matters only while a groove plays (see grooveLevel); unset, the envelope writes nothing here.
    const bool stretch = grooveActive;
    if (stretch) inStretch = true;
    const int result = Stage8Envelope::advance(mode, outLevel, outActive, count, outEvent);
    if (stretch) inStretch = false;
    outLevel = applyDepth(grooveLevel(mode, count, outLevel));
    return result;
}

NIMBRA_HOT_PATH float GrooveEnvelope::grooveLevel(int mode, int count, float level)
{
    if (inStretch || !grooveActive || loopPlayer == nullptr || count < 1) return level;
    // A released or stolen envelope lets its loop stop; the steps already sounding run out.
    return loopPlayer->renderFrames(count, tempo, mode != 0 ? 1 : 0);
}

void GrooveEnvelope::renderGrooveBlock(int count, int mode, float* outLevels, int* outDone, int& outEvent,
                                       int& outFirstEventIndex, int& outResting)
{
    inStretch = true;
    renderBlock(count, mode, outLevels, outDone, outEvent, outFirstEventIndex, outResting);
    inStretch = false;
    count = std::clamp(count, 0, kBlockSize);
    for (int k = 0; k < count; ++k)
        outLevels[k] = grooveLevel(mode, 1, outLevels[k]);
}
