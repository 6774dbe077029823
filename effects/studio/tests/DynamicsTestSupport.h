#pragma once

#include "effects/models/SampleBlock.h"
#include "effects/models/TEffect.h"

#include <cmath>
#include <functional>
#include <vector>

namespace dynamics_test
{
constexpr double kPi = 3.14159265358979323846;

/** The root of a function that changes sign once on [lo, hi], by bisection in double. */
inline double solve (const std::function<double (double)>& f, double lo, double hi)
{
    const double flo = f (lo);
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((f (mid) > 0.0) == (flo > 0.0)) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

/** The one-sided knee curve: 0 up to knee, (x - knee)^2 / (4 (limit - knee)) up to
    2 limit - knee, x - limit beyond. */
inline double kneeResidual (double x, double limit, double knee)
{
    if (x <= knee) return 0.0;
    if (x < 2.0 * limit - knee) return (x - knee) * (x - knee) / (4.0 * (limit - knee));
    return x - limit;
}

/** Blocks of one signal per channel, fed to process as whole 32-frame blocks. */
struct BlockRunner
{
    SampleBlock in[4], out[4];
    long frame = 0;

    /** Runs blocks of gen (channel, frame) through process (out, in); keeps channel 0's output
        when record is given. */
    template <typename Process>
    void run (int blocks, int channels, const std::function<float (int, long)>& gen, Process&& process,
              std::vector<float>* record = nullptr)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    in[c][i] = gen (c, frame + i);
            process (out, in);
            if (record != nullptr) record->insert (record->end(), out[0].data(), out[0].data() + kBlockSize);
            frame += kBlockSize;
        }
    }

    /** The same through a model with no sidechain blocks. */
    void runModel (TEffect& model, int blocks, int channels, const std::function<float (int, long)>& gen,
                   std::vector<float>* record = nullptr)
    {
        run (blocks, channels, gen, [&model] (SampleBlock* o, SampleBlock* i) { model.process (o, i, 0); }, record);
    }
};

/** Amplitude of the sinusoid at cycles-per-sample f in x (a whole number of cycles long). */
inline double toneAmplitude (const std::vector<float>& x, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        re += x[n] * std::cos (2.0 * kPi * f * double (n));
        im += x[n] * std::sin (2.0 * kPi * f * double (n));
    }
    return 2.0 * std::hypot (re, im) / double (x.size());
}

/** The time at which a sampled curve (values after each block) first crosses level, by linear
    interpolation between blocks. */
inline double crossing (const std::vector<double>& values, double level, double rate)
{
    for (size_t b = 1; b < values.size(); ++b)
        if ((values[b - 1] - level) * (values[b] - level) <= 0.0)
        {
            const double w = (level - values[b - 1]) / (values[b] - values[b - 1]);
            return (double (b) + w) * kBlockSize / rate;
        }
    return -1.0;
}
inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace dynamics_test
