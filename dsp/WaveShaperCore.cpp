/*
 * Shapes audio in place by indexing a shared sine table with the driven, clipped signal. process
 * first runs the whole block through the reducer and the crusher, then smooths drive, depth and
 * mix per sample, clips, and blends the selected shape with the clipped signal. The smoothed
 * values persist between calls, and setSampleRate makes the next call start them at their targets.
 * The table is built once, by the first WaveShaperCore constructed, so the shape functions give
 * meaningful values only after that.
 */
#include "dsp/WaveShaperCore.h"

#include <cmath>
#include <mutex>

namespace
{

constexpr int kShaperTableSize = 16385;
constexpr double kShaperSpan = 144.0 * M_PI;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

float shaperTable[kShaperTableSize + 1];
std::once_flag shaperTableBuilt;

void buildShaperTable()
{
    for (int i = 0; i < kShaperTableSize; ++i)
        shaperTable[i] = float(std::sin(i * kShaperSpan / kShaperTableSize));
    // The extra entry repeats the last one so that interpolation may read i + 1 without leaving
    // the array.
    shaperTable[kShaperTableSize] = shaperTable[kShaperTableSize - 1];
}

using Shape = float (*)(float);

Shape shapeOfKind(int kind)
{
    switch (kind)
    {
    case 1:
        return shaperSine;
    case 2:
        return steppedSine;
    case 3:
        return sineHalfSum;
    case 4:
        return sineDoubleSquared;
    case 5:
        return sineTripleProduct;
    case 6:
        return sineDoubleTimesSquare;
    default:
        return nullptr;
    }
}

} // namespace

float shaperSine(float x)
{
    constexpr float toIndex = float(kShaperTableSize / kShaperSpan);
    // sin(pi - x) equals sin(x), and for negative x its argument is positive, so the table needs
    // no negative half.
    float xr = x >= 0.0f ? x : kPi - x;
    float p = xr * toIndex;
    // Written as a negated comparison so that NaN also enters this branch and ends as 0. With
    // depth 1 and y = 2.979, type 1 passes 36.25 pi, which the fourfold factor in
    // sineTripleProduct turns into 145 pi, beyond the 144 pi span.
    if (!(p < float(kShaperTableSize - 1)))
    {
        // Past the table (the triple product at full depth gets there): the same sine
        // one whole number of periods earlier.
        xr = std::fmod(xr, kTwoPi);
        p = xr * toIndex;
        if (!(p >= 0.0f && p < float(kShaperTableSize - 1))) return 0.0f;
    }
    const int i = int(p);
    return shaperTable[i] + (shaperTable[i + 1] - shaperTable[i]) * (p - float(i));
}

float steppedSine(float x)
{
    // floor rounds toward minus infinity, so a sine of -0.01 becomes -1/24 while 0.01 becomes 0.
    return float(std::floor(24.0 * double(shaperSine(x))) / 24.0);
}

float sineDoubleTimesSquare(float x)
{
    const float s = shaperSine(x);
    return shaperSine(2.0f * x) * s * s;
}

float sineTripleProduct(float x)
{
    return shaperSine(2.0f * x) * shaperSine(3.0f * x) * shaperSine(4.0f * x);
}

float sineHalfSum(float x)
{
    return std::fabs(shaperSine(2.0f * x) + shaperSine(x)) * 0.5f;
}

float sineDoubleSquared(float x)
{
    const float s = shaperSine(2.0f * x);
    return 2.0f * s * s - 1.0f;
}

float smoothToward(float target, float current, float timeConstant, float period)
{
    if (target == current) return target;
    // For a time constant of 0.1 at 44100 Hz, g is about 0.00142, so each sample closes roughly
    // 0.14 percent of the remaining gap.
    const float g = period / (timeConstant / kTwoPi + period);
    return (1.0f - g) * current + g * target;
}

//==============================================================================
WaveShaperCore::WaveShaperCore()
{
    std::call_once(shaperTableBuilt, buildShaperTable);
    const float ceiling = 2.9791667f;
    clip.setup(ceiling, 0.9f * ceiling);
    setSampleRate(44100.0f);
}

void WaveShaperCore::setSampleRate(float sr)
{
    samplePeriod = 1.0f / sr;
    reducer.setSampleRate(sr);
    crusher.reset();
    firstCall = 1;
}

void WaveShaperCore::process(float* samples, int count, int type, int kind, float gain, float depthTarget,
                             float mixTarget, float bitCrush, float sampleRateAmount,
                             float sampleRateAnimation, float bitCrushForce)
{
    // The reducer and the crusher get the raw mix target, not the smoothed mix used further down.
    reducer.process(samples, count, sampleRateAmount, sampleRateAnimation, mixTarget);
    crusher.setDepth(1.0f - bitCrush);
    crusher.process(samples, count, bitCrushForce, mixTarget);
    if (firstCall != 0)
    {
        drive = gain;
        depth = depthTarget;
        mix = mixTarget;
        firstCall = 0;
    }

    // A null shape means drive and clip only; the smoothers below still advance, so switching a
    // shape on later finds current values.
    const Shape shape = (type == 1 || type == 2) ? shapeOfKind(kind) : nullptr;
    for (int i = 0; i < count; ++i)
    {
        drive = smoothToward(gain, drive, 0.1f, samplePeriod);
        depth = smoothToward(depthTarget, depth, 0.05f, samplePeriod);
        mix = smoothToward(mixTarget, mix, 0.1f, samplePeriod);
        const float y = kneeClip(drive * samples[i], clip);
        if (shape == nullptr)
        {
            samples[i] = y;
            continue;
        }
        const float r = depth;
        const float u = mix;
        float shaped;
        if (type == 1)
        {
            const float s = shape(12.0f * kPi * r * y + kPi * 0.5f);
            // Kinds 5 and 6 take the plain sine as the second factor instead of their own shape.
            const float v = kind <= 4 ? shape(kPi * y) : shaperSine(kPi * y);
            shaped = (s + 1.0f) * 0.5f * v;
        }
        else
        {
            const float s1 = shape(6.0f * kPi * r * y);
            const float s2 = shape(8.0f * kPi * r * y);
            const float s3 = shape(4.0f * kPi * r * y);
            // With shapes in -1..1, the two bracketed factors times 0.25 form a modulator in 0..1,
            // so s3 is never amplified.
            shaped = s3 * (1.0f + s1) * (1.0f + s2) * 0.25f;
        }
        samples[i] = shaped * u + (1.0f - u) * y;
    }
}
