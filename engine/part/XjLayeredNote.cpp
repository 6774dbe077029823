/*
 * Takes one pooled voice through its life: a reset to a blank state, a release or a steal, and a
 * render that can fade it out within one block. Layers may play through oscillators borrowed from
 * pools; the setters that install a source hand the previous one back first, so passing null is
 * how reset and releaseOscillators return them. A layer's timbre stage has to be configured before
 * the insert does anything to its audio.
 */
#include "engine/part/XjLayeredNote.h"

#include "dsp/XjAudioBuffer.h"
#include "foundation/HotPath.h"

#include <cmath>

void XjLayeredNote::reset(int, int)
{
    NoteWithFilters::reset();
    noteId = 0;
    released = 0;
    releaseFrame = 0;
    stolen = 0;
    mode = 0;
    age = 0;
    startsPhrase = 0;
    fadeOutRequested = 0;
    previousFadeOut = 0;
    flourishSeed = 0;
    loopOsc.clear();
    setGrooveSource(-1, nullptr, nullptr);
    for (int i = 0; i < kLayers; ++i)
    {
        setLayerSource(i, 0, nullptr, nullptr);
        fontLeases[i].release();
        timbreStage[i] = 0;
        layerInsertOn[i] = 0;
        layerStarts[i] = SampledLayerStart();
        layerPairs[i].clear();
    }
}

void XjLayeredNote::noteOff(int frameOffset)
{
    if (mode != 0)
    {
        if (mode == 1) loopOsc.requestStop();
        steal();
        return;
    }
    // A second note-off must not move releaseFrame, and a stolen note already counts as released.
    if (released != 0) return;
    released = 1;
    releaseFrame = frameOffset;
    NoteWithFilters::noteOff(frameOffset);
}

void XjLayeredNote::steal()
{
    stolen = 1;
    released = 1;
    kill(0);
}

NIMBRA_HOT_PATH int XjLayeredNote::render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
                          float* previousLevels)
{
    if (previousFadeOut != 0)
    {
        for (int i = 0; i < kLayers; ++i)
            blocks[i]->clear(static_cast<int>(blocks[i]->frameCount));
        return 1;
    }
    const int result = NoteWithFilters::render(blocks, sharedPath, currentLevels, previousLevels);
    // This block still plays, falling from full level to 0; previousFadeOut then keeps later
    // blocks silent until reset clears it.
    if (fadeOutRequested != 0)
    {
        for (int i = 0; i < layerCount; ++i)
            blocks[i]->applyGainRamp(1.0f, 0.0f);
        previousFadeOut = 1;
    }
    // Age counts frames, and a block with a negative result adds none.
    if (result >= 0) age += static_cast<int>(blocks[0]->frameCount);
    return result;
}

void XjLayeredNote::releaseOscillators()
{
    NoteWithFilters::releaseOscillators();
    for (int i = 0; i < kLayers; ++i)
    {
        setLayerSource(i, 0, nullptr, nullptr);
        fontLeases[i].release();
    }
    setGrooveSource(-1, nullptr, nullptr);
}

void XjLayeredNote::setGrooveSource(int layer, SlicedLoopOsc* osc, Pool* pool)
{
    if (groovePool != nullptr && grooveOsc != nullptr)
    {
        grooveOsc->stop();
        grooveOsc->clear();
        groovePool->release(grooveOsc);
    }
    grooveLayer = osc != nullptr ? layer : -1;
    grooveOsc = osc;
    groovePool = osc != nullptr ? pool : nullptr;
}

void XjLayeredNote::setLayerSource(int layer, int kind, SampledWaveOsc* osc, Pool* pool)
{
    if (layer < 0 || layer >= kLayers) return;
    // An oscillator set without a pool is only forgotten here; a borrowed one is stopped before
    // its pool can lend it again.
    if (sourcePool[layer] != nullptr && sourceOsc[layer] != nullptr)
    {
        sourceOsc[layer]->stop();
        sourcePool[layer]->release(sourceOsc[layer]);
    }
    sourceKind[layer] = kind;
    sourceOsc[layer] = osc;
    sourcePool[layer] = osc != nullptr ? pool : nullptr;
}

void XjLayeredNote::setTimbreStage(int layer, float shift, float rate)
{
    if (layer < 0 || layer >= kLayers) return;
    timbreStage[layer] = shift <= 0.499f || shift >= 0.501f ? 1 : 0;
    layerInsertOn[layer] = static_cast<uint8_t>(timbreStage[layer]);
    if (timbreStage[layer] == 0) return;
    // Shift 0.75 gives tone 0.5 and x 0.5; shift 0 or 1 gives tone -1 or 1 and x 0.
    const float tone = 2.0f * shift - 1.0f;
    const float x = 1.0f - std::fabs(tone);
    for (int c = 0; c < 2; ++c)
    {
        timbreFilters[layer][c].reset(rate);
        timbreFilters[layer][c].setParameter(0, tone);
        timbreFilters[layer][c].setParameter(1, 1.0f);
        quantizers[layer][c].setDepth(x);
        quantizers[layer][c].reset();
    }
}

void XjLayeredNote::processLayerInsert(int layer, float* left, float* right, int frames)
{
    if (layer < 0 || layer >= kLayers || timbreStage[layer] == 0 || frames <= 0) return;
    quantizers[layer][0].process(left, frames, 0.0f, 1.0f);
    // When right is the left buffer, a second pass would process the same samples twice.
    if (right != nullptr && right != left) quantizers[layer][1].process(right, frames, 0.0f, 1.0f);
    timbreFilters[layer][0].process(left, frames);
    if (right != nullptr && right != left) timbreFilters[layer][1].process(right, frames);
}
