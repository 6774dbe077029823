#pragma once

// Spectral checks through FFTW, independent of the engine's own table synthesis.

#include <fftw3.h>

#include <cmath>
#include <vector>

/** Power of each harmonic 0..n/2 of one period of n samples (amplitude^2 of the sinusoid). */
inline std::vector<double> harmonicPowers(const float* samples, int n)
{
    std::vector<double> in(samples, samples + n);
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> power(size_t(n / 2 + 1));
    for (int h = 0; h <= n / 2; ++h)
    {
        const double scale = h == 0 ? 1.0 / n : 2.0 / n;
        const double re = out[h][0] * scale;
        const double im = out[h][1] * scale;
        power[size_t(h)] = re * re + im * im;
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    return power;
}

/** Blackman-Harris windowed power spectrum of n samples (n / 2 + 1 bins). */
inline std::vector<double> windowedPowerSpectrum(const std::vector<float>& samples)
{
    const int n = int(samples.size());
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double x = 2.0 * M_PI * i / n;
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        in[size_t(i)] = samples[size_t(i)] * w;
    }
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> power(size_t(n / 2 + 1));
    for (int h = 0; h <= n / 2; ++h)
        power[size_t(h)] = out[h][0] * out[h][0] + out[h][1] * out[h][1];
    fftw_destroy_plan(plan);
    fftw_free(out);
    return power;
}
