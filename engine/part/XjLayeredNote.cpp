#include "engine/part/XjLayeredNote.h"

#include "engine/voice/XjAudioBuffer.h"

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
}

void XjLayeredNote::noteOff(int frameOffset)
{
    if (mode != 0)
    {
        steal();
        return;
    }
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

int XjLayeredNote::render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
                          float* previousLevels)
{
    if (previousFadeOut != 0)
    {
        for (int i = 0; i < kLayers; ++i)
            blocks[i]->clear(static_cast<int>(blocks[i]->frameCount));
        return 1;
    }
    const int result = NoteWithFilters::render(blocks, sharedPath, currentLevels, previousLevels);
    if (fadeOutRequested != 0)
    {
        for (int i = 0; i < layerCount; ++i)
            blocks[i]->applyGainRamp(1.0f, 0.0f);
        previousFadeOut = 1;
    }
    if (result >= 0) age += static_cast<int>(blocks[0]->frameCount);
    return result;
}
