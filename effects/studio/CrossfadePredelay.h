#pragma once

#include <cstdint>

/**
    The stereo predelay behind the feedback-delay-network reverb: one ring of 131072
    interleaved frames. A new delay time is reached by an equal-power crossfade from the
    old read position to the new one instead of a jump.
*/
class CrossfadePredelay
{
public:
    static constexpr int kRingFloats = 262144;
    static constexpr int kMaxDelayFrames = 131071;

    /** Stores the rate; indexes, delay and fade back to 0, fade time 25 ms (the ring is kept). */
    void init(float sampleRate);
    /** Delay in ms; a new value (NaN counts as unchanged) starts a crossfade to it. */
    void setDelay(float ms);
    float getDelay() const { return delay; }
    /** Aims the read position at the current delay, with a crossfade, unless one runs. */
    void retarget();
    /** Ends a running crossfade: the read position jumps to the current delay. */
    void settle();
    /** Clears the ring and jumps to the current delay without a crossfade. */
    void reset();
    bool isFading() const { return fadeLeft > 0; }

    /** Writes one frame and reads the delayed one (a delay of 0 returns the frame just written). */
    inline void step(float inLeft, float inRight, float& outLeft, float& outRight)
    {
        ring[writeIndex] = inLeft;
        ring[writeIndex + 1] = inRight;
        writeIndex = (writeIndex + 2) & kMask;
        outLeft = ring[readIndex];
        outRight = ring[readIndex + 1];
        readIndex = (readIndex + 2) & kMask;
        if (fadeLeft > 0) stepFade(outLeft, outRight);
    }

private:
    static constexpr int32_t kMask = 0x3fffe;
    void stepFade(float& outLeft, float& outRight);

    int32_t fadeLeft = 0;
    float fadePosition = 0.0f;
    float fadeStep = 0.0f;
    int32_t readIndex = 0;
    int32_t oldReadIndex = 0;
    int32_t writeIndex = 0;
    float delay = 0.0f;
    float fadeTime = 25.0f;
    float sampleRate = 44100.0f;
    float ring[kRingFloats] = {};
};
