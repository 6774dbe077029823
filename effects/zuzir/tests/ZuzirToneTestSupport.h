#pragma once

#include <cmath>
#include <complex>
#include <vector>

/** Measuring and reference responses for the Zuzir tone-unit tests. */
namespace ZuzirToneTest
{
using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

/** Gain at f of a mono processor fed a unit sine: the Hann-weighted correlation over a
    window after the processor has settled. */
template <typename Processor>
double measureGain (Processor&& process, double f, double fs, int settle = 16384, int window = 16384)
{
    const double w = 2.0 * kPi * f / fs;
    for (int n = 0; n < settle; ++n)
        process (float (std::sin (w * n)));
    Complex sum = 0.0;
    double weights = 0.0;
    for (int n = settle; n < settle + window; ++n)
    {
        const double y = process (float (std::sin (w * n)));
        const double hann = 0.5 - 0.5 * std::cos (2.0 * kPi * (n - settle) / window);
        sum += hann * y * std::exp (Complex (0.0, -w * n));
        weights += hann;
    }
    return 2.0 * std::abs (sum) / weights;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The analog frequency (relative to the design frequency f0) at which the prewarped bilinear
    transform places the digital frequency f. */
inline double warped (double f, double f0, double fs)
{
    return std::tan (kPi * f / fs) / std::tan (kPi * f0 / fs);
}

/** Analog peaking prototype (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1) at the warped frequency. */
inline double peakGain (double f, double f0, double dB, double Q, double fs)
{
    const double A = std::pow (10.0, dB / 40.0);
    const Complex s (0.0, warped (f, f0, fs));
    return std::abs ((s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0));
}

/** Q of the cookbook's bandwidth form: 1 / Q = 2 sinh (ln 2 / 2 BW w0 / sin w0). */
inline double bandwidthToQ (double f0, double octaves, double fs)
{
    const double w0 = 2.0 * kPi * f0 / fs;
    return 1.0 / (2.0 * std::sinh (std::log (2.0) / 2.0 * octaves * w0 / std::sin (w0)));
}

/** Analog low shelf of slope 1: A (s^2 + sqrt(2A) s + A) / (A s^2 + sqrt(2A) s + 1). */
inline double lowShelfGain (double f, double f0, double dB, double fs)
{
    const double A = std::pow (10.0, dB / 40.0);
    const Complex s (0.0, warped (f, f0, fs));
    const double k = std::sqrt (2.0 * A);
    return std::abs (A * (s * s + k * s + A) / (A * s * s + k * s + 1.0));
}

/** Analog high shelf of slope 1: A (A s^2 + sqrt(2A) s + 1) / (s^2 + sqrt(2A) s + A). */
inline double highShelfGain (double f, double f0, double dB, double fs)
{
    const double A = std::pow (10.0, dB / 40.0);
    const Complex s (0.0, warped (f, f0, fs));
    const double k = std::sqrt (2.0 * A);
    return std::abs (A * (A * s * s + k * s + 1.0) / (s * s + k * s + A));
}

/** Analog second-order low pass 1 / (s^2 + s/Q + 1). */
inline double lowPassGain (double f, double f0, double Q, double fs)
{
    const Complex s (0.0, warped (f, f0, fs));
    return std::abs (1.0 / (s * s + s / Q + 1.0));
}

/** Analog second-order high pass s^2 / (s^2 + s/Q + 1). */
inline double highPassGain (double f, double f0, double Q, double fs)
{
    const Complex s (0.0, warped (f, f0, fs));
    return std::abs (s * s / (s * s + s / Q + 1.0));
}

/** A grid of n frequencies spaced evenly on a log scale from lo to hi. */
inline std::vector<double> logGrid (double lo, double hi, int n)
{
    std::vector<double> grid;
    for (int k = 0; k < n; ++k)
        grid.push_back (lo * std::pow (hi / lo, double (k) / (n - 1)));
    return grid;
}
} // namespace ZuzirToneTest
