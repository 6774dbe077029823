#pragma once

// Measurements that the model tests share: a model's steady-state gain at a frequency,
// measured through its process call, and the modulation LFO's sine worked out in double.

#include "effects/models/TEffect.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace measure
{
/** Frames of the window the gain is measured over; frequencies on its bins fit whole cycles. */
constexpr int kWindow = 8192;

/** The frequency of bin k of the window at a rate. */
inline double binFrequency (int k, double rate)
{
    return k * rate / kWindow;
}

/** Runs a sine of amplitude a through both channels of the model, lets it settle for one window
    and returns the output's amplitude at that frequency on channel 0, divided by a. */
inline double gainAt (TEffect& model, double frequency, double rate, double a = 0.1)
{
    SampleBlock in[2], out[2];
    double s = 0.0, c = 0.0;
    const int blocks = 2 * kWindow / kBlockSize;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * frequency * double (b * kBlockSize + i) / rate;
            in[0][i] = in[1][i] = float (a * std::sin (phase));
        }
        model.process (out, in, 0);
        if (b < blocks / 2) continue;
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * frequency * double (b * kBlockSize + i) / rate;
            s += out[0][i] * std::sin (phase);
            c += out[0][i] * std::cos (phase);
        }
    }
    return 2.0 * std::hypot (s, c) / kWindow / a;
}

/** Phase units per cycle as the LFO increments are scaled. */
constexpr double kPhaseScale = 4294901760.0;

/** The LFO increment per 32-frame block for a rate in Hz. */
inline int64_t lfoIncrement (double hz, double rate)
{
    return int64_t (std::floor (kPhaseScale * 32.0 / rate * hz));
}

/** A sine LFO's value after it was restarted at phase offset p and stepped n times. */
inline double lfoSine (double p, int64_t increment, int n)
{
    const int64_t start = int64_t ((p - 0.5) * kPhaseScale);
    const int32_t phase = int32_t (uint32_t (uint64_t (start + int64_t (n) * increment)));
    return std::sin (2.0 * std::numbers::pi * double (phase) / 4294967296.0);
}
} // namespace measure
