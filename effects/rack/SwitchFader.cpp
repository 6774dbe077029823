/*
 * Runs a small state machine that mutes audio around a settings change. A request starts the
 * fade-out, advance moves the gain once per block and reports when to switch, and startFadeIn
 * begins the way back. Within a block advance comes before apply, because it sets both the gain
 * that apply heads for and the step it takes per sample.
 */
#include "effects/rack/SwitchFader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
/** A request older than this when the next block comes switches without a fade. */
constexpr int64_t kStaleRequestMicros = 100000;
} // namespace

int64_t SwitchFader::systemMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

SwitchFader::SwitchFader(Clock c) : clock(c != nullptr ? c : &systemMicroseconds)
{
    resetFader();
}

void SwitchFader::resetFader()
{
    state = 0;
    checkTimeout = false;
    switchNow = false;
    gain = 1.0f;
    rampCurrent = -1.0f;
}

void SwitchFader::requestSwitch()
{
    // The gain is not reset, so a request during a fade-in fades out from wherever the gain
    // stands.
    state = 2;
    checkTimeout = true;
    requestTime = clock();
}

void SwitchFader::startFadeIn()
{
    switchNow = false;
    // After a stale request the state is already 0 and the gain 1, so no fade-in follows.
    if (state != 0) state = 3;
}

bool SwitchFader::advance(int frames, float sampleRate)
{
    if (checkTimeout)
    {
        // The age is tested only at the first advance after a request, so a fade that itself lasts
        // longer than the limit is not cut short.
        checkTimeout = false;
        if (clock() - requestTime > kStaleRequestMicros)
        {
            state = 0;
            gain = 1.0f;
            switchNow = true;
        }
    }
    if (frames <= 0) return switchNow;
    // A rate that is no positive number fades within one block.
    const float x = sampleRate > 0.0f && std::isfinite(sampleRate)
                        ? float(frames) / (sampleRate * fadeTime) : 1.0f;
    rampStep = std::max(x / float(frames), 1e-6f);
    if (state == 2)
    {
        // With 1200 frames at 48000 Hz and a fade time of 0.1 s, x is 0.25, so a full fade-out
        // takes four blocks.
        gain -= x;
        if (gain > 0.0f) return switchNow;
        state = 1;
        gain = 0.0f;
        switchNow = true;
        return true;
    }
    if (state == 3)
    {
        const bool before = switchNow;
        gain += x;
        if (gain >= 1.0f)
        {
            gain = 1.0f;
            state = 0;
        }
        return before;
    }
    return switchNow;
}

void SwitchFader::apply(float* const* channels, int frames)
{
    if (gain >= 1.0f) return;
    if (rampCurrent < 0.0f) rampCurrent = gain;
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < frames; ++i)
    {
        if (rampCurrent < gain)
            rampCurrent = std::min(rampCurrent + rampStep, gain);
        else if (rampCurrent > gain)
            rampCurrent = std::max(rampCurrent - rampStep, gain);
        left[i] *= rampCurrent;
        right[i] *= rampCurrent;
    }
}
