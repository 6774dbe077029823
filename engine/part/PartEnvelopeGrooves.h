#pragma once

#include "content/groove/GrooveEnvelopeGroove.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class SampleProject;

/**
    The groove loops a part's envelopes follow in groove mode, by their index in
    the project's "Groove Envelopes" category. The loader side finds and prepares
    a groove (file reads, players made) and publishes it; the audio thread only
    reads the published pointer. A prepared groove is kept until the part goes,
    so an envelope that still plays it never reads freed memory.
*/
class PartEnvelopeGrooves
{
public:
    /** Highest groove index a parameter can choose, plus one. */
    static constexpr int kMaxGrooves = 128;
    /** Spare players each groove keeps: one for every envelope that may start with it. */
    static constexpr int kPlayersPerGroove = 32;

    PartEnvelopeGrooves() = default;
    PartEnvelopeGrooves(const PartEnvelopeGrooves&) = delete;
    PartEnvelopeGrooves& operator=(const PartEnvelopeGrooves&) = delete;

    /** The project whose category is searched; null = none (no groove is found). Call off the audio thread. */
    void setProject(SampleProject* newProject);
    SampleProject* getProject() const { return project; }

    /**
        Finds and prepares the groove of index unless it is already published. Reads
        files: call it off the audio thread. Returns the groove, null when the project
        has no such loop.
    */
    GrooveEnvelopeGroove* prepare(int index);

    /** The published groove of index, null when none. Safe on the audio thread. */
    GrooveEnvelopeGroove* get(int index) const
    {
        return index >= 0 && index < kMaxGrooves ? published[static_cast<size_t>(index)].load(std::memory_order_acquire)
                                                 : nullptr;
    }

private:
    std::mutex loaderLock;
    SampleProject* project = nullptr;
    std::vector<std::unique_ptr<GrooveEnvelopeGroove>> owned;
    std::array<std::atomic<GrooveEnvelopeGroove*>, kMaxGrooves> published{};
};
