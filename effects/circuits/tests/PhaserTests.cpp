// The phaser engine: its sweep laws, the notches of its all-pass chain against the chain worked
// out in double precision, and the sweep that the LFO hands the chains block by block.

#include "ModelMeasurements.h"
#include "effects/circuits/PhaserCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
using Complex = std::complex<double>;

/** The multiplier of the chain's time constants for a sweep value, from the three laws. */
double referenceSweep (int law, double x)
{
    // The first law is (1 + e^(2 - x)) / 20, so the multiplier falls as x rises: x = -1 gives (1 +
    // 20.086) / 20 = 1.0543 and x = 1 gives (1 + 2.718) / 20 = 0.1859.
    if (law == 0)
    {
        const double e = std::exp (x - 2.0);
        return (e + 1.0) / (20.0 * e);
    }
    // The other two laws work on y in 0..1, so x = -1 becomes 0, x = 0 becomes 0.5 and x = 1
    // becomes 1.
    const double y = (x + 1.0) * 0.5;
    if (law == 1)
        return y > 0.95 ? (y - 0.95) * 26.5 + 9.749 : ((0.8191 * y - 1.098) * y + 1.153) / ((y - 2.072) * y + 1.153);
    // Whatever is neither 0 nor 1 lands here. The quartic runs from 1.0468 at y = 0 to 17.0181 at
    // y = 1.
    return (((13.938 * y - 7.025) * y + 8.72) * y + 0.3383) * y + 1.0468;
}

/** The input section's analog prototype mapped by the plain bilinear transform, as
    numerator and denominator coefficients in z^-1. */
struct Quadratic
{
    // The coefficients are not divided by a[0]; a caller that compares them with a normalised
    // section has to do that itself.
    double b[3], a[3];
};

// Substitutes s = k (1 - z^-1) / (1 + z^-1) into two quadratics in s and multiplies through by (1
// + z^-1)^2, which gives the three sums of each row. With c = 0 the prototype is (1 - ds)^2 / (1 +
// ds)^2, a plain all-pass pair; c bends it away from that.
Quadratic referenceInputSection (double d, double c, double rate)
{
    // No frequency prewarping is applied, so the reference matches only a chain that uses the same
    // plain k = 2 * rate.
    const double k = 2.0 * rate, kk = k * k;
    const double n2 = (c + 1.0) * d * d, n1 = -(2.0 + c) * d, n0 = 1.0;
    const double d2 = (c + 1.0) * d * d, d1 = 2.0 * (1.0 - c) * d, d0 = c + 1.0;
    return {{n2 * kk + n1 * k + n0, 2.0 * (n0 - n2 * kk), n2 * kk - n1 * k + n0},
            {d2 * kk + d1 * k + d0, 2.0 * (d0 - d2 * kk), d2 * kk - d1 * k + d0}};
}

struct ChainSetup
{
    // The law number picks the branch of referenceSweep, and the sweep multiplies both time
    // constants alike.
    int law;
    int stages;
    double tau1, tau2;
    double resonance;
};

/** The whole chain at sweep x (no nonlinearity), in double: input section, the all-pass pairs
    with their sign, and the 35 Hz high-pass. */
Complex referenceChain (const ChainSetup& s, double x, double rate, double f)
{
    // One multiplier scales both time constants, so their ratio holds over the whole sweep. The
    // input section uses only the first of them.
    const double b = referenceSweep (s.law, x);
    const double d = b * s.tau1, e = b * s.tau2;
    const Complex z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
    const Quadratic q = referenceInputSection (d, s.resonance, rate);
    const Complex section = (q.b[0] + q.b[1] * z1 + q.b[2] * z1 * z1) / (q.a[0] + q.a[1] * z1 + q.a[2] * z1 * z1);
    const auto allPass = [&] (double tau) {
        // Bilinear form of (1 - tau s) / (1 + tau s): the response is 1 at DC and -1 at half the
        // rate, with magnitude 1 in between.
        const double h = (2.0 * rate * tau - 1.0) / (2.0 * rate * tau + 1.0);
        return (z1 - h) / (1.0 - h * z1);
    };
    // The input section stands for two of the stages and the pairs make up the rest: 4 stages give
    // one pair, 6 give two.
    const int pairs = (s.stages - 1) / 2;
    Complex stagesResponse = std::pow (allPass (d) * allPass (e), pairs);
    // The two sign rules must be read together. With 4 stages neither flips; with 6 both do and
    // cancel. A wrong sign would turn the notches of the wet/dry mix into peaks.
    if (pairs % 2 == 0) stagesResponse = -stagesResponse;
    if ((s.stages & 2) != 0) stagesResponse = -stagesResponse;
    const double k = 2.0 * rate, w = 2.0 * std::numbers::pi * 35.0;
    const Complex highPass = k / (k + w) * (1.0 - z1) / (1.0 - (k - w) / (k + w) * z1);
    return section * stagesResponse * highPass;
}

/** The response of a measured impulse response at f. */
Complex transformAt (const std::vector<double>& h, double rate, double f)
{
    // Evaluates the sum of h[n] z^n directly, so f may lie anywhere and not just on the bins of a
    // transform; the notch search needs that.
    Complex sum = 0.0;
    const Complex step = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
    Complex z = 1.0;
    for (double v : h)
    {
        sum += v * z;
        z *= step;
    }
    return sum;
}

/** The minimum of g in [lo, hi] by golden-section search. */
double minimumBetween (const std::function<double (double)>& g, double lo, double hi)
{
    // Each round keeps 0.618 of the interval, so 60 rounds shrink it by about 3e-13. The interval
    // must hold a single minimum, or the search may settle in the wrong one.
    const double r = 0.6180339887498949;
    for (int i = 0; i < 60; ++i)
    {
        const double a = hi - r * (hi - lo), b = lo + r * (hi - lo);
        if (g (a) < g (b))
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}
} // namespace

TEST (PhaserCore, SweepLawsMeetTheirStatedValues)
{
    AllpassChain chain;
    const auto at = [&] (int law, float x) {
        chain.sweepLaw = law;
        return chain.sweepMultiplier (x);
    };
    // These figures are the laws worked by hand, so they also guard referenceSweep, which the loop
    // below compares against.
    EXPECT_NEAR (at (0, 1.0f), 0.1859, 1e-4);
    EXPECT_NEAR (at (0, -1.0f), 1.0543, 1e-4);
    EXPECT_NEAR (at (1, -1.0f), 1.0, 1e-5);
    EXPECT_NEAR (at (1, 1.0f), 11.074, 1e-4);
    // The second law changes formula at y = 0.95, which is x = 0.9. Both sides must give 9.749
    // there, or the sweep would jump as it passes.
    EXPECT_NEAR (at (1, 0.8999f), 9.749, 0.01);
    EXPECT_NEAR (at (1, 0.9001f), 9.749, 0.01);
    for (int law : {0, 1, 2})
        for (float x : {-0.9f, -0.2f, 0.4f, 0.99f})
            EXPECT_NEAR (at (law, x), referenceSweep (law, x), 1e-4 * referenceSweep (law, x));
}

TEST (PhaserCore, ChainNotchesMatchTheChainInDoublePrecision)
{
    // Law, stages, the two time constants and the resonance. The first row has unequal time
    // constants, which would expose a chain that swaps them or uses one for both.
    const ChainSetup setups[] = {{0, 4, 0.000530532, 0.000159160, 0.02},
                                 {0, 6, 9.36233e-05, 9.36233e-05, 0.02},
                                 {1, 4, 6.63165e-05, 6.63165e-05, 0.55},
                                 {2, 6, 0.000159160, 0.000159160, 0.1}};
    for (double rate : {44100.0, 96000.0})
        for (const ChainSetup& s : setups)
            for (double x : {-0.8, 0.0, 0.7})
            {
                // A fresh chain per combination keeps the state of one impulse response out of the
                // next.
                AllpassChain chain;
                chain.setSampleRate (float (rate));
                chain.sweepLaw = s.law;
                chain.stageCount = s.stages;
                chain.timeConstant1 = float (s.tau1);
                chain.timeConstant2 = float (s.tau2);
                chain.resonance = float (s.resonance);
                std::vector<double> h;
                SampleBlock in, out;
                for (int b = 0; b < 512; ++b)
                {
                    // One unit sample followed by silence. The sweep value is the same in each
                    // block, so the chain stays time-invariant and its impulse response describes
                    // it completely.
                    in.fill (0);
                    if (b == 0) in[0] = 1.0f;
                    chain.process (out, in, float (x));
                    h.insert (h.end(), out.data(), out.data() + kBlockSize);
                }
                // The notches of an even wet/dry mix lie where the chain's output opposes the input.
                const auto reference = [&] (double f) { return std::abs (1.0 + referenceChain (s, x, rate, f)); };
                const auto measured = [&] (double f) { return std::abs (1.0 + transformAt (h, rate, f)); };
                std::vector<double> notches;
                // Three neighbouring samples of the reference are needed to spot a dip, so the
                // first two are taken before the loop.
                double previous = reference (20.0), current = reference (20.5);
                for (double f = 21.0; f < 0.45 * rate; f *= 1.0025)
                {
                    const double next = reference (f);
                    if (current < previous && current < next)
                    {
                        // Here f is the newest of the three points and the oldest is f / 1.0025^2,
                        // about f / 1.005. Dividing by 1.006 therefore brackets the dip once the
                        // grid runs in steps of 1.0025.
                        const double notch = minimumBetween (reference, f / 1.006, f);
                        // Shallow ripples are dropped; only a dip below half the input's level
                        // counts as a notch.
                        if (reference (notch) < 0.5) notches.push_back (notch);
                    }
                    previous = current;
                    current = next;
                }
                // Without this an empty list would skip the comparisons below and let the case
                // pass untested.
                ASSERT_FALSE (notches.empty()) << "law " << s.law << " stages " << s.stages << " x " << x << " rate " << rate;
                for (double notch : notches)
                {
                    // The measured minimum is sought within 5 % of the reference, then held to 0.2
                    // % in frequency and 0.01 in depth.
                    const double found = minimumBetween (measured, notch * 0.95, notch * 1.05);
                    EXPECT_NEAR (found, notch, notch * 0.002) << "law " << s.law << " stages " << s.stages << " x " << x;
                    EXPECT_NEAR (measured (found), reference (notch), 0.01);
                }
            }
}

TEST (PhaserCore, ChainsSweepAsTheLfoGives)
{
    const double rate = 48000.0, depth = 0.7, tau = 0.000530532, c = 0.02;
    PhaserCore core;
    core.setMode (true, 0);
    core.setChains (4, float (tau), 0.000159160f, 0.08f, float (c));
    core.depth.jump (float (depth));
    core.baseRate = 1.5f;
    core.setSampleRate (float (rate), 1, 2);
    for (auto& lfo : core.lfos)
        lfo.setRate (1.5f);
    core.reset();
    const int64_t increment = measure::lfoIncrement (1.5, rate);
    SampleBlock in[2], out[2];
    for (int b = 0; b < 1000; ++b)
    {
        // Silence is enough, because the check reads the section's coefficients and not the audio.
        in[0].fill (0);
        core.process (out, in, 0);
        for (int ch = 0; ch < 2; ++ch)
        {
            // After block b the section holds the coefficients of LFO step b + 1, so the sweep
            // advances before the block is processed. The second channel's reference starts from
            // 0.35 instead of 0.
            const double x = depth * measure::lfoSine (ch == 0 ? 0.0 : 0.35, increment, b + 1);
            const Quadratic q = referenceInputSection (referenceSweep (0, x) * tau, c, rate);
            const BiquadSection& s = core.chains[ch].inputSection;
            ASSERT_NEAR (s.b0, q.b[0] / q.a[0], 2e-4) << "block " << b << " channel " << ch;
            ASSERT_NEAR (s.b1, q.b[1] / q.a[0], 2e-4) << "block " << b << " channel " << ch;
            // The section stores a1 with the opposite sign to the transfer function's denominator,
            // hence the minus.
            ASSERT_NEAR (-s.a1, q.a[1] / q.a[0], 2e-4) << "block " << b << " channel " << ch;
        }
    }
}
