/*
 * Turns one channel's samples into a control value per call: the running level is updated chunk by
 * chunk, then scaled, limited and bent into the output curves. The level, the smoothed sensitivity
 * and the filter state carry over between calls, so blocks must arrive in stream order. The
 * sensitivity moves once per call, not per chunk, so its speed depends on the frames a call
 * brings.
 */
#include "effects/rack/LevelFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** x within 0..1; a NaN becomes 0. */
float unitRange(float x)
{
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;
}
} // namespace

void LevelFollower::setSampleRate(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    // The level decays once per 32 samples, so 1% is spread over hz x time / 32 steps: 44100 Hz
    // and 0.4 s give 551.25 steps and a coefficient of about 0.9917.
    blockCoefficient = static_cast<float>(std::pow(0.01, 32.0 / (double(hz) * double(time))));
    highPass.fs = hz;
    highPass.setHighPass(400.0f);
}

void LevelFollower::setTime(float seconds)
{
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return;
    time = seconds;
    blockCoefficient = static_cast<float>(std::pow(0.01, 32.0 / (double(highPass.fs) * double(time))));
}

void LevelFollower::clear()
{
    level = 0.0f;
    highPass.clearState();
}

float LevelFollower::process(const float* samples, int frames, float offset, float* curveA, float* curveB,
                             float* curveC, float* envelopeOut)
{
    const float k = blockCoefficient;
    for (int start = 0; start < frames; start += kBlockSize)
    {
        // Only the samples that exist are read; a short last chunk is padded with silence.
        const int n = std::min(kBlockSize, frames - start);
        std::memcpy(scratch.data(), samples + start, sizeof(float) * size_t(n));
        std::memset(scratch.data() + n, 0, sizeof(float) * size_t(kBlockSize - n));
        highPass.process(scratch.data());
        // The factor 0.03125 is 1/32, which makes a mean of the chunk's energy before the root.
        level = std::sqrt(blockEnergy(scratch.data()) * 0.03125f) * (1.0f - k) + k * level;
    }
    if (!std::isfinite(level)) clear(); // a non-finite input must not hold the follower for good

    const float target = std::isfinite(sensitivityTarget) ? sensitivityTarget : 0.0f;
    sensitivity += (target - sensitivity) * 0.08f;
    // With a target of 0 the approach by 8% would go on through ever smaller values; this ends it
    // at exactly 0.
    if (std::fabs(sensitivity) < 1e-6f) sensitivity = 0.0f;

    const float h = unitRange(level * sensitivity * 50.0f);
    const float m = unitRange(h * gain + offset);
    if (envelopeOut != nullptr) *envelopeOut = h * gain;
    if (curveA != nullptr) *curveA = (std::pow(80.0f, h) - 1.0f) * 0.012658227848101266f;
    if (curveB != nullptr) *curveB = m;
    if (curveC != nullptr) *curveC = (std::pow(10.0f, h) - 1.0f) * 0.1111111111111111f;
    // Runs from 0.119 at m = 0 to 0.119 + 79 x 0.005582 = 0.56 at m = 1.
    return (std::pow(80.0f, m) - 1.0f) * 0.00558227834369563f + 0.1189999992f;
}
