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

/** Patches in the factory set, one per part. */
constexpr int kFactoryPatchCount = 8;

/**
    The factory patches in part order: part i plays patch i on MIDI channel i + 1. All are
    synthesized (no samples): tonewheel organ, bass, lead, pluck, pad, unison strings, FM bell
    and noise percussion.
*/
const std::array<FactoryPatch, kFactoryPatchCount>& factoryPatches();

/** Makes patch i on part and applies its settings at once, as the part's next block would. */
void applyFactoryPatch(int i, KestrinEngine& part);
