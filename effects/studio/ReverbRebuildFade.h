#pragma once

#include <atomic>

/**
    The fade-out, rebuild, fade-in cycle of a reverb whose delay geometry changes. A change
    fades the wet path out over 70 ms, the lines are rebuilt and cleared while silent, then
    the path fades back in.

    The audio thread steps the cycle once per block. A due rebuild is claimed by exactly one
    thread, the audio thread in its block or the idle thread, so the lines are never rebuilt
    while the audio thread reads them: while another thread holds the claim the audio thread
    keeps the fade gain at 0 and leaves the lines alone. Nobody waits on anybody.
*/
class ReverbRebuildFade
{
public:
    /** Sets the fade step for a sample rate (70 ms whatever the rate). */
    void setSampleRate (float rate);

    /** Any thread: asks for a rebuild with a fade around it. */
    void request() { requested.store (true, std::memory_order_release); }

    /** Audio thread, once per block: advances the cycle. True when the caller now holds the
        claim and must rebuild, then call finishRebuild. */
    bool stepBlock();

    /** Idle thread: true when it claimed a due rebuild; it then rebuilds and calls finishRebuild. */
    bool claimDue();

    /** Hands the rebuilt lines back: the wet path fades in. */
    void finishRebuild() { state.store (kFadingIn, std::memory_order_release); }

    /** The fade gain of the current block (audio thread). */
    float gain() const { return fade; }
    /** 0 idle, 1 fading out, 2 rebuild due, 3 fading in, 4 rebuild claimed. */
    int getState() const { return state.load (std::memory_order_acquire); }

    static constexpr int kIdle = 0;
    static constexpr int kFadingOut = 1;
    static constexpr int kDue = 2;
    static constexpr int kFadingIn = 3;
    static constexpr int kClaimed = 4;

private:
    std::atomic<int> state { kIdle };
    std::atomic<bool> requested { false };
    float fade = 1.0f;
    float step = 457.14285f / 44100.0f;
};

/** Beats of the tempo-synced predelay menu entry 0..8, or previous for any other entry. */
float predelayBeatLength (int entry, float previous);

/** Predelay in samples: seconds, or with sync beats x 60 / tempo; halved while 131072 or more,
    at least 32. A tempo that is not positive and finite counts as 120 BPM. */
int reverbPredelaySamples (float seconds, bool sync, float beats, float tempo, float rate);
