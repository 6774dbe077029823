#pragma once

#include "effects/models/ResamplingConvolver.h"

#include <atomic>
#include <memory>
#include <mutex>

/**
    Three stereo pairs of spring convolvers. The audio thread plays the active pair and,
    while it crossfades, holds an incoming one; a new response is loaded on the parameter
    thread into the third pair, aside, and then published for the audio thread to take.
    Which pair plays which role lives in one atomic word, so neither side ever waits for the
    other and no pair is loaded while it is played.
*/
class SpringConvolverSets
{
public:
    static constexpr int kSets = 3;
    static constexpr int kChannels = 2;

    SpringConvolverSets();

    /** Not while process runs: gives every pair the rate (resampling the impulses). */
    void setSampleRate (float rate);
    /** Parameter thread: loads a response into a pair the audio thread does not use, clears
        its history and publishes it. Allocates. */
    void load (const float* response, int count, float tension, int maxLength);
    /** Loads into the active pair directly; only before audio runs. */
    void loadActive (const float* response, int count, float tension, int maxLength);

    /** Audio thread: takes a published pair as the incoming one (dropping an earlier incoming
        one); true when it took one. */
    bool takePublished();
    /** Audio thread: the incoming pair becomes the active one. */
    void promoteIncoming();
    /** Audio thread: one block of channel ch (0 or 1) through the active pair. */
    void process (int ch, SampleBlock& out, const SampleBlock& in);
    /** Clears the history of the active and the incoming pair. */
    void reset();

    /** The active pair's convolver of channel ch. */
    const ResamplingConvolver& active (int ch) const;

private:
    static constexpr int kNone = 3;
    /** Word layout: bits 0-1 active, 2-3 incoming, 4-5 published (kNone for none). */
    static int activeOf (int w) { return w & 3; }
    static int incomingOf (int w) { return (w >> 2) & 3; }
    static int publishedOf (int w) { return (w >> 4) & 3; }
    static int pack (int a, int i, int p) { return a | (i << 2) | (p << 4); }

    void loadInto (int set, const float* response, int count, float tension, int maxLength);

    std::unique_ptr<ResamplingConvolver> sets[kSets][kChannels];
    std::atomic<int> roles { pack (0, kNone, kNone) };
    /** Serialises the parameter-side callers only; the audio thread never takes it. */
    std::mutex loadLock;
};
