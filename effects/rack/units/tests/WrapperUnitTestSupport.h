#pragma once

// What the tests of the model wrapper units share: a unit at its registry defaults, sines rendered
// through it, sample steps, and tone amplitudes measured by a single-bin DFT in double precision.

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace wrapper_test
{
constexpr double kPi = 3.14159265358979323846;

/** A unit of the type at 44.1 kHz (or rate) with every parameter at the registry's default. */
inline std::unique_ptr<EffModule> makeUnit (int type, float rate = 44100.0f)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (type));
    if (unit != nullptr)
    {
        unit->setSampleRate (rate);
        for (int k = 0; k < getEffectParamCount (type); ++k) unit->setParameter (k, getEffectParamDefault (type, k));
    }
    return unit;
}

/** Renders a sine of the given frequency and peak (in both channels) through the unit in 128-frame
    blocks at 44.1 kHz; calls atBlock before each block. Returns the left output. */
template <typename Hook>
std::vector<float> renderSine (EffModule& unit, int blocks, double freq, float peak, Hook atBlock)
{
    std::vector<float> out;
    float l[128], r[128];
    float* ch[2] = {l, r};
    int n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        atBlock (b);
        for (int i = 0; i < 128; ++i, ++n)
            l[i] = r[i] = peak * float (std::sin (2.0 * kPi * freq * n / 44100.0));
        unit.process (ch, ch, 128);
        out.insert (out.end(), l, l + 128);
    }
    return out;
}

inline std::vector<float> renderSine (EffModule& unit, int blocks, double freq, float peak)
{
    return renderSine (unit, blocks, freq, peak, [] (int) {});
}

/** The largest difference between neighbouring samples of [from, to). */
inline float maxStep (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i) m = std::max (m, std::fabs (x[i] - x[i - 1]));
    return m;
}

/** The amplitude of the component at freq in x[from..], by a Hann-windowed single-bin DFT. */
inline double toneAmplitude (const std::vector<float>& x, double rate, double freq, size_t from = 0)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * kPi * double (i) / double (n));
        const double phase = 2.0 * kPi * freq * double (i) / rate;
        re += w * x[from + i] * std::cos (phase);
        im -= w * x[from + i] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
} // namespace wrapper_test
