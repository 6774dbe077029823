#pragma once

#include <algorithm>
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

#include "effects/rack/EffModule.h"

namespace ZuzirToneTest
{
/** Gain at f of channel `channel` of a unit fed the same unit sine on both channels in
    blocks of 128 frames; the Hann-weighted correlation over a window after settling. */
inline double measureUnitGain (EffModule& unit, double f, double fs, int channel = 0, int settle = 16384,
                               int window = 16384)
{
    const double w = 2.0 * kPi * f / fs;
    const int total = settle + window;
    Complex sum = 0.0;
    double weights = 0.0;
    float left[128], right[128];
    float* channels[2] = {left, right};
    for (int start = 0; start < total; start += 128)
    {
        const int frames = std::min (128, total - start);
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = float (std::sin (w * (start + i)));
        unit.process (channels, channels, frames);
        for (int i = 0; i < frames; ++i)
        {
            const int n = start + i;
            if (n < settle) continue;
            const double hann = 0.5 - 0.5 * std::cos (2.0 * kPi * (n - settle) / window);
            sum += hann * double (channels[channel][i]) * std::exp (Complex (0.0, -w * n));
            weights += hann;
        }
    }
    return 2.0 * std::abs (sum) / weights;
}
} // namespace ZuzirToneTest
