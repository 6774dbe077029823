#pragma once

#include <cmath>
#include <complex>
#include <vector>

/** Test helpers: sine generation, amplitude measurement and biquad responses. */
namespace filtertest
{

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(double hz, double fs, size_t n, double amplitude)
{
    std::vector<float> x(n);
    for (size_t t = 0; t < n; ++t)
        x[t] = float(amplitude * std::sin(2.0 * kPi * hz * double(t) / fs));
    return x;
}

/** Amplitude of the hz component over the second half of y, by correlation. */
inline double amplitude(const std::vector<float>& y, double hz, double fs)
{
    std::complex<double> acc = 0;
    const size_t start = y.size() / 2;
    for (size_t t = start; t < y.size(); ++t)
        acc += double(y[t]) * std::polar(1.0, -2.0 * kPi * hz * double(t) / fs);
    return 2.0 * std::abs(acc) / double(y.size() - start);
}

inline double db(double x)
{
    return 20.0 * std::log10(x);
}

/** |H| of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at hz. */
inline double biquadGain(double b0, double b1, double b2, double a1, double a2, double hz, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / fs), z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

} // namespace filtertest
