#pragma once

#include "engine/part/SnapshotExchange.h"

#include <array>
#include <cstdint>

/** The grains of one playing note of a layer, as the audio thread last saw them. */
struct GrainNoteState
{
    static constexpr int kGrains = 48;
    /** A grain position that marks an ended (or never started) grain. */
    static constexpr float kEnded = -1.0f;

    /** The note's voice number, its age in frames (grows while it plays) and its key. */
    int32_t id = -1;
    int32_t order = 0;
    int32_t note = 60;
    /** Whether the layer plays a sample for this note. */
    bool hasSample = false;
    /** Whether the synthesized oscillator's and the sample's grain engines run. */
    bool oscillatorActive = false;
    bool sampleActive = false;
    /** Per grain: the read position 0..1 in the waveform or sample, kEnded when it does not sound. */
    std::array<float, kGrains> oscillatorGrains{};
    std::array<float, kGrains> sampleGrains{};
};

/** The playing notes of a layer with their grains. */
struct LayerGrainSnapshot
{
    static constexpr int kNotes = 20;
    int32_t count = 0;
    std::array<GrainNoteState, kNotes> notes{};
};

/** Hands a layer's grain snapshot from the audio thread to the editor. */
using LayerGrainExchange = SnapshotExchange<LayerGrainSnapshot>;
