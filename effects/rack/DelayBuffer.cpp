/*
 * Owns the sample array of a delay line and works out the taps and gains for moving between delay
 * lengths. Each update call advances a running fade by frames, so it belongs once in each block.
 */
#include "effects/rack/DelayBuffer.h"

#include <cstring>
#include <new>

DelayBuffer::~DelayBuffer()
{
    delete[] samples;
}

bool DelayBuffer::resize(int n)
{
    position = 0;
    if (n != length || samples == nullptr)
    {
        // The old array goes before the new one is requested, so a failed resize also loses the
        // previous contents.
        delete[] samples;
        samples = nullptr;
        length = 0;
        if (n <= 0 || n > kMaxLength) return false;
        samples = new (std::nothrow) float[static_cast<size_t>(n)];
        // The length counts only samples that exist, so no reader indexes past the array.
        if (samples == nullptr) return false;
        length = n;
    }
    clear();
    return true;
}

void DelayBuffer::clear()
{
    if (samples != nullptr) std::memset(samples, 0, sizeof(float) * static_cast<size_t>(length));
}

void TapCrossfader::reset(int tap)
{
    current = tap;
    fading = false;
    hasQueued = false;
}

bool TapCrossfader::update(int target, int frames, int& tapA, float& gainA, int& tapB, float& gainB)
{
    for (;;)
    {
        tapA = target;
        gainA = 1.0f;
        tapB = 0;
        gainB = 0.0f;
        if (!fading)
        {
            if (target == current) return false;
            remaining = fadeLength;
            fading = true;
            next = target;
            continue;
        }
        if (target != next)
        {
            queued = target;
            hasQueued = true;
        }
        // A new fade loops back to here, so its first block already counts: with fadeLength 100
        // and 32 frames, gainA runs 0.68, 0.36, 0.04 and the fourth call ends the fade.
        remaining -= frames;
        if (remaining > 0)
        {
            tapA = current;
            gainA = static_cast<float>(remaining) / static_cast<float>(fadeLength);
            tapB = next;
            gainB = 1.0f - gainA;
            return true;
        }
        current = next;
        // With nothing queued, target equals next, so tapA already names the new current tap.
        if (!hasQueued)
        {
            fading = false;
            return false;
        }
        next = queued;
        remaining = fadeLength;
        hasQueued = false;
    }
}
