#pragma once

/**
    A resizable sample buffer for the delay lines of effect units. The length is
    the number of samples the array really holds: 0 without an array.
*/
class DelayBuffer
{
public:
    /** Largest length resize accepts (2^26 samples, over 20 minutes at 48 kHz). */
    static constexpr int kMaxLength = 1 << 26;

    DelayBuffer() = default;
    ~DelayBuffer();
    DelayBuffer(const DelayBuffer&) = delete;
    DelayBuffer& operator=(const DelayBuffer&) = delete;

    /**
        Makes the buffer n samples long (a new array when n differs), rewinds and clears it.
        n <= 0, n above kMaxLength or a failed allocation leave no array and length 0; false then.
    */
    bool resize(int n);
    /** Zeroes every sample. */
    void clear();

    float* samples = nullptr;
    /** Write index, kept by the user within 0..length-1. */
    int position = 0;
    int length = 0;
};

/**
    Moves a delay tap from one length to another by a crossfade of fadeLength
    samples; a target that arrives during a fade starts a second fade after it.
*/
class TapCrossfader
{
public:
    TapCrossfader() { reset(0); }

    void reset(int tap);
    void setFadeLength(int samples) { fadeLength = samples < 1 ? 1 : samples; }

    /**
        The taps and gains for a block of frames toward target: tapA x gainA + tapB x gainB.
        True while a fade runs.
    */
    bool update(int target, int frames, int& tapA, float& gainA, int& tapB, float& gainB);

private:
    int fadeLength = 44100;
    int remaining = 0;
    int current = 0;
    int next = 0;
    int queued = 0;
    bool fading = false;
    bool hasQueued = false;
};
