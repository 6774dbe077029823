#pragma once

// Independent references for the Lumora blocks and the units built on them: analog prototypes
// mapped by the bilinear transform in double precision, clipper curves from their formulas, and
// measurements of a rendered response.

#include <cmath>
#include <complex>
#include <vector>

namespace lumoratest
{
/** (a s^2 + b s + c) / (d s^2 + e s + f). */
struct Analog
{
    double a, b, c, d, e, f;
};

/** |H| at f Hz of the analog prototype's bilinear image at rate fs (s = 2 fs (1 - 1/z) / (1 + 1/z)). */
inline double bilinearMagnitude(const Analog& h, double f, double fs)
{
    const std::complex<double> s(0.0, 2.0 * fs * std::tan(M_PI * f / fs));
    return std::abs((h.a * s * s + h.b * s + h.c) / (h.d * s * s + h.e * s + h.f));
}

/** The analog frequency (Hz) whose bilinear image lies at f Hz. */
inline double prewarped(double f, double fs)
{
    return std::tan(M_PI * f / fs) * fs / M_PI;
}

/** |H| at f Hz from an impulse response, by a direct DFT in double precision. */
inline double responseMagnitude(const std::vector<float>& h, double f, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += double(h[n]) * std::polar(1.0, -2.0 * M_PI * f * double(n) / fs);
    return std::abs(sum);
}

/** A Clipper::configure setting. */
struct Curve
{
    int mode;
    double a, b, c, d;
};

/** The curve's value at x from its formula: sine knees (mode 2) or quadratic knees (mode 1). */
inline double curveValue(const Curve& k, double x)
{
    if (x > k.c)
    {
        const double w = k.a - k.c;
        if (k.mode == 2) return x < k.c + w * M_PI / 2.0 ? k.c + w * std::sin((x - k.c) / w) : k.a;
        return x < 2.0 * k.a - k.c ? x - (x - k.c) * (x - k.c) / (4.0 * w) : k.a;
    }
    if (x < k.d)
    {
        const double w = k.b - k.d;
        if (k.mode == 2) return x > k.d + w * M_PI / 2.0 ? k.d + w * std::sin((x - k.d) / w) : k.b;
        return x > 2.0 * k.b - k.d ? x - (x - k.d) * (x - k.d) / (4.0 * w) : k.b;
    }
    return x;
}

/** The saturation unit's four clipper curves. */
inline constexpr Curve kSaturationCurves[] = {
    {2, 2.0, -1.9, 0.0, -0.2}, {2, 1.2, -0.8, 0.3, -0.2}, {2, 1.0, -1.0, 0.4, -0.4}, {1, 0.7, -1.1, 0.6, -0.8}};
} // namespace lumoratest
