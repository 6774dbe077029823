/*
 * Steps a wet gain down to silence, hands out one claim on the rebuild and steps the gain back up;
 * two helpers work out predelay lengths. The state moves from idle through fading out, due,
 * claimed and fading in. Only a successful compare-exchange leads from due to claimed, so two
 * threads cannot both rebuild.
 */
#include "effects/studio/ReverbRebuildFade.h"

#include <algorithm>
#include <cmath>

void ReverbRebuildFade::setSampleRate (float rate)
{
    // 457.14285 is 32 / 0.07, so the 70 ms holds for one step per 32 samples: at 44100 Hz the step
    // is about 0.01037, or 97 blocks.
    if (rate > 0.0f && std::isfinite (rate)) step = 457.14285f / rate;
}

bool ReverbRebuildFade::stepBlock()
{
    int s = state.load (std::memory_order_acquire);
    // A request made while a rebuild is due or claimed stays pending and starts another fade-out
    // once the fade-in has begun, from the gain reached by then.
    if ((s == kIdle || s == kFadingOut || s == kFadingIn) && requested.exchange (false, std::memory_order_acq_rel))
    {
        s = kFadingOut;
        state.store (s, std::memory_order_release);
    }
    switch (s)
    {
        case kFadingOut:
            fade -= step;
            if (fade < 0.0f)
            {
                fade = 0.0f;
                state.store (kDue, std::memory_order_release);
            }
            return false;
        case kDue:
            fade = 0.0f;
            return claimDue();
        case kFadingIn:
            fade += step;
            if (fade > 1.0f)
            {
                fade = 1.0f;
                int expected = kFadingIn;
                state.compare_exchange_strong (expected, kIdle, std::memory_order_acq_rel);
            }
            return false;
        case kClaimed: fade = 0.0f; return false;
        default: return false;
    }
}

bool ReverbRebuildFade::claimDue()
{
    int expected = kDue;
    return state.compare_exchange_strong (expected, kClaimed, std::memory_order_acq_rel);
}

float predelayBeatLength (int entry, float previous)
{
    static const float beats[] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f };
    return entry >= 0 && entry <= 8 ? beats[entry] : previous;
}

int reverbPredelaySamples (float seconds, bool sync, float beats, float tempo, float rate)
{
    if (!(tempo > 0.0f) || !std::isfinite (tempo)) tempo = 120.0f;
    double s = sync ? double (beats) * 60.0 / double (tempo) : double (seconds);
    if (!std::isfinite (s) || s < 0.0) s = 0.0;
    // Bounded before the integer conversion; the halving brings it under the line anyway.
    double samples = std::floor (std::min (s * double (rate), 1.0e9));
    long long n = static_cast<long long> (samples);
    // Halving keeps a synced delay on a beat division: 4 s at 48000 Hz is 192000 samples and
    // becomes 96000.
    while (n >= 131072)
        n /= 2;
    return n < 32 ? 32 : static_cast<int> (n);
}
