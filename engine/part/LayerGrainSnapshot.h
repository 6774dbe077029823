#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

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

/**
    Hands a layer's grain snapshot from the audio thread to readers without a lock on the audio
    side: three fixed buffers, the writer fills its own and swaps it with the middle one in one
    atomic exchange; a reader swaps the middle one with its own when it is fresh. Readers ask for a
    fresh snapshot; the writer fills one only when asked, so nothing runs while nobody looks.
    Nothing allocates after construction.
*/
class LayerGrainExchange
{
public:
    /** The writer's buffer to fill (audio thread). */
    LayerGrainSnapshot& beginWrite() { return buffers[size_t(back)]; }
    /** Publishes the buffer filled since beginWrite (audio thread). */
    void publish();
    /** True once after a reader asked for a fresh snapshot (audio thread). */
    bool takeRequest() { return requested.exchange(false, std::memory_order_acq_rel); }

    /**
        Copies the latest published snapshot into out and asks the writer for the next one (any
        thread but the writer's; readers are serialised among themselves). Returns false, with an
        empty out, before anything was published.
    */
    bool read(LayerGrainSnapshot& out);

private:
    static constexpr int kFresh = 4;
    std::array<LayerGrainSnapshot, 3> buffers{};
    int back = 0;
    int front = 1;
    std::atomic<int> middle{2};
    std::atomic<bool> requested{false};
    bool published = false;
    std::mutex readers;
};
