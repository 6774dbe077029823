/*
 * Approximates log2 and 2^x by treating a float's bits as a scaled logarithm, and turns note
 * numbers into frequencies with a one-octave ratio table plus octave shifts. The functions share
 * no mutable state.
 */
#include "dsp/FastMath.h"

#include <bit>
#include <cmath>
#include <cstdint>

const float semitoneRatioTable[13] = {1.0f,     1.05946f, 1.12246f, 1.18921f, 1.25992f, 1.33484f, 1.4142f,
                                      1.49831f, 1.5874f,  1.68179f, 1.7818f,  1.88775f, 2.0f};

float fastLog2(float x)
{
    // Dividing the bits by 2^23 gives exponent plus mantissa fraction. For x = 3, v is 1.5 and the
    // correction 0.25 x 0.346607 lifts it to about 1.5867; powers of two need no correction.
    const float v = float(std::bit_cast<int32_t>(x)) * (1.0f / 8388608.0f) - 127.0f;
    const float phi = v - std::floor(v);
    return v + (phi - phi * phi) * 0.346607f;
}

float fastExp2(float x)
{
    const float phi = x - std::floor(x);
    const float v = (x + 127.0f - (phi - phi * phi) * 0.33971f) * 8388608.0f;
    // Below the smallest normal the pattern would turn negative (a negative result);
    // from the exponent field's end on it would be infinity or NaN bits.
    if (!(v >= 0.0f)) return 0.0f;
    if (v >= 2139095040.0f) // 0x7F800000
        return INFINITY;
    // The two checks above keep v inside the int32_t range for this conversion.
    return std::bit_cast<float>(int32_t(v));
}

float noteToHzFromReference(int n, float referenceHz)
{
    int octave = 0;
    int m = n;
    if (m < 57)
    {
        const int q = (56 - m) / 12;
        m += 12 * (q + 1);
        octave = -(q + 1);
    }
    if (m > 69)
    {
        const int q = (m - 70) / 12 + 1;
        m -= 12 * q;
        octave += q;
    }
    // m is now 57..69, so the index is 0..12. Note 0 becomes m = 60 with octave -5: 440 x 1.18921
    // / 32, about 16.35 Hz.
    float hz = referenceHz * semitoneRatioTable[m - 57];
    if (octave < 0)
    {
        for (int i = 0; i < (-octave) / 8; ++i)
            hz *= 1.0f / 256.0f;
        for (int i = 0; i < (-octave) % 8; ++i)
            hz *= 0.5f;
    }
    else
    {
        for (int i = 0; i < octave / 8; ++i)
            hz *= 256.0f;
        for (int i = 0; i < octave % 8; ++i)
            hz *= 2.0f;
    }
    return hz;
}

float noteToHz(int n)
{
    return noteToHzFromReference(n, 440.0f);
}
