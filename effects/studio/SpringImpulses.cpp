#include "effects/studio/SpringImpulses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
/**
    How the responses are made. A spring tank sends a pulse down the spring and back; every
    round trip returns a weaker echo, and because the spring is dispersive each echo arrives
    as a chirp, its high frequencies first, smeared more with every trip. So each response is:
    - an echo train: a pulse every round-trip time, each one lower by the trip loss and of
      alternating sign (reflection at the fixed ends), plus a little decaying noise for the
      coil's diffuse scatter;
    - dispersion: a cascade of identical first-order all-passes, which delays low frequencies
      more than high ones and turns each pulse into a falling chirp;
    - the transducers: a one-pole low-pass near 4.5 kHz and a one-pole DC block;
    - a normalisation to unit energy.
    The four springs differ in round-trip time, loss, dispersion and brightness.
*/
struct SpringShape
{
    float roundTripMs;
    float tripLoss;
    int allPassStages;
    float allPassCoefficient;
    float lowPassHz;
    float noise;
};

constexpr SpringShape kShapes[kSpringModelCount] = {
    {33.0f, 0.62f, 60, 0.55f, 4500.0f, 0.03f},
    {41.0f, 0.68f, 80, 0.60f, 4000.0f, 0.02f},
    {27.0f, 0.58f, 50, 0.50f, 5000.0f, 0.04f},
    {52.0f, 0.72f, 100, 0.65f, 3500.0f, 0.05f},
};

std::vector<float> makeSpring (const SpringShape& s, uint32_t seed)
{
    const double rate = 44100.0;
    const int n = kSpringImpulseLength;
    std::vector<double> x (size_t (n), 0.0);
    const double trip = s.roundTripMs * 0.001 * rate;
    double gain = 1.0;
    for (int k = 0; double (k) * trip + 1.0 < double (n); ++k)
    {
        x[size_t (double (k) * trip) + 1] += gain;
        gain *= -s.tripLoss;
    }
    const double noiseDecay = std::pow (double (s.tripLoss), 1.0 / trip);
    double noiseGain = s.noise;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        const double u = double (seed >> 8) / 8388608.0 - 1.0;
        x[size_t (i)] += u * noiseGain;
        noiseGain *= noiseDecay;
    }
    // y = a x + x1 - a y1 per stage: group delay highest at low frequencies for a > 0.
    const double a = s.allPassCoefficient;
    for (int stage = 0; stage < s.allPassStages; ++stage)
    {
        double x1 = 0.0, y1 = 0.0;
        for (double& v : x)
        {
            const double y = a * v + x1 - a * y1;
            x1 = v;
            y1 = y;
            v = y;
        }
    }
    const double lp = 1.0 - std::exp (-2.0 * 3.141592653589793 * s.lowPassHz / rate);
    const double dc = 1.0 - 2.0 * 3.141592653589793 * 40.0 / rate;
    double l = 0.0, dcIn = 0.0, dcOut = 0.0, energy = 0.0;
    for (double& v : x)
    {
        l += (v - l) * lp;
        dcOut = l - dcIn + dc * dcOut;
        dcIn = l;
        v = dcOut;
        energy += v * v;
    }
    const double norm = energy > 0.0 ? 1.0 / std::sqrt (energy) : 0.0;
    std::vector<float> out (static_cast<size_t> (n));
    std::transform (x.begin(), x.end(), out.begin(), [norm] (double v) { return float (v * norm); });
    return out;
}
} // namespace

const float* springImpulse (int model)
{
    static const std::array<std::vector<float>, kSpringModelCount> responses = [] {
        std::array<std::vector<float>, kSpringModelCount> r;
        for (int m = 0; m < kSpringModelCount; ++m)
            r[size_t (m)] = makeSpring (kShapes[m], 0x2545F491u + uint32_t (m) * 7919u);
        return r;
    }();
    return responses[size_t (std::clamp (model, 0, kSpringModelCount - 1))].data();
}
