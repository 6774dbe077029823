/*
 * Transforms real samples by treating each even/odd pair as one complex point, so N samples need a
 * complex FFT of only N/2 points. The constructor builds a swap list and two cosine/sine tables;
 * the transforms read these and change nothing but the caller's buffer. Going forward, the data
 * passes through bit reversal, the butterfly passes and then the split into real-signal bins. The
 * inverse joins the bins first, then takes the same reversal and passes with conjugated factors.
 * Both directions go through runStage, whose stages must run in ascending order on one buffer.
 */
#include "effects/models/RealFft.h"

#include <cmath>

RealFft::RealFft(int n)
{
    size = 4;
    // The cap stops the shift before it would overflow a 32-bit int. An n of 1000 gives 1024, and
    // zero or a negative n leaves 4.
    while (size < n && size < (1 << 30))
        size <<= 1;
    half = size / 2;

    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    // A radix-4 pass uses up two index bits and a leftover bit needs a pass of its own: size 16
    // has half = 8 and bits = 3, hence 2 passes.
    passCount = bits <= 2 ? 1 : (bits + 1) / 2;

    for (int i = 0; i < half; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1) reversed |= 1 << (bits - 1 - b);
        // Each pair is stored once, since a second swap would undo the first; indices that reverse
        // to themselves need no entry. With 3 bits, 1 (001) pairs with 4 (100).
        if (i < reversed)
        {
            swaps.push_back(i);
            swaps.push_back(reversed);
        }
    }

    const double twoPi = 6.283185307179586476925286766559;
    twiddles.resize(static_cast<size_t>(half)); // half/2 complex values
    for (int k = 0; k < half / 2; ++k)
    {
        twiddles[2 * k] = static_cast<float>(std::cos(twoPi * k / half));
        twiddles[2 * k + 1] = static_cast<float>(-std::sin(twoPi * k / half));
    }
    splitFactors.resize(static_cast<size_t>(half + 2)); // half/2 + 1 complex values
    for (int k = 0; k <= half / 2; ++k)
    {
        splitFactors[2 * k] = static_cast<float>(std::cos(twoPi * k / size));
        splitFactors[2 * k + 1] = static_cast<float>(-std::sin(twoPi * k / size));
    }
}

void RealFft::forward(float* data) const
{
    for (int s = 0; s < passCount; ++s)
        runStage(1, data, s);
}

void RealFft::inverse(float* data) const
{
    for (int s = 0; s < passCount; ++s)
        runStage(-1, data, s);
    // The passes leave the signal multiplied by half, so this is 1 / half, or 1/8 for size 16.
    // Callers that step through runStage must apply it themselves.
    const float scale = 2.0f / static_cast<float>(size);
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
}

void RealFft::runStage(int direction, float* data, int stage) const
{
    if (stage < 0 || stage >= passCount) return;
    const bool inverseDirection = direction < 0;
    if (stage == 0)
    {
        // The join pairs bins k and half - k by position, so it has to see them in natural order,
        // before the reversal.
        if (inverseDirection) joinInverse(data);
        bitReverse(data);
    }
    runPass(data, stage, inverseDirection);
    // The split needs the finished complex spectrum, hence its place after the last pass.
    if (stage == passCount - 1 && !inverseDirection) splitForward(data);
}

void RealFft::bitReverse(float* data) const
{
    for (size_t p = 0; p < swaps.size(); p += 2)
    {
        float* a = data + 2 * swaps[p];
        float* b = data + 2 * swaps[p + 1];
        const float re = a[0], im = a[1];
        a[0] = b[0];
        a[1] = b[1];
        b[0] = re;
        b[1] = im;
    }
}

void RealFft::runPass(float* data, int pass, bool inverseDirection) const
{
    // Pass p combines groups of 4^p points into groups of 4^(p+1); the last pass is radix-2
    // when the point count is an odd power of two.
    const int span = 1 << (2 * pass);
    if (4 * span <= half)
        radix4Pass(data, span, inverseDirection);
    else if (2 * span <= half)
        radix2Pass(data, span, inverseDirection);
}

void RealFft::radix4Pass(float* x, int span, bool inverseDirection) const
{
    // Two radix-2 decimation-in-time stages (spans h and 2h) fused into one pass.
    const int h = span;
    const float sign = inverseDirection ? -1.0f : 1.0f;
    // The table covers a circle of half points, so smaller groups stride through it: with half =
    // 16 and h = 4, step1 is 2 and step2 is 1.
    const int step1 = half / (2 * h);
    const int step2 = half / (4 * h);
    for (int base = 0; base < half; base += 4 * h)
    {
        for (int j = 0; j < h; ++j)
        {
            const float w1r = twiddles[2 * j * step1], w1i = sign * twiddles[2 * j * step1 + 1];
            const float w2r = twiddles[2 * j * step2], w2i = sign * twiddles[2 * j * step2 + 1];
            // w3 = w2 * (-i) forward, w2 * (+i) inverse.
            const float w3r = sign * w2i, w3i = -sign * w2r;

            float* a = x + 2 * (base + j);
            float* b = a + 2 * h;
            float* c = b + 2 * h;
            float* d = c + 2 * h;

            // First stage, butterflies at distance h: a with b and c with d, both using w1.
            float tr = w1r * b[0] - w1i * b[1], ti = w1r * b[1] + w1i * b[0];
            const float a1r = a[0] + tr, a1i = a[1] + ti;
            const float b1r = a[0] - tr, b1i = a[1] - ti;
            tr = w1r * d[0] - w1i * d[1];
            ti = w1r * d[1] + w1i * d[0];
            const float c1r = c[0] + tr, c1i = c[1] + ti;
            const float d1r = c[0] - tr, d1i = c[1] - ti;

            // Second stage, distance 2h: a with c using w2, b with d using w3. The first stage's
            // results sit in locals, so writing in place here loses no input.
            tr = w2r * c1r - w2i * c1i;
            ti = w2r * c1i + w2i * c1r;
            a[0] = a1r + tr;
            a[1] = a1i + ti;
            c[0] = a1r - tr;
            c[1] = a1i - ti;
            tr = w3r * d1r - w3i * d1i;
            ti = w3r * d1i + w3i * d1r;
            b[0] = b1r + tr;
            b[1] = b1i + ti;
            d[0] = b1r - tr;
            d[1] = b1i - ti;
        }
    }
}

void RealFft::radix2Pass(float* x, int span, bool inverseDirection) const
{
    const int h = span;
    const float sign = inverseDirection ? -1.0f : 1.0f;
    // This pass is reached when span is half / 2, so step is 1 and a single group covers all the
    // data.
    const int step = half / (2 * h);
    for (int base = 0; base < half; base += 2 * h)
    {
        for (int j = 0; j < h; ++j)
        {
            const float wr = twiddles[2 * j * step], wi = sign * twiddles[2 * j * step + 1];
            float* a = x + 2 * (base + j);
            float* b = a + 2 * h;
            const float tr = wr * b[0] - wi * b[1], ti = wr * b[1] + wi * b[0];
            b[0] = a[0] - tr;
            b[1] = a[1] - ti;
            a[0] += tr;
            a[1] += ti;
        }
    }
}

void RealFft::splitForward(float* x) const
{
    // x holds Z = FFT(z), z[m] = s[2m] + i s[2m+1]. With E = (Z[k] + conj Z[half-k]) / 2 and
    // O = (Z[k] - conj Z[half-k]) / 2i: X[k] = E + W^k O, X[half-k] = conj(E - W^k O).
    const float z0r = x[0], z0i = x[1];
    // Bins 0 and N/2 of a real signal have no imaginary part, so both fit in the first slot. z0r
    // is the sum of the even samples and z0i that of the odd ones.
    x[0] = z0r + z0i;
    x[1] = z0r - z0i;
    // At k = half / 2, p and q are the same slot. The factor there is -i, and both writes yield
    // the conjugate of the old value, so the second does no harm.
    for (int k = 1; k <= half / 2; ++k)
    {
        float* p = x + 2 * k;
        float* q = x + 2 * (half - k);
        const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
        const float dr = 0.5f * (p[0] - q[0]), di = 0.5f * (p[1] + q[1]);
        const float orr = di, oi = -dr; // (dr + i di) / i
        const float wr = splitFactors[2 * k], wi = splitFactors[2 * k + 1];
        const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        p[0] = er + tr;
        p[1] = ei + ti;
        q[0] = er - tr;
        q[1] = -(ei - ti);
    }
}

void RealFft::joinInverse(float* x) const
{
    // The inverse of splitForward: E = (X[k] + conj X[half-k]) / 2, W^k O = (X[k] - conj X[half-k]) / 2,
    // Z[k] = E + i O, Z[half-k] = conj E + i conj O.
    const float dc = x[0], nyquist = x[1];
    // Undoes the sum and difference: 10 and 2 give back 6 and 4.
    x[0] = 0.5f * (dc + nyquist);
    x[1] = 0.5f * (dc - nyquist);
    for (int k = 1; k <= half / 2; ++k)
    {
        float* p = x + 2 * k;
        float* q = x + 2 * (half - k);
        const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
        const float gr = 0.5f * (p[0] - q[0]), gi = 0.5f * (p[1] + q[1]);
        const float wr = splitFactors[2 * k], wi = -splitFactors[2 * k + 1]; // conj W^k
        // Multiplying by the conjugate factor cancels W^k and leaves O, the spectrum of the odd
        // samples.
        const float orr = gr * wr - gi * wi, oi = gr * wi + gi * wr;
        p[0] = er - oi;
        p[1] = ei + orr;
        // conj E + i conj O
        q[0] = er + oi;
        q[1] = -ei + orr;
    }
}
