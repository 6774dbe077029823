/*
 * Moves the read position of a stereo ring when the delay changes, fading from the old position to
 * the new one. A delay set during a fade is only stored, and stepFade picks it up when the fade
 * ends.
 */
#include "effects/studio/CrossfadePredelay.h"

#include <cmath>
#include <cstring>

void CrossfadePredelay::init(float rate)
{
    sampleRate = rate;
    readIndex = oldReadIndex = writeIndex = 0;
    delay = 0.0f;
    fadeLeft = 0;
    fadeTime = 25.0f;
}

void CrossfadePredelay::setDelay(float ms)
{
    if (std::isnan(ms) || ms == delay) return;
    delay = ms;
    retarget();
}

void CrossfadePredelay::retarget()
{
    if (fadeLeft > 0) return;
    const float frames = sampleRate * delay * 0.001f;
    // Negative, NaN and over-long delays all land inside the ring.
    const int32_t d = frames >= float(kMaxDelayFrames) ? kMaxDelayFrames : (frames >= 1.0f ? int32_t(frames) : 0);
    // Indexes count floats, two per frame, and the mask wraps them: write index 10 with 20 frames
    // of delay gives 262114.
    const int32_t target = (writeIndex - 2 * d) & kMask;
    if (target == readIndex) return;
    oldReadIndex = readIndex;
    readIndex = target;
    fadePosition = 0.0f;
    // The leading 1 keeps the divisor below from being 0; 44100 Hz and 25 ms give 1103 steps.
    fadeLeft = 1 - int32_t(sampleRate * fadeTime * -0.001f);
    fadeStep = 1.0f / float(fadeLeft);
}

void CrossfadePredelay::settle()
{
    if (fadeLeft <= 0) return;
    // Cleared first because retarget returns early during a fade, and again below to drop the fade
    // it starts.
    fadeLeft = 0;
    retarget();
    fadeLeft = 0;
}

void CrossfadePredelay::reset()
{
    std::memset(ring, 0, sizeof(ring));
    fadeLeft = 0;
    retarget();
    fadeLeft = 0;
}

void CrossfadePredelay::stepFade(float& outLeft, float& outRight)
{
    const float p = fadePosition;
    fadePosition += fadeStep;
    const float oldLeft = ring[oldReadIndex];
    const float oldRight = ring[oldReadIndex + 1];
    oldReadIndex = (oldReadIndex + 2) & kMask;
    --fadeLeft;
    const float from = std::sqrt(1.0f - p), to = std::sqrt(p);
    outLeft = from * oldLeft + to * outLeft;
    outRight = from * oldRight + to * outRight;
    // A delay changed during the crossfade takes effect now, with a crossfade of its own.
    if (fadeLeft == 0) retarget();
}
