#pragma once

// Rendering helpers and independent measurements for the self-contained unit tests.

#include "effects/rack/EffModule.h"
#include "effects/studio/tests/ReverbTestSupport.h"
#include "foundation/testing/AllocationCounter.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

constexpr double kRate = 48000.0;

/** A unit of type Unit prepared at rate and 120 BPM, with its parameters set. */
template <class Unit>
std::unique_ptr<Unit> preparedUnit(std::initializer_list<std::pair<int, float>> settings = {}, double rate = kRate)
{
    auto unit = std::make_unique<Unit>();
    unit->setTempo(120.0f);
    unit->setSampleRate(float(rate));
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs left and right (right = left when empty) through the unit in blocks of at most block frames. */
inline Stereo render(EffModule& unit, const std::vector<float>& left, std::vector<float> right = {}, int block = 128)
{
    Stereo out{left, right.empty() ? left : std::move(right)};
    for (size_t at = 0; at < out.left.size(); at += size_t(block))
    {
        const int n = int(std::min(size_t(block), out.left.size() - at));
        float* channels[2] = {out.left.data() + at, out.right.data() + at};
        unit.process(channels, n);
    }
    return out;
}

inline std::vector<float> sine(double hz, size_t frames, double amplitude = 0.5, double rate = kRate)
{
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    return x;
}

inline std::vector<float> impulseAt(size_t frames, size_t at = 0)
{
    std::vector<float> x(frames, 0.0f);
    x[at] = 1.0f;
    return x;
}

/** The amplitude of the hz component of x[from, to), Hann-windowed, by a direct DFT in double precision. */
inline double toneAmplitude(const std::vector<float>& x, size_t from, size_t to, double hz, double rate = kRate)
{
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    const double n = double(to - from);
    for (size_t i = from; i < to; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / n);
        sum += w * double(x[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / rate);
        windowSum += w;
    }
    return 2.0 * std::abs(sum) / windowSum;
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-30));
}

/** The frequency of the largest FFT peak of x[from, from + n) (Hann window, parabolic interpolation). */
inline double peakFrequency(const std::vector<float>& x, size_t from, size_t n, double rate = kRate)
{
    std::vector<double> in(n);
    std::vector<fftw_complex> out(n / 2 + 1);
    for (size_t i = 0; i < n; ++i)
        in[i] = double(x[from + i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitude(n / 2 + 1);
    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::log(std::hypot(out[k][0], out[k][1]) + 1e-30);
    size_t best = 1;
    for (size_t k = 1; k + 1 < magnitude.size(); ++k)
        if (magnitude[k] > magnitude[best]) best = k;
    const double a = magnitude[best - 1], b = magnitude[best], c = magnitude[best + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(best) + shift) * rate / double(n);
}

/** The 60 dB decay time in seconds from the slope of the Schroeder curve between -5 and -35 dB. */
inline double schroederDecaySeconds(const std::vector<float>& h, double rate = kRate)
{
    return schroederDecayMs(h, rate, -5.0, -35.0) / 1000.0;
}

/** The index of the largest magnitude of x[from, to). */
inline size_t peakIndex(const std::vector<float>& x, size_t from = 0, size_t to = size_t(-1))
{
    to = std::min(to, x.size());
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

/** The allocations while parameter index flips between off and on before each of eight 128-frame blocks. */
inline long allocationsWhileSwitching(EffModule& unit, int index, float off, float on)
{
    std::vector<float> left(128, 0.1f), right(128, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    AllocationCounter counter;
    for (int k = 0; k < 8; ++k)
    {
        unit.setParameter(index, k % 2 == 0 ? on : off);
        unit.process(channels, 128);
    }
    return counter.allocations();
}
