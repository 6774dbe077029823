/*
 * Measures signal level for gain control: each sample's magnitude, scaled by a mode-dependent
 * factor, drives an attack/release follower, and the block's last level then steps a low-pass
 * smoother. Times and sample rate both shape the coefficients, so a change in either recomputes
 * them.
 */
#include "effects/models/LevelDetector.h"

#include "effects/models/SampleBlock.h"

#include <cmath>

namespace
{
constexpr float kFloor = 1e-6f;

// The share of the remaining distance covered per sample: 0.023 s at 44100 Hz is about 1014
// samples, giving roughly 0.00099.
float timeCoefficient (float seconds, float fs)
{
    return 1.0f - std::pow (2.7185f, -1.0f / (seconds * fs));
}
} // namespace

LevelDetector::LevelDetector()
{
    setSampleRate (44100.0f);
    setMode (0);
    reset();
    modeZeroFactor = 4.05f;
    modeOneFactor = 5.2f;
    maximumLevel = 2.0f;
}

void LevelDetector::setSampleRate (float sampleRate)
{
    // Written as a negated comparison so that a NaN rate is ignored too.
    if (!(std::fabs (sampleRate - fs) > 1.0f)) return;
    fs = sampleRate;
    // The smoother runs once per 32 samples, so its rate is 1/32: 44100 becomes 1378.125 Hz. It
    // must be set before setAttack designs the low-pass.
    smoothing.fs = sampleRate * 0.03125f;
    setAttack (attackTime);
    setRelease (releaseTime);
}

void LevelDetector::setAttack (float seconds)
{
    attackTime = seconds;
    attackCoefficient = timeCoefficient (seconds, fs);
    smoothing.setLowPass (0.4f / seconds);
}

void LevelDetector::setRelease (float seconds)
{
    releaseTime = seconds;
    releaseCoefficient = timeCoefficient (seconds, fs);
}

void LevelDetector::setMode (int m)
{
    mode = m;
    setAttack (m != 0 ? 0.0014f : 0.023f);
    setRelease (0.67f);
}

void LevelDetector::setThresholdFromDb (float dB)
{
    // A lower threshold raises the factor: -14 dB gives 4.05, -20 dB about 8.08.
    modeZeroFactor = 4.05f * std::pow (10.0f, (-14.0f - dB) / 20.0f);
}

void LevelDetector::setMaximumDb (float dB)
{
    maximumLevel = std::pow (10.0f, dB / 20.0f);
}

float LevelDetector::follow (float e)
{
    // Both ways worked out and one chosen: a level that crosses its input often costs no mispredictions.
    const float up = std::fmin (level + (e - level) * attackCoefficient, maximumLevel);
    // Release falls towards zero, not towards e; once below e, the attack takes over again.
    const float down = level * (1.0f - releaseCoefficient);
    return level < e ? up : down;
}

float LevelDetector::finishBlock()
{
    // The negated test also turns a NaN level into the floor.
    if (!(level >= kFloor)) level = kFloor;
    const float y = smoothing.b0 * level + smoothing.b1 * smoothing.x1 + smoothing.a1 * smoothing.y1;
    smoothing.x1 = level;
    smoothing.y1 = y;
    output = y;
    return output;
}

float LevelDetector::process (const float* block)
{
    const float k = (mode != 0 ? modeOneFactor : modeZeroFactor) * inputGain;
    for (int i = 0; i < kBlockSize; ++i)
        level = follow (std::fabs (block[i]) * k);
    return finishBlock();
}

float LevelDetector::processStereo (const float* left, const float* right)
{
    const float k = (mode != 0 ? modeOneFactor : modeZeroFactor) * inputGain;
    for (int i = 0; i < kBlockSize; ++i)
        level = follow ((std::fabs (left[i]) + std::fabs (right[i])) * k * 0.5f);
    return finishBlock();
}

void LevelDetector::decay (float milliseconds)
{
    level *= std::exp (-0.001f * milliseconds / releaseTime);
    if (!(level >= kFloor)) level = kFloor;
    // The smoother's history is set to the new level, so the next block doesn't glide down from
    // the old one.
    smoothing.x1 = smoothing.y1 = output = level;
}

void LevelDetector::decayBlock()
{
    const float r = 1.0f - releaseCoefficient;
    float factor = 1.0f;
    for (int i = 0; i < kBlockSize; ++i)
        factor *= r;
    level *= factor;
    finishBlock();
}

void LevelDetector::reset()
{
    output = kFloor;
    level = 0.0f;
    smoothing.clearState();
}
