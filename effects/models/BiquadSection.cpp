/*
 * Designs and runs second-order recursive filter sections, singly or two or four at a time in
 * vector lanes. Most designs write an analog prototype as two quadratics in s and hand them to
 * setAnalogCoefficients; the pass filters share setPoles instead, and a few designs multiply two
 * first-order sections together. The plain setters limit the frequency and the Prewarped ones warp
 * it, then both call the same design function, which takes its frequency as given. Designs read fs
 * and replace only the coefficients, so the running state carries on across a change.
 */
#include "effects/models/BiquadSection.h"

#include "effects/models/BilinSection.h"
#include "effects/models/SampleBlock.h"

#include <cmath>

#include <xmmintrin.h>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kTwoPiSquared = 39.47842f;
} // namespace

// The band-pass form replaces three feed-forward products by one. It ignores b1 and b2, so it is
// right only while b1 is 0 and b2 is -b0; setGainDb keeps that relation, as it scales them alike.
template <bool bandPass>
void BiquadSection::processInPlace (float* block)
{
    float xa = x1, xb = x2, ya = y1, yb = y2;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = block[i];
        const float y = bandPass ? b0 * (x - xb) + a1 * ya + a2 * yb
                                 : b0 * x + b1 * xa + b2 * xb + a1 * ya + a2 * yb;
        xb = xa;
        xa = x;
        yb = ya;
        ya = y;
        block[i] = y;
    }
    // The history lives in locals during the loop and is stored once here, ready for the next
    // block.
    x1 = xa;
    x2 = xb;
    y1 = ya;
    y2 = yb;
}

void BiquadSection::process (float* block)
{
    processInPlace<false> (block);
}

namespace
{
/** Sections s[0..lanes) on blocks[0..lanes) in the lanes of one vector; each lane adds its five products
    in process's order, so it rounds alike. With two, the other lanes compute on zeros. */
template <int lanes>
void processLanes (BiquadSection* const* s, float* const* blocks)
{
    // Transposed layout: a row holds one coefficient or one state value for the different
    // sections, so a row loads as one vector. The aligned loads and stores below need the 16-byte
    // alignment.
    alignas (16) float coefficient[5][4] = {}, state[4][4] = {};
    for (int k = 0; k < lanes; ++k)
    {
        // Steps through b0, b1, b2, a1, a2 as consecutive floats, so the order of those members in
        // the struct must not change.
        const float* c = s[k]->coefficients();
        for (int j = 0; j < 5; ++j)
            coefficient[j][k] = c[j];
        // State is copied out here and written back only after the loop. A section given in two
        // lanes would therefore not see its own other output, and the later lane's state would
        // win.
        state[0][k] = s[k]->x1;
        state[1][k] = s[k]->x2;
        state[2][k] = s[k]->y1;
        state[3][k] = s[k]->y2;
    }
    const __m128 b0 = _mm_load_ps (coefficient[0]);
    const __m128 b1 = _mm_load_ps (coefficient[1]);
    const __m128 b2 = _mm_load_ps (coefficient[2]);
    const __m128 a1 = _mm_load_ps (coefficient[3]);
    const __m128 a2 = _mm_load_ps (coefficient[4]);
    __m128 xa = _mm_load_ps (state[0]);
    __m128 xb = _mm_load_ps (state[1]);
    __m128 ya = _mm_load_ps (state[2]);
    __m128 yb = _mm_load_ps (state[3]);
    static_assert (lanes == 2 || lanes == 4);
    float* const p0 = blocks[0];
    float* const p1 = blocks[1];
    // With two lanes the caller's array has only two entries, so the third and fourth must not be
    // read.
    float* const p2 = lanes == 4 ? blocks[2] : nullptr;
    float* const p3 = lanes == 4 ? blocks[3] : nullptr;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const __m128 x = lanes == 4 ? _mm_setr_ps (p0[i], p1[i], p2[i], p3[i]) : _mm_setr_ps (p0[i], p1[i], 0.0f, 0.0f);
        // Keep this order of additions: float addition is not associative, and another grouping
        // could round differently from the scalar loop.
        __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), _mm_mul_ps (b1, xa));
        y = _mm_add_ps (y, _mm_mul_ps (b2, xb));
        y = _mm_add_ps (y, _mm_mul_ps (a1, ya));
        y = _mm_add_ps (y, _mm_mul_ps (a2, yb));
        xb = xa;
        xa = x;
        yb = ya;
        ya = y;
        p0[i] = _mm_cvtss_f32 (y);
        p1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        if constexpr (lanes == 4)
        {
            p2[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 2, 2, 2)));
            p3[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 3, 3)));
        }
    }
    _mm_store_ps (state[0], xa);
    _mm_store_ps (state[1], xb);
    _mm_store_ps (state[2], ya);
    _mm_store_ps (state[3], yb);
    for (int k = 0; k < lanes; ++k)
    {
        s[k]->x1 = state[0][k];
        s[k]->x2 = state[1][k];
        s[k]->y1 = state[2][k];
        s[k]->y2 = state[3][k];
    }
}
} // namespace

void BiquadSection::processPair (BiquadSection& a, float* blockA, BiquadSection& b, float* blockB)
{
    BiquadSection* const s[2] = {&a, &b};
    float* const blocks[2] = {blockA, blockB};
    processLanes<2> (s, blocks);
}

void BiquadSection::processQuad (BiquadSection* const s[4], float* const blocks[4])
{
    processLanes<4> (s, blocks);
}

// The blocks must not overlap: later samples read in[i - 1] and in[i - 2] after out has been
// written. Keeping the history in the blocks themselves avoids shifting it per sample; only the
// first two samples need the stored state.
void BiquadSection::processBlock (float* out, const float* in)
{
    out[0] = b0 * in[0] + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
    out[1] = b0 * in[1] + b1 * in[0] + b2 * x1 + a1 * out[0] + a2 * y1;
    for (int i = 2; i < kBlockSize; ++i)
        out[i] = b0 * in[i] + b1 * in[i - 1] + b2 * in[i - 2] + a1 * out[i - 1] + a2 * out[i - 2];
    x1 = in[kBlockSize - 1];
    x2 = in[kBlockSize - 2];
    y1 = out[kBlockSize - 1];
    y2 = out[kBlockSize - 2];
}

void BiquadSection::processBandPass (float* block)
{
    processInPlace<true> (block);
}

void BiquadSection::setIdentity()
{
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
}

bool BiquadSection::setIdentityWhenFlat (float dB)
{
    // Exactly 0.01 dB is still designed. A NaN gain fails this test and ends as identity, so it
    // never reaches the coefficients.
    if (std::fabs (dB) >= 0.01f) return false;
    setIdentity();
    return true;
}

// Evaluates numerator and denominator multiplied by z^2, which has magnitude 1 on the unit circle
// and so leaves the ratio unchanged. The cosine and sine of 2w come from c * c - s * s and 2 * c *
// s. The feedback terms are subtracted because a1 and a2 are stored with the sign with which they
// are added.
float BiquadSection::magnitudeAt (float f) const
{
    const double w = double (kTwoPi * f / fs);
    const double c = std::cos (w), s = std::sin (w);
    const double numRe = b0 * (c * c - s * s) + b1 * c + b2;
    const double numIm = (2.0 * b0 * c + b1) * s;
    const double denRe = (c * c - s * s) - a1 * c - a2;
    const double denIm = 2.0 * c * s - a1 * s;
    return float (std::sqrt ((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm)));
}

void BiquadSection::setGainDb (float dB)
{
    const float g = std::pow (10.0f, dB / 20.0f);
    b0 *= g;
    b1 *= g;
    b2 *= g;
}

// Substitutes s = k (1 - z^-1) / (1 + z^-1) and multiplies through by (1 + z^-1)^2; v then scales
// the leading denominator term to 1. The gain is c / f at DC and a / d at half the rate, a quick
// check for any prototype passed in.
void BiquadSection::setAnalogCoefficients (double a, double b, double c, double d, double e, double f)
{
    const double k = 2.0 * double (fs);
    const double kk = k * k;
    const double v = 1.0 / (e * k + f + d * kk);
    b0 = float ((b * k + c + a * kk) * v);
    b1 = float (2.0 * (c - a * kk) * v);
    b2 = float ((c + a * kk - b * k) * v);
    a1 = float (-2.0 * (f - d * kk) * v);
    a2 = float ((e * k - f - d * kk) * v);
}

/** The common denominator of the low-, high- and band-pass designs, computed directly in
    double precision; sets a1 and a2 and returns the terms the numerators use. */
BiquadSection::PoleTerms BiquadSection::setPoles (float f, float damping)
{
    PoleTerms t;
    const double w = kTwoPi * f;
    t.w2 = kTwoPiSquared * f * f;
    const double k = 2.0 * double (fs);
    t.kk = k * k;
    // The damping term enters a2 with the opposite sign to w2 and kk, so more damping pulls the
    // poles inward. The result equals setAnalogCoefficients with a denominator of 1, damping * w,
    // w2.
    t.dwk = damping * w * k;
    t.v = 1.0 / (t.dwk + t.w2 + t.kk);
    a1 = float (-2.0 * (t.w2 * t.v - t.kk * t.v));
    a2 = float ((t.dwk - t.w2 - t.kk) * t.v);
    return t;
}

void BiquadSection::setLowPass (float f, float damping)
{
    designLowPass (clampDesignFrequency (f, fs), damping);
}

void BiquadSection::designLowPass (float f, float damping)
{
    const PoleTerms t = setPoles (f, damping);
    // Numerator w2 (1 + z^-1)^2: a double zero at half the rate and unity gain at DC.
    b0 = b2 = float (t.w2 * t.v);
    b1 = float (2.0 * t.w2 * t.v);
}

void BiquadSection::setHighPass (float f, float damping)
{
    designHighPass (clampDesignFrequency (f, fs), damping);
}

void BiquadSection::designHighPass (float f, float damping)
{
    const PoleTerms t = setPoles (f, damping);
    // Numerator kk (1 - z^-1)^2: a double zero at DC and unity gain at half the rate.
    b0 = b2 = float (t.kk * t.v);
    b1 = float (-2.0 * t.kk * t.v);
}

void BiquadSection::setBandPass (float f, float damping)
{
    const PoleTerms t = setPoles (clampDesignFrequency (f, fs), damping);
    b0 = float (t.dwk * t.v);
    // An exact 0 here and an exact negation below are what processBandPass relies on.
    b1 = 0.0f;
    b2 = -b0;
}

void BiquadSection::setNotch (float f, float damping)
{
    f = clampDesignFrequency (f, fs);
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    // The numerator lacks the s term, so it vanishes at s = jw while the gain at DC and at high
    // frequencies stays 1.
    setAnalogCoefficients (1.0, 0.0, w2, 1.0, damping * w, w2);
}

void BiquadSection::setPeak (float dB, float f, float Q)
{
    if (setIdentityWhenFlat (dB)) return;
    designPeak (dB, clampDesignFrequency (f, fs), Q);
}

void BiquadSection::designPeak (float dB, float f, float Q)
{
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    // G is taken from the absolute gain and so is at least 1; the sign only decides whether it
    // widens the numerator or the denominator. A cut is thus the exact inverse of the equal boost:
    // at f, +6.02 dB gives 2 and -6.02 dB gives 1/2.
    const float G = std::pow (10.0f, std::fabs (dB) / 20.0f);
    if (dB > 0.0f)
        setAnalogCoefficients (1.0, G * w / Q, w2, 1.0, w / Q, w2);
    else
        setAnalogCoefficients (1.0, w / Q, w2, 1.0, G * w / Q, w2);
}

void BiquadSection::setPeakBoost (float dB, float f, float Q)
{
    f = clampDesignFrequency (f, fs);
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    // The denominator stays w / Q for cuts too, so the poles do not move with dB. There is no flat
    // shortcut: 0 dB gives equal numerator and denominator.
    setAnalogCoefficients (1.0, std::pow (10.0f, dB / 20.0f) * w / Q, w2, 1.0, w / Q, w2);
}

void BiquadSection::setHighShelf (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designHighShelf (dB, clampDesignFrequency (f, fs), Qb, Qc);
}

void BiquadSection::designHighShelf (float dB, float f, float Qb, float Qc)
{
    // A is the square root of the shelf gain and AA the gain itself: 12.04 dB gives A = 2 and AA =
    // 4.
    const float A = std::pow (10.0f, dB / 40.0f), AA = A * A;
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    if (A > 1.0f)
        setAnalogCoefficients (AA, A * w / Qb, w2, 1.0, w / Qc, w2);
    else
        setAnalogCoefficients (AA, AA * w / Qc, AA * w * w, 1.0, A * w / Qb, AA * w * w);
}

void BiquadSection::setLowShelf (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designLowShelf (dB, clampDesignFrequency (f, fs), Qb, Qc);
}

void BiquadSection::designLowShelf (float dB, float f, float Qb, float Qc)
{
    const float A = std::pow (10.0f, dB / 40.0f), AA = A * A;
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    if (A > 1.0f)
        setAnalogCoefficients (1.0, A * w / Qb, AA * w * w, 1.0, w / Qc, w2);
    else
        setAnalogCoefficients (AA, AA * w / Qc, AA * w * w, AA, A * w / Qb, w2);
}

void BiquadSection::setTilt (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designTilt (dB, clampDesignFrequency (f, fs), Qb, Qc);
}

void BiquadSection::designTilt (float dB, float f, float Qb, float Qc)
{
    const float A = std::pow (10.0f, dB / 40.0f), r = std::sqrt (A);
    const float w = kTwoPi * f, w2 = kTwoPiSquared * f * f;
    // Qb and Qc trade places with the sign of dB so that opposite tilts cancel. With equal Qb and
    // Qc, m equals n and numerator and denominator have the same size at f, giving gain 1 there.
    const float m = A <= 1.0f ? r * w / Qc : r * w / Qb;
    const float n = A <= 1.0f ? r * w / Qb : r * w / Qc;
    setAnalogCoefficients (A, m, w2, 1.0, n, A * w2);
}

void BiquadSection::setShelfRatio (float f1, float ratio1, float f2, float ratio2)
{
    if (std::fabs (ratio1 - 1.0f) < 0.01f && std::fabs (ratio2 - 1.0f) < 0.01f)
    {
        setIdentity();
        return;
    }
    const float w1 = kTwoPi * clampDesignFrequency (f1, fs);
    const float w2 = kTwoPi * clampDesignFrequency (f2, fs);
    // Whatever the ratios, z1 / p1 is ratio1 and p2 / z2 is ratio2, so g reduces to ratio2, the
    // gain at high frequencies. With ratio1 = 2 and ratio2 = 0.5, the zeros are 2 w1 and w2, the
    // poles w1 and 0.5 w2, and g is 0.5; the DC gain is then 2.
    const float p1 = ratio1 >= 1.0f ? w1 : w1 / ratio1;
    const float z1 = ratio1 >= 1.0f ? w1 * ratio1 : w1;
    const float p2 = ratio2 >= 1.0f ? w2 : w2 * ratio2;
    const float z2 = ratio2 >= 1.0f ? w2 / ratio2 : w2;
    const double g = double (p1) * p2 * ratio1 / (double (z1) * z2);
    // g (s + z1)(s + z2) / ((s + p1)(s + p2))
    setAnalogCoefficients (g, g * (double (z1) + z2), g * z1 * z2, 1.0, double (p1) + p2, double (p1) * p2);
}

void BiquadSection::setBandPassEdges (float fLow, float fHigh)
{
    const float wl = 6.283f * clampDesignFrequency (fLow, fs);
    const float wh = std::tan (3.1415927f * clampDesignFrequency (fHigh, fs) / fs) * fs * 1.9999409f;
    // Makes wh s / ((s + wl)(s + wh)), whose peak is wh / (wl + wh): near 1 for widely spaced
    // edges, 0.9 when wh is nine times wl.
    setAnalogCoefficients (0.0, wh, 0.0, 1.0, double (wl) + wh, double (wl) * wh);
}

void BiquadSection::setFirstOrder (float A, float B, float C, float D)
{
    BilinSection first;
    // A new section starts at 44100 Hz, so the rate must be copied before designing.
    first.fs = fs;
    first.setAnalogCoefficients (A, B, C, D);
    b0 = first.b0;
    b1 = first.b1;
    a1 = first.a1;
    b2 = a2 = 0.0f;
}

void BiquadSection::setProduct (const float* first, const float* second)
{
    // Each argument is (b0, b1, a1) of a first-order section.
    b0 = first[0] * second[0];
    b1 = first[0] * second[1] + first[1] * second[0];
    b2 = first[1] * second[1];
    // Expands (1 - p z^-1)(1 - q z^-1): feedback terms 0.5 and 0.25 give a1 = 0.75 and a2 =
    // -0.125.
    a1 = first[2] + second[2];
    a2 = -(first[2] * second[2]);
}

void BiquadSection::setFromPoles (float A1, float B1, float C1, float D1, float A2, float B2, float C2, float D2)
{
    BilinSection first, second;
    first.fs = second.fs = fs;
    first.setAnalog (A1, B1, C1, D1);
    second.setAnalog (A2, B2, C2, D2);
    setProduct (first.coefficients(), second.coefficients());
}

void BiquadSection::setFromFirstOrderPair (float A1, float B1, float C1, float D1, float A2, float B2, float C2, float D2)
{
    BilinSection first, second;
    first.fs = second.fs = fs;
    first.setAnalogCoefficients (A1, B1, C1, D1);
    second.setAnalogCoefficients (A2, B2, C2, D2);
    setProduct (first.coefficients(), second.coefficients());
}

void BiquadSection::setFromQuadratics (float a, float b, float c, float d, float e, float f)
{
    // Products are formed in double, since a rounding error could flip the sign of a discriminant
    // near zero and change the path taken.
    const double dn = double (b) * b - 4.0 * double (a) * c;
    const double dd = double (e) * e - 4.0 * double (d) * f;
    if (dn < 0.0 || dd < 0.0)
    {
        setAnalogCoefficients (a, b, c, d, e, f);
        return;
    }
    // Numerator (nA s + nB)(nC s + nD), denominator (d s + t)(s + v).
    float nA, nB, nC, nD;
    if (a != 0.0f)
    {
        nA = a;
        // Splits the numerator into its two real factors, with the leading coefficient in the
        // first: 1, 5, 4 has discriminant 9 and becomes (s + 4)(s + 1).
        nB = float (double (a) * (b + std::sqrt (dn)) / (2.0 * a));
        nC = 1.0f;
        nD = float ((b - std::sqrt (dn)) / (2.0 * a));
    }
    else
    {
        // Without an s^2 term the division by 2a is impossible; the linear numerator goes to the
        // first section and a constant 1 to the second.
        nA = b;
        nB = c;
        nC = 0.0f;
        nD = 1.0f;
    }
    const float t = float (double (d) * (e + std::sqrt (dd)) / (2.0 * d));
    const float v = float ((e - std::sqrt (dd)) / (2.0 * d));
    setFromPoles (nA, nB, d, t, nC, nD, 1.0f, v);
}

//==============================================================================
float BiquadSection::prewarp (float f) const
{
    return prewarpDesignFrequency (f, fs);
}

void BiquadSection::setPeakPrewarped (float dB, float f, float Q)
{
    if (setIdentityWhenFlat (dB)) return;
    // Calls the design directly, because setPeak would limit the warped frequency again and undo
    // the warping. At a 44100 Hz rate, 11025 Hz is designed at about 14037 Hz and lands back on
    // 11025 Hz.
    designPeak (dB, prewarp (f), Q);
}

void BiquadSection::setHighShelfPrewarped (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designHighShelf (dB, prewarp (f), Qb, Qc);
}

void BiquadSection::setLowShelfPrewarped (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designLowShelf (dB, prewarp (f), Qb, Qc);
}

void BiquadSection::setTiltPrewarped (float dB, float f, float Qb, float Qc)
{
    if (setIdentityWhenFlat (dB)) return;
    designTilt (dB, prewarp (f), Qb, Qc);
}

void BiquadSection::setLowPassPrewarped (float f, float damping)
{
    designLowPass (prewarp (f), damping);
}

void BiquadSection::setHighPassPrewarped (float f, float damping)
{
    designHighPass (prewarp (f), damping);
}
