#pragma once

// How the unit tests measure the delay a unit adds: the cross-correlation of its input and output
// (computed through an FFT, so that every lag up to half the signal costs little), and the first lag
// where it rises to a given share of its peak.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <complex>
#include <vector>

/** The delay seen in a cross-correlation: where it peaks, where it first rises to a share of the peak,
    and how large the peak is against the signals' energies (1: the output is the input, delayed). */
struct MeasuredDelay
{
    int peakLag = -1;
    int onsetLag = -1;
    double peakShare = 0.0;
};

namespace delay_measurement
{
/** In-place radix-2 FFT of a power-of-two length; inverse when sign is +1. */
inline void fft(std::vector<std::complex<double>>& a, int sign)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = sign * 2.0 * 3.14159265358979323846 / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}
} // namespace delay_measurement

/**
    Measures the delay from in to out over frames [from, size) of both channels, at lags 0..maxLag
    (less than from). The onset is the first lag whose correlation reaches onsetShare of the peak's.
*/
inline MeasuredDelay measureDelay(const StereoSignal& in, const StereoSignal& out, size_t from, int maxLag,
                                  double onsetShare = 0.25)
{
    using delay_measurement::fft;
    size_t n = 1;
    while (n < 2 * in.size())
        n <<= 1;
    std::vector<double> sum(size_t(maxLag) + 1, 0.0);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<float>& x = ch == 0 ? in.left : in.right;
        const std::vector<float>& y = ch == 0 ? out.left : out.right;
        std::vector<std::complex<double>> a(n), b(n);
        for (size_t i = from - size_t(maxLag); i < in.size(); ++i)
            a[i] = i >= from ? x[i] : 0.0;
        for (size_t i = from - size_t(maxLag); i < in.size(); ++i)
            b[i] = y[i];
        for (size_t i = from; i < in.size(); ++i)
        {
            inEnergy += double(x[i]) * x[i];
            outEnergy += double(y[i]) * y[i];
        }
        fft(a, -1);
        fft(b, -1);
        for (size_t i = 0; i < n; ++i)
            a[i] = std::conj(a[i]) * b[i];
        fft(a, +1);
        for (int lag = 0; lag <= maxLag; ++lag)
            sum[size_t(lag)] += a[size_t(lag)].real() / double(n);
    }
    MeasuredDelay m;
    double peak = 0.0;
    for (int lag = 0; lag <= maxLag; ++lag)
        if (std::fabs(sum[size_t(lag)]) > peak) peak = std::fabs(sum[size_t(lag)]), m.peakLag = lag;
    for (int lag = 0; lag <= maxLag && m.onsetLag < 0; ++lag)
        if (std::fabs(sum[size_t(lag)]) >= onsetShare * peak) m.onsetLag = lag;
    m.peakShare = peak / std::sqrt(inEnergy * outEnergy + 1e-30);
    return m;
}
