#pragma once

// Signals run through a model and the single-bin transforms that the circuit-model tests
// measure them with.

#include "effects/models/TEffect.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace model_signals
{
/** Runs a sine of amplitude through both channels for blocks and returns channel 0's output
    after the first skip blocks. */
inline std::vector<float> runSine (TEffect& model, double rate, double frequency, double amplitude, int skip, int blocks)
{
    SampleBlock in[2], out[2];
    std::vector<float> kept;
    kept.reserve (size_t (blocks) * kBlockSize);
    for (int b = 0; b < skip + blocks; ++b)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] =
                float (amplitude * std::sin (2.0 * std::numbers::pi * frequency * double (b * kBlockSize + n) / rate));
        model.process (out, in, 0);
        if (b >= skip) kept.insert (kept.end(), out[0].data(), out[0].data() + kBlockSize);
    }
    return kept;
}

/** The complex amplitude of a signal at frequency, relative to a sine of phase 0 that starts
    firstFrame frames into the signal's run; the signal should hold whole periods. */
inline std::complex<double> toneAt (const std::vector<float>& signal, double rate, double frequency, long firstFrame)
{
    std::complex<double> sum;
    for (size_t n = 0; n < signal.size(); ++n)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * double (firstFrame + long (n)) / rate;
        sum += double (signal[n]) * std::complex<double> (std::sin (phase), std::cos (phase));
    }
    return sum * (2.0 / double (signal.size()));
}

/** Total harmonic distortion (harmonics 2..10 against the fundamental) of a signal holding
    whole periods of frequency. */
inline double harmonicDistortion (const std::vector<float>& signal, double rate, double frequency)
{
    const double fundamental = std::abs (toneAt (signal, rate, frequency, 0));
    double power = 0.0;
    for (int h = 2; h <= 10 && h * frequency < rate / 2; ++h)
        power += std::norm (toneAt (signal, rate, h * frequency, 0));
    return std::sqrt (power) / fundamental;
}

inline double toDb (double x)
{
    return 20.0 * std::log10 (x);
}
} // namespace model_signals
