/*
 * Feeds a block to the band splitter and keeps a second, optional splitter that applies the same
 * crossovers as phase compensation. A derived unit fills crossover, calls setupSplitters(), then
 * calls loadAndSplit() for each chunk and works on band and dry. Both splitters are always
 * designed together, from the same rate and crossovers, so that their phases match.
 */
#include "effects/rack/units/SplitBandUnit.h"

#include "effects/rack/ProcessingClientCallback.h"

#include <cstring>

// The crossovers are still 0 here and nothing is designed yet; that waits for setupSplitters().
SplitBandUnit::SplitBandUnit(int numParams, int bandCount)
    : EffModule(nullptr, 1, numParams), bands(bandCount), splitter(bandCount, false)
{
}

SplitBandUnit::~SplitBandUnit() = default;

void SplitBandUnit::setSampleRate(float rate)
{
    EffModule::setSampleRate(rate);
    setupSplitters();
}

void SplitBandUnit::preparePhaseCompensation()
{
    if (compensator) return;
    // Designed before it is assigned, so a non-null compensator has always been set up.
    auto made = std::make_unique<BandSplitter>(bands, true);
    made->setup(sampleRate, crossover[0], crossover[1], crossover[2]);
    compensator = std::move(made);
}

void SplitBandUnit::applyPhaseCompensation(XjAudioBuffer& block)
{
    if (compensator) compensator->applyCompensation(block);
}

void SplitBandUnit::setupSplitters()
{
    splitter.setup(sampleRate, crossover[0], crossover[1], crossover[2]);
    if (compensator) compensator->setup(sampleRate, crossover[0], crossover[1], crossover[2]);
}

void SplitBandUnit::resetSplitters()
{
    splitter.reset();
    if (compensator) compensator->reset();
    setupSplitters();
}

void SplitBandUnit::loadAndSplit(const float* const* in, int at, int frames, const float* gains)
{
    for (int c = 0; c < 2; ++c)
    {
        const float* source = (c == 1 && in[1] != nullptr ? in[1] : in[0]) + at;
        std::memcpy(dry[c], source, sizeof(float) * size_t(frames));
        // The gains go into the bands only; dry keeps the plain input.
        for (int i = 0; i < frames; ++i)
            band[0][c][i] = band[1][c][i] = gains[i] * source[i];
    }
    // Band pairs come first and the dry pair last: with three bands, 0 to 5 are bands and 6 and 7
    // are dry. Four bands fill all ten.
    float* buffers[10] = {};
    int n = 0;
    for (int b = 0; b < bands; ++b)
        for (int c = 0; c < 2; ++c)
            buffers[n++] = band[b][c];
    buffers[n++] = dry[0];
    buffers[n++] = dry[1];
    splitter.split(buffers, frames);
}

void SplitBandUnit::reportParameter(int index, float value)
{
    if (ProcessingClientCallback* callback = getEngineCallback())
        callback->clientParameterChanged(index, value, getFirstParameterId());
}

int findCrossoverEntry(const float* table, int size, float value)
{
    // The comparison is exact, so a value that was rounded or computed another way is not found.
    for (int k = 0; k < size; ++k)
        if (table[k] == value) return k;
    return -1;
}
