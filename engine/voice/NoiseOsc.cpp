/*
 * Produces stereo noise from one seeded generator. init sets the rate and seed, generate advances
 * the seed, and render draws two values per frame, mixes them by width, then filters each channel.
 * Filter state carries over between render calls.
 */
#include "engine/voice/NoiseOsc.h"

#include "dsp/SharedRandom.h"

#include <cstring>

namespace
{

inline float clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

} // namespace

NoiseOsc::NoiseOsc()
{
    filterLeft.setSampleRate(44100.0f);
    filterRight.setSampleRate(44100.0f);
    filterLeft.setCutoff(10000.0f, 0.5f);
    filterRight.setCutoff(10000.0f, 0.5f);
    init(440.0f, 44100.0f, 0.0f);
}

void NoiseOsc::init(float frequencyIn, float sampleRateIn, float seedFactor)
{
    sampleRate = sampleRateIn > 0.0f ? sampleRateIn : 44100.0f;
    resetForStart();
    gliding = 0;
    voiceMixerSettings = nullptr;
    period = sampleRate / frequencyIn;
    frequency = baseFrequency = frequencyIn;
    const double r = randomUnipolar();
    const double v = r * double(seedFactor) * 12345678.0 + 2222.0;
    // The range check keeps the integer conversion defined; a NaN fails it too and falls back to
    // 2222.
    seed = v > -9e18 && v < 9e18 ? uint32_t(int64_t(v)) : 2222u;
}

float NoiseOsc::generate()
{
    seed = seed * 196314165u + 907633515u;
    // Exponent bits for 2.0 plus 23 random mantissa bits give a float in [2, 4), hence the 3.0
    // subtracted below.
    const uint32_t bits = 0x40000000u | (seed & 0x7FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 3.0f;
}

float NoiseOsc::cutoffForColour(float p1)
{
    const float a = 1.0f - 0.5f * p1;
    return a * a * a * 18930.0f + 70.0f;
}

void NoiseOsc::render(float* left, float* right, int frames, float p1, float p2, float p3, int, const float*)
{
    if (frames <= 0) return;
    // Width rises fast at first: p3 = 0.5 gives w = 0.75.
    const float w = 1.0f - (1.0f - clamp01(p3)) * (1.0f - clamp01(p3));
    for (int k = 0; k < frames; ++k)
    {
        const float a = generate();
        const float b = generate();
        left[k] = 0.95f * a;
        right[k] = a + (0.95f * b - a) * w;
    }
    const float fc = cutoffForColour(p1);
    filterLeft.sampleRate = sampleRate;
    filterRight.sampleRate = sampleRate;
    filterLeft.setCutoff(fc, 0.2f);
    filterRight.setCutoff(fc, 0.2f);
    filterLeft.processMorph(left, frames, p2);
    // A shared buffer must be filtered just once.
    if (right != left) filterRight.processMorph(right, frames, p2);
}
