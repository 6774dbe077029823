/*
 * Turns the host tempo and a note-value menu into a chunk length in samples, and keeps the chunk
 * grid tied to the song position. A new chunk size, tempo or rate recomputes the length and only
 * raises a flag; beginBlock acts on it later by calling the subclass's resyncTo. Without an engine
 * callback the flag stays raised and the grid is not realigned.
 */
#include "effects/composite/ChunkedUnit.h"

#include "effects/rack/ProcessingClientCallback.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstdlib>

namespace
{
const char* const kChunkItems[] = {"1/16", "1/8", "1/4", "1/2", "1", "2", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},
    {"Chunk Size", 1, 0.5f, "", kChunkItems},
    {" ", 8, 0.5f, ""},
    {"Overlap", 0, 0.0f, "%"},
};

// Fractions of a whole note, in the order of kChunkItems. At 120 bpm a whole note lasts 240 / 120
// = 2 s, so item 2, a quarter, is 0.5 s or 24000 samples at 48 kHz.
const double kChunkFractions[] = {0.0625, 0.125, 0.25, 0.5, 1.0, 2.0};
} // namespace

const DizurezezParam* ChunkedUnit::parameterTable()
{
    return kParams;
}

ChunkedUnit::ChunkedUnit(const DizurezezDescription& d) : DizurezezUnit(d)
{
    addSmoother(overlapSmoother);
    applyDefaults();
}

ChunkedUnit::~ChunkedUnit()
{
    if (ProcessingClientCallback* callback = getEngineCallback()) callback->removeClient(static_cast<EffModule*>(this));
}

void ChunkedUnit::setEngineCallback(ProcessingClientCallback* callback, int firstParameterId)
{
    // Without this guard a repeated call would add the unit to the callback's clients again, while
    // the destructor removes it once.
    if (getEngineCallback() != nullptr || callback == nullptr) return;
    EffModule::setEngineCallback(callback, firstParameterId);
    callback->addClient(static_cast<EffModule*>(this));
}

void ChunkedUnit::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1:
            chunkIndex = std::clamp(paramToInt(x), 0, 5);
            updateChunkLength();
            break;
        case 3: overlap = x; break;
        default: break;
    }
}

bool ChunkedUnit::displayText(int index, float x, char* text)
{
    if (index == 1 || index == 2) return false;
    formatFixed(text, x * (index == 3 ? 50.0 : 100.0), 2);
    return true;
}

void ChunkedUnit::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    if (bpm > 0.0f && std::isfinite(bpm)) chunkTempo = bpm;
    updateChunkLength();
}

void ChunkedUnit::updateChunkLength()
{
    // At least one sample, so that the chunk clock always moves on.
    chunkSamples = std::max(1.0, 240.0 / double(chunkTempo) * kChunkFractions[chunkIndex] * double(sampleRate));
    resyncRequested = true;
}

void ChunkedUnit::prepare(float rate)
{
    prepareChannels(rate);
    updateChunkLength();
}

void ChunkedUnit::beginBlock(int frames)
{
    ProcessingClientCallback* callback = getEngineCallback();
    if (callback == nullptr) return;
    const bool playing = callback->isPlaying();
    if (playing != lastPlaying)
    {
        lastPlaying = playing;
        // Starting asks for a realignment; stopping drops a pending one.
        resyncRequested = playing;
    }
    else if (playing && std::abs(double(callback->getSongPositionSamples()) - double(expectedPosition)) > 4096.0)
        resyncRequested = true;
    if (resyncRequested)
    {
        resyncRequested = false;
        expectedPosition = callback->getSongPositionSamples();
        resyncTo(double(expectedPosition));
    }
    // While playing, a host position more than 4096 samples away from this counts as a jump: after
    // 48000 and 512 frames, 48512 is expected and 52609 realigns the grid.
    expectedPosition += frames;
}
