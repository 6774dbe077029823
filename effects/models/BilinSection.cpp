/*
 * Designs and runs first-order recursive filter sections. A design call reads fs and writes b0, b1
 * and a1; process and processBlock then filter a block with them, carrying x1 and y1 into the next
 * one. The shelf, tilt and analog low-pass designs pass through matchAnalog before the bilinear
 * step, while setLowPass and setHighPass compute their coefficients directly. Since coefficients
 * depend on fs, it must be set before a design is made.
 */
#include "effects/models/BilinSection.h"

#include "effects/models/SampleBlock.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kPiSquared = 9.869605f;
} // namespace

float clampDesignFrequency (float frequency, float sampleRate)
{
    // NaN fails the comparison and so takes the limit; testing frequency > limit instead would let
    // it through.
    const float limit = kMaxDesignFraction * sampleRate;
    return frequency <= limit ? frequency : limit;
}

float prewarpDesignFrequency (float frequency, float sampleRate)
{
    // Limiting first keeps the tangent's argument below pi/2, where it has its pole.
    const float limited = clampDesignFrequency (frequency, sampleRate);
    return std::tan (kPi * limited / sampleRate) * sampleRate * 0.31830987f;
}

void BilinSection::process (float* block)
{
    float x = x1, y = y1;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float in = block[i];
        y = b0 * in + b1 * x + a1 * y;
        x = in;
        block[i] = y;
    }
    x1 = x;
    y1 = y;
}

void BilinSection::processBlock (float* out, const float* in)
{
    float x = x1, y = y1;
    for (int i = 0; i < kBlockSize; ++i)
    {
        y = b0 * in[i] + b1 * x + a1 * y;
        x = in[i];
        out[i] = y;
    }
    // Reads in after out is written, so the two must be separate blocks; otherwise x1 would
    // receive an output sample.
    x1 = in[kBlockSize - 1];
    y1 = out[kBlockSize - 1];
}

void BilinSection::setIdentity()
{
    b0 = 1.0f;
    b1 = a1 = 0.0f;
}

float BilinSection::magnitudeAt (float f) const
{
    const float c = std::cos (kTwoPi * f / fs);
    return std::sqrt ((b0 * b0 + b1 * b1 + 2.0f * b0 * b1 * c) / (a1 * a1 + 1.0f - 2.0f * a1 * c));
}

void BilinSection::setGainDb (float dB)
{
    const float g = std::pow (10.0f, dB / 20.0f);
    b0 *= g;
    b1 *= g;
}

void BilinSection::setAnalogCoefficients (float A, float B, float C, float D)
{
    if (C == 0.0f)
    {
        setIdentity();
        return;
    }
    const float k = 2.0f * fs;
    const float g = 1.0f / (D + C * k);
    b0 = (B + A * k) * g;
    b1 = (B - A * k) * g;
    a1 = (C * k - D) * g;
}

void BilinSection::matchAnalog (float A, float B, float C, float D, float& outA, float& outB, float& outD) const
{
    // g is the larger of the high-frequency and DC gains, so C and D must be non-zero.
    const float g = std::fmax (A / C, B / D);
    float a = A / g;
    const float b = B / g;
    if (std::fabs (a) < 1e-8f) a = 1e-8f;
    const float wz = b / a;
    const float wp = D / C;
    // The normalised analog magnitude at half the rate, a point the bilinear transform maps to
    // infinite s, where outA alone sets the gain.
    const float r = std::sqrt ((kPiSquared * fs * fs * a * a + b * b) / (kPiSquared * fs * fs * C * C + D * D));
    if (double (wz) < 1e-6)
    {
        const float t = std::fmax (1.0f - wp * 0.075f / (kPi * fs), 0.75f) * r;
        outA = t * g;
        outB = 0.0f;
        outD = t * wp;
    }
    else if (wz < wp)
    {
        const float h = b / D;
        outA = r * g;
        outB = r * wz * g;
        outD = r * wz / h;
    }
    else
    {
        // outB / outD comes to g * h = B / D, so moving the pole down by t leaves the DC gain
        // unchanged.
        const float h = b / D;
        const float t = std::fmax (1.0f - wp * 0.13f / (kPi * fs), 0.35f);
        outA = r * g;
        outB = t * g * wp * h;
        outD = t * wp;
    }
}

void BilinSection::setAnalog (float A, float B, float C, float D)
{
    float a, b, d;
    matchAnalog (A, B, C, D, a, b, d);
    setAnalogCoefficients (a, b, 1.0f, d);
}

void BilinSection::setLowPass (float f)
{
    const float k = 2.0f * fs;
    const float w = kTwoPi * clampDesignFrequency (f, fs);
    const float c = 1.0f / (w + k);
    b0 = b1 = w * c;
    a1 = (k - w) * c;
}

void BilinSection::setHighPass (float f)
{
    const float k = 2.0f * fs;
    const float w = kTwoPi * clampDesignFrequency (f, fs);
    const float c = 1.0f / (w + k);
    b0 = k * c;
    b1 = -k * c;
    a1 = (k - w) * c;
}

void BilinSection::setLowPassAnalog (float f)
{
    const float w = 6.283f * clampDesignFrequency (f, fs);
    setAnalog (0.0f, w, 1.0f, w);
}

void BilinSection::setHighShelf (float f, float ratio)
{
    if (std::fabs (ratio - 1.0f) < 0.01f)
    {
        setIdentity();
        return;
    }
    float w = kTwoPi * clampDesignFrequency (f, fs);
    // Makes f the upper corner either way: ratio 2 puts the zero at f/2 and the pole at f, ratio
    // 0.5 the pole at f/2 and the zero at f.
    if (ratio <= 1.0f) w *= ratio;
    setAnalog (ratio, w, 1.0f, w);
}

void BilinSection::setLowShelf (float f, float ratio)
{
    if (std::fabs (ratio - 1.0f) < 0.01f)
    {
        setIdentity();
        return;
    }
    const float e = std::fmin (ratio, 1.0f);
    const float w = kTwoPi * clampDesignFrequency (f, fs);
    setAnalog (e, w * ratio, e, w);
}

void BilinSection::setTimeConstant (float sampleRate, float seconds)
{
    // Must precede setLowPass, which reads fs; 0.01 seconds gives about 15.9 Hz.
    fs = sampleRate;
    setLowPass (0.15915963f / seconds);
}

void BilinSection::setTilt (float f, float ratio)
{
    if (std::fabs (ratio - 1.0f) < 0.01f)
    {
        setIdentity();
        return;
    }
    const float r = std::sqrt (ratio);
    const float w = kTwoPi * clampDesignFrequency (f, fs);
    setAnalog (r, w, 1.0f, w * r);
}
