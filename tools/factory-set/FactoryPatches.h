#pragma once

#include <array>

class KestrinEngine;

/** One patch of the factory set: its name (the file name) and the settings that make it on a part. */
struct FactoryPatch
{
    const char* name;
    /** Sets every parameter the patch relies on; layers it does not use are switched off. */
    void (*make)(KestrinEngine& part);
};

/** The oscillator type (the layer's "type" choice) of a layer that plays a soundsource. */
constexpr int kSampledSoundsource = 10000;

/** Patches in the factory set. */
constexpr int kFactoryPatchCount = 9;

/** The patch that part i of the factory default multi plays, on MIDI channel i + 1. */
constexpr int kFactoryMultiPatches[8] = {0, 1, 2, 3, 4, 5, 6, 8};

/**
    The factory patches: tonewheel organ, bass, lead, pluck, pad, unison strings, FM bell and noise
    percussion, all synthesized, and a pluck that plays the factory sample library's multisample
    (which must be installed in the engine's soundsource folder when the patch is made).
*/
const std::array<FactoryPatch, kFactoryPatchCount>& factoryPatches();

/** Makes patch i on part and applies its settings at once, as the part's next block would. */
void applyFactoryPatch(int i, KestrinEngine& part);
