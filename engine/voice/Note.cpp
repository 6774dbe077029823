/*
 * Handles a voice's borrowed oscillators, its note-off and its fade. start takes oscillators from
 * the caller unless the voice owns its own, and releaseOscillators hands borrowed ones back. reset
 * drops the pointers without returning them, so borrowed oscillators have to be released first.
 */
#include "engine/voice/Note.h"

#include "engine/voice/Osc.h"

void Note::releaseOscillators()
{
    for (int i = 0; i < layerCount && i < kLayers; ++i)
    {
        if (layerOsc[i] == nullptr) continue;
        layerOsc[i]->stop();
        if (ownsOscillators == 0 && pool != nullptr)
        {
            // The extra goes back only along with its layer's oscillator; both pointers are then
            // cleared so a second call cannot return them twice.
            pool->giveBack(layerOsc[i]);
            if (pooledExtra[i] != nullptr) pool->giveBack(pooledExtra[i]);
            layerOsc[i] = nullptr;
            pooledExtra[i] = nullptr;
        }
    }
}

void Note::reset()
{
    for (int i = 0; i < kLayers; ++i)
    {
        layerActive[i] = 0;
        layerOsc[i] = nullptr;
        layerKind[i] = 0;
        fmModulator[i] = nullptr;
        pooledExtra[i] = nullptr;
    }
    layerCount = 0;
    ownsOscillators = 0;
    fadeFrames = 0;
    fadeGain = 1.0f;
    triggerKey = 0;
    velocity = 0;
    forcedRelease = 0;
    noteOffPending = 0;
    noteOffFrames = 0;
    sustainHeld = 0;
    startDelay = -1;
}

void Note::noteOff(int frameOffset)
{
    // A later call cannot move the stored offset; start or reset clears the flag again.
    if (noteOffPending != 0) return;
    noteOffFrames = frameOffset;
    noteOffPending = 1;
}

void Note::start(const int enabled[kLayers], int keyIn, int count, Osc* const oscs[kLayers], int delay,
                 OscGiveBack* givePool, Osc* const extras[kLayers])
{
    key = keyIn;
    pool = givePool;
    sustainHeld = 0;
    startDelay = delay;
    noteOffFrames = 0;
    layerCount = count < kLayers ? count : kLayers;
    pitchFactor = 1.0f;
    for (int i = 0; i < kLayers; ++i)
    {
        layerActive[i] = enabled[i];
        fmModulator[i] = nullptr;
        if (ownsOscillators == 0) layerOsc[i] = oscs != nullptr ? oscs[i] : nullptr;
        pooledExtra[i] = extras != nullptr ? extras[i] : nullptr;
        // A layer without an oscillator is forced inactive, whatever its enable flag says.
        if (layerOsc[i] == nullptr) layerActive[i] = 0;
    }
    forcedRelease = 0;
    noteOffPending = 0;
}

int Note::kill(int frames)
{
    if (frames <= 0)
    {
        if (forcedRelease != 0) return 0;
        forcedRelease = 1;
        // The qualified call bypasses overrides, so the release is marked directly.
        if (noteOffPending == 0) Note::noteOff(0);
        return 1;
    }
    if (fadeFrames >= 1) return 0;
    fadeFrames = frames;
    fadeGain = 1.0f;
    // Four frames give a step of 0.25.
    fadeStep = 1.0f / static_cast<float>(frames);
    return 1;
}
