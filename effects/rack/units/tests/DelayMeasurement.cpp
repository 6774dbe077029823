/*
 * Finds how far an output lags its input by correlating the two through a radix-2 FFT. The
 * DelayMeter constructor stores both input channels' spectra and their summed energy, and each
 * measure call transforms an output, multiplies it by the conjugated input spectrum, transforms
 * back and searches the lags. Both steps share one fft, whose factors come from a table kept per
 * size and direction. Measuring overwrites the work buffer b, so calls on one meter must not
 * overlap.
 */
#include "effects/rack/units/tests/DelayMeasurement.h"

#include <cmath>

namespace delay_measurement
{
namespace
{
/**
    The twiddle factors of every stage of a transform of n points in one direction: stage len (2, 4 .. n)
    holds its len / 2 factors from len / 2 - 1 on, each made from the one before by the stage's step,
    as the butterflies would make them, so that a transform that reads them gives the same bits. Made
    once for each size (the tests that use them run on one thread).
*/
const std::vector<std::complex<double>>& twiddles(size_t n, int sign)
{
    struct Table
    {
        size_t n;
        int sign;
        std::vector<std::complex<double>> factors;
    };
    // Growing this list can move its entries, so a returned reference is good only until the next
    // new size or direction; fft takes the data pointer at once.
    static std::vector<Table> tables;
    for (const Table& t : tables)
        if (t.n == n && t.sign == sign) return t.factors;
    // The stages need 1 + 2 + 4 .. + n / 2 = n - 1 factors; for n = 8 they start at 0, 1 and 3.
    std::vector<std::complex<double>> factors(n > 1 ? n - 1 : 0);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = sign * 2.0 * 3.14159265358979323846 / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        std::complex<double> w(1.0);
        for (size_t k = 0; k < len / 2; ++k)
        {
            factors[len / 2 - 1 + k] = w;
            w *= step;
        }
    }
    tables.push_back({n, sign, std::move(factors)});
    return tables.back().factors;
}
} // namespace

void fft(std::vector<std::complex<double>>& a, int sign)
{
    const size_t n = a.size();
    // Puts the elements in bit-reversed order: j counts with its carry running downwards, so for n
    // = 8 it goes 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const std::complex<double>* factors = twiddles(n, sign).data();
    std::complex<double>* x = a.data();
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t half = len / 2;
        const std::complex<double>* w = factors + half - 1;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < half; ++k)
            {
                const std::complex<double> u = x[i + k], v = x[i + k + half] * w[k];
                x[i + k] = u + v;
                x[i + k + half] = u - v;
            }
    }
}
} // namespace delay_measurement

DelayMeter::DelayMeter(const StereoSignal& in, size_t from, int maxLag) : frames(in.size()), from(from), maxLag(maxLag)
{
    // Padding to at least twice the length keeps the circular correlation from wrapping into the
    // lags that are read.
    while (n < 2 * frames)
        n <<= 1;
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<float>& x = ch == 0 ? in.left : in.right;
        std::vector<std::complex<double>>& a = inputs[ch];
        a.assign(n, 0.0);
        for (size_t i = from - size_t(maxLag); i < frames; ++i)
            a[i] = i >= from ? x[i] : 0.0;
        for (size_t i = from; i < frames; ++i)
            inEnergy += double(x[i]) * x[i];
        delay_measurement::fft(a, -1);
    }
}

MeasuredDelay DelayMeter::measure(const StereoSignal& out, double onsetShare)
{
    using delay_measurement::fft;
    std::vector<double> sum(size_t(maxLag) + 1, 0.0);
    double outEnergy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<float>& y = ch == 0 ? out.left : out.right;
        const std::vector<std::complex<double>>& a = inputs[ch];
        b.assign(n, 0.0);
        for (size_t i = from - size_t(maxLag); i < frames; ++i)
            b[i] = y[i];
        for (size_t i = from; i < frames; ++i)
            outEnergy += double(y[i]) * y[i];
        fft(b, -1);
        // After the inverse transform, entry lag holds n times the sum of in[i] * out[i + lag],
        // hence the division below.
        for (size_t i = 0; i < n; ++i)
            b[i] = std::conj(a[i]) * b[i];
        fft(b, +1);
        for (int lag = 0; lag <= maxLag; ++lag)
            sum[size_t(lag)] += b[size_t(lag)].real() / double(n);
    }
    MeasuredDelay m;
    double peak = 0.0;
    // The magnitude lets an inverted output count too; equal peaks keep the earliest lag, and a
    // silent output leaves peakLag at -1.
    for (int lag = 0; lag <= maxLag; ++lag)
        if (std::fabs(sum[size_t(lag)]) > peak) peak = std::fabs(sum[size_t(lag)]), m.peakLag = lag;
    for (int lag = 0; lag <= maxLag && m.onsetLag < 0; ++lag)
        if (std::fabs(sum[size_t(lag)]) >= onsetShare * peak) m.onsetLag = lag;
    m.peakShare = peak / std::sqrt(inEnergy * outEnergy + 1e-30);
    return m;
}
