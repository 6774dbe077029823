/*
 * Computes coefficients for second-order filters from a rate, a frequency and a gain, Q or width.
 * Each design limits the frequency, turns it into an angle with its sine and cosine, builds six
 * raw terms and divides them by a0 in normalise. The functions keep no state, so they can be
 * called in any order.
 */
#include "effects/zuzir/ZuzirSection.h"

#include "effects/models/BilinSection.h"

#include <algorithm>
#include <cmath>

namespace ZuzirDesign
{
namespace
{
/** 2 pi as the kernels have always taken it, in single precision. */
constexpr double kTwoPi = 6.2831854820251465;
/** ln 2 / 2: the bandwidth constant of the cookbook's sinh form. */
constexpr double kHalfLn2 = 0.34657359027997264;

struct Angle
{
    double w, s, c;
};

Angle angleOf (double fs, double f)
{
    // The rate must be above 0, as it divides here. The limit keeps w below pi, so its sine does
    // not turn negative.
    const double w = limitFrequency (fs, f) * kTwoPi / fs;
    return {w, std::sin (w), std::cos (w)};
}

/** alpha of a band of the given width in octaves; w / sin w tends to 1 as w falls to 0. */
double bandwidthAlpha (const Angle& a, double octaves)
{
    const double ratio = a.s > 1e-9 ? a.w / a.s : 1.0;
    return std::min (a.s * std::sinh (kHalfLn2 * octaves * ratio), kMaxBandwidthAlpha);
}

ZuzirCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

ZuzirCoefficients peakWithAlpha (const Angle& a, double dB, double alpha)
{
    // A is the square root of the linear gain: 12 dB gives 1.995, and the centre gain is A * A =
    // 3.98. A negative dB inverts A, so a cut mirrors the boost.
    const double A = std::pow (10.0, dB * 0.025);
    return normalise (1.0 + alpha * A, -2.0 * a.c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * a.c, 1.0 - alpha / A);
}
} // namespace

double limitFrequency (double fs, double f)
{
    // The negated test also catches a NaN, for which f <= 0 would be false.
    if (! (f > 0.0)) return 0.0;
    return std::min (f, double (kMaxDesignFraction) * fs);
}

ZuzirCoefficients peak (double fs, double f, double dB, float Q)
{
    const Angle a = angleOf (fs, f);
    const float twoQ = Q + Q;
    // A Q of 0 or less gives alpha 0, which makes numerator and denominator equal, instead of a
    // division by zero.
    return peakWithAlpha (a, dB, twoQ > 0.0f ? a.s / twoQ : 0.0);
}

ZuzirCoefficients peakOctaves (double fs, double f, double dB, double octaves)
{
    const Angle a = angleOf (fs, f);
    return peakWithAlpha (a, dB, bandwidthAlpha (a, octaves));
}

ZuzirCoefficients lowShelf (double fs, double f, double dB)
{
    const Angle a = angleOf (fs, f);
    const double A = std::pow (10.0, dB * 0.025);
    // The root reduces to sqrt(2 A), which is slope 1; A is positive, so it is real for cuts as
    // well.
    const double beta = std::sqrt (A * A + 1.0 - (A - 1.0) * (A - 1.0)) * a.s;
    return normalise (A * ((A + 1.0) - (A - 1.0) * a.c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * a.c),
                      A * ((A + 1.0) - (A - 1.0) * a.c - beta), (A + 1.0) + (A - 1.0) * a.c + beta,
                      -2.0 * ((A - 1.0) + (A + 1.0) * a.c), (A + 1.0) + (A - 1.0) * a.c - beta);
}

ZuzirCoefficients highShelf (double fs, double f, double dB)
{
    const Angle a = angleOf (fs, f);
    const double A = std::pow (10.0, dB * 0.025);
    const double beta = std::sqrt (A * A + 1.0 - (A - 1.0) * (A - 1.0)) * a.s;
    // This is the low shelf with the cosine's sign flipped, along with the signs of b1 and a1.
    return normalise (A * ((A + 1.0) + (A - 1.0) * a.c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * a.c),
                      A * ((A + 1.0) + (A - 1.0) * a.c - beta), (A + 1.0) - (A - 1.0) * a.c + beta,
                      2.0 * ((A - 1.0) - (A + 1.0) * a.c), (A + 1.0) - (A - 1.0) * a.c - beta);
}

ZuzirCoefficients bandPassOctaves (double fs, double f, double octaves)
{
    const Angle a = angleOf (fs, f);
    const double alpha = bandwidthAlpha (a, octaves);
    return normalise (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * a.c, 1.0 - alpha);
}

ZuzirCoefficients lowPass (double fs, double f, double Q)
{
    const Angle a = angleOf (fs, f);
    const double alpha = a.s * (0.5 / Q);
    // Numerator and denominator both sum to 2 (1 - cos w), hence unity gain at 0 Hz. Q must not be
    // 0.
    return normalise ((1.0 - a.c) / 2.0, 1.0 - a.c, (1.0 - a.c) / 2.0, 1.0 + alpha, -2.0 * a.c, 1.0 - alpha);
}

ZuzirCoefficients highPass (double fs, double f, double Q)
{
    const Angle a = angleOf (fs, f);
    const double alpha = a.s * (0.5 / Q);
    return normalise ((1.0 + a.c) / 2.0, -(1.0 + a.c), (1.0 + a.c) / 2.0, 1.0 + alpha, -2.0 * a.c, 1.0 - alpha);
}
} // namespace ZuzirDesign
