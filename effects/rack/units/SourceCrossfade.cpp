/*
 * Keeps one gain per source and sums the audible sources into a private buffer, block by block.
 * choose() only sets the target; the gains move in mix(), so a fade advances only while blocks are
 * processed, unless jump() ends it.
 */
#include "effects/rack/units/SourceCrossfade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A full fade from 0 to 1 takes 1000 samples.
constexpr float kStepPerSample = 0.001f;
}

SourceCrossfade::SourceCrossfade(int n) : count(std::clamp(n, 1, kMaxSources))
{
    gains[0] = 1.0f;
}

void SourceCrossfade::choose(int source)
{
    if (source >= 0 && source < count) chosen = source;
}

void SourceCrossfade::jump()
{
    for (int k = 0; k < count; ++k)
        gains[k] = k == chosen ? 1.0f : 0.0f;
}

bool SourceCrossfade::isAudible(int k) const
{
    // The chosen source counts even at gain 0, because the next mix() starts to raise it.
    return k >= 0 && k < count && (k == chosen || gains[k] > 0.0f);
}

float SourceCrossfade::getGain(int k) const
{
    return k >= 0 && k < count ? gains[k] : 0.0f;
}

void SourceCrossfade::mix(const float* const* const* sources, float* const* out, int frames)
{
    frames = std::clamp(frames, 0, kMaxFrames);
    if (frames == 0) return;
    std::memset(sum, 0, sizeof(sum));
    for (int k = 0; k < count; ++k)
    {
        if (!isAudible(k) || sources[k] == nullptr) continue;
        const float start = gains[k];
        const float target = k == chosen ? 1.0f : 0.0f;
        // A block of 128 frames can move a gain by at most 0.128. From 0.95 toward 1 the change is
        // only 0.05, spread evenly over the block.
        const float change = std::clamp(target - start, -kStepPerSample * float(frames), kStepPerSample * float(frames));
        const float step = change / float(frames);
        for (int c = 0; c < 2; ++c)
        {
            const float* x = sources[k][c];
            float g = start;
            for (int i = 0; i < frames; ++i)
            {
                g += step;
                sum[c][i] += g * x[i];
            }
        }
        gains[k] = start + change;
        // Rounding could leave a tiny gain above 0, which would keep a faded source audible to
        // isAudible().
        if (std::abs(gains[k] - target) < 1e-6f) gains[k] = target;
    }
    for (int c = 0; c < 2; ++c)
        std::memcpy(out[c], sum[c], sizeof(float) * size_t(frames));
}
