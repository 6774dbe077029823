#include "effects/models/Oversampler.h"
#include "effects/models/Resampler.h"
#include "engine/voice/tests/SpectrumHelpers.h"
#include "foundation/testing/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

using Kernel = void (*) (float*, float*, const float*, int);

/** One half-band kernel with its all-pass branches and the stopband it reaches:
    rejection in dB from edge (a fraction of the higher rate) to half the higher rate. */
struct HalfBand
{
    std::string name;
    Kernel kernel;
    bool decimates;
    std::vector<double> branchA, branchB;
    double edge;
    double rejectionDb;
};

const std::vector<HalfBand>& halfBands()
{
    static const std::vector<HalfBand> sets = {
        {"decimate 3", decimate2xAllpass3, true, {0.09886188, 0.7437546}, {0.36036366}, 0.33, 64.0},
        {"decimate 4", decimate2xAllpass4, true, {0.07076595, 0.51316756}, {0.2578531, 0.81731737}, 0.315, 75.0},
        {"decimate 5", decimate2xAllpass5, true, {0.07472298, 0.48801798, 0.89916646}, {0.26194635, 0.702383}, 0.285, 70.0},
        {"upsample 4", upsample2xAllpass4, false, {0.07076595, 0.51316756}, {0.2578531, 0.81731737}, 0.315, 75.0},
        {"upsample 5", upsample2xAllpass, false, {0.07472298, 0.48801798, 0.89916646}, {0.26194635, 0.702383}, 0.285, 70.0},
        {"upsample 7", upsample2xAllpass7, false, {0.045728147, 0.3325011, 0.66320205, 0.93385583},
         {0.16808754, 0.5044857, 0.80378085}, 0.28, 92.0},
    };
    return sets;
}

/** |0.5 (A(z^2) + z^-1 B(z^2))| at a fraction of the higher rate, from the coefficients alone. */
double analyticMagnitude (const HalfBand& set, double fraction)
{
    using Complex = std::complex<double>;
    const Complex z = std::polar (1.0, 2.0 * kPi * fraction);
    const Complex z2 = z * z;
    auto branch = [&] (const std::vector<double>& cells) {
        Complex h = 1.0;
        for (double a : cells)
            h *= (a + 1.0 / z2) / (1.0 + a / z2);
        return h;
    };
    return std::abs (0.5 * (branch (set.branchA) + branch (set.branchB) / z));
}

/** A linear sweep between two fractions of the rate. */
std::vector<float> sweep (int n, double from, double to)
{
    std::vector<float> out (static_cast<size_t> (n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        out[size_t (i)] = float (std::sin (phase));
        phase += 2.0 * kPi * (from + (to - from) * i / n);
    }
    return out;
}

double peakDb (const std::vector<double>& power, size_t from, size_t to)
{
    double peak = 1e-300;
    for (size_t i = from; i < to && i < power.size(); ++i)
        peak = std::max (peak, power[i]);
    return 10.0 * std::log10 (peak);
}

std::vector<float> runHalfBand (const HalfBand& set, const std::vector<float>& input)
{
    float state[8] = {};
    const int n = int (input.size());
    std::vector<float> out (size_t (set.decimates ? n / 2 : n * 2));
    for (int pos = 0; pos < n; pos += 64)
    {
        if (set.decimates)
            set.kernel (state, out.data() + pos / 2, input.data() + pos, 32);
        else
            set.kernel (state, out.data() + 2 * pos, input.data() + pos, 64);
    }
    return out;
}
} // namespace

TEST (HalfBandFilters, SweptSinesShowTheStopbandRejection)
{
    constexpr int n = 1 << 17;
    for (const HalfBand& set : halfBands())
    {
        // The coefficients themselves reach the stated rejection over the whole stopband.
        double worst = 0.0;
        for (double f = set.edge; f <= 0.5; f += 1e-5)
            worst = std::max (worst, analyticMagnitude (set, f));
        ASSERT_LT (20.0 * std::log10 (worst), -set.rejectionDb) << set.name;

        double rejection;
        if (set.decimates)
        {
            // A sweep over the stopband folds down as aliases; a sweep of the same width in
            // the passband is the reference level.
            const double width = 0.5 - set.edge;
            const std::vector<double> stop = windowedPowerSpectrum (runHalfBand (set, sweep (n, set.edge, 0.5)));
            const std::vector<double> pass = windowedPowerSpectrum (runHalfBand (set, sweep (n, 0.01, 0.01 + width)));
            rejection = peakDb (pass, 0, pass.size()) - peakDb (stop, 0, stop.size());
        }
        else
        {
            // A sweep over the passband; its images fall in the stopband of the output.
            const std::vector<float> out = runHalfBand (set, sweep (n, 0.01, 1.0 - 2.0 * set.edge));
            const std::vector<double> power = windowedPowerSpectrum (out);
            const size_t bins = power.size() - 1; // bin b is b / (2 bins) of the higher rate
            rejection = peakDb (power, 0, size_t (0.25 * 2 * bins))
                        - peakDb (power, size_t (set.edge * 2 * bins) + 8, power.size());
        }
        EXPECT_GT (rejection, set.rejectionDb - 3.0) << set.name;
    }
}

TEST (Oversampler, RoundTripKeepsDcAndTheDryPathLinesUp)
{
    // DC through the 2x and 4x chains settles at 1.
    for (int mode : {2, 4})
    {
        Oversampler os;
        os.mode = mode;
        float in[32], up[64], up4[128], out[32];
        std::fill (in, in + 32, 1.0f);
        for (int b = 0; b < 40; ++b)
        {
            upsample2xAllpass (os.upState1, mode == 4 ? os.upBuffer : up, in, 32);
            if (mode == 4)
            {
                upsample2xAllpass4 (os.upState2, up4, os.upBuffer, 64);
                os.decimate4x (out, up4);
            }
            else
                os.decimate2x (out, up);
        }
        for (float v : out)
            EXPECT_NEAR (v, 1.0f, 1e-5f) << "mode " << mode;
    }

    // The dry path is delayed by 4 samples in mode 4 and 3 otherwise, across blocks, by both
    // the alignment ring and the shift (which clears the filters and the ring: its own record).
    for (int mode : {2, 4})
    {
        Oversampler os, idle;
        os.mode = idle.mode = mode;
        os.reset();
        idle.reset();
        idle.upState1[0] = 0.5f;
        const int delay = mode == 4 ? 4 : 3;
        for (int b = 0; b < 3; ++b)
        {
            float block[32], shifted[32], in[32];
            for (int k = 0; k < 32; ++k)
                in[k] = block[k] = float (b * 32 + k + 1);
            os.alignBlockDelay (block);
            idle.shiftBlock (shifted, in);
            for (int k = 0; k < 32; ++k)
            {
                const int t = b * 32 + k - delay;
                const float expected = t < 0 ? 0.0f : float (t + 1);
                ASSERT_EQ (block[k], expected) << "mode " << mode << " sample " << b * 32 + k;
                ASSERT_EQ (shifted[k], expected) << "mode " << mode << " sample " << b * 32 + k;
            }
        }
        // The shift keeps the filters silent for when the oversampled path starts.
        for (float s : idle.upState1)
            EXPECT_EQ (s, 0.0f);
    }
}

TEST (PolynomialUpsamplers, ReproduceLowOrderPolynomials)
{
    // The 4-point midpoint rule is exact for cubics; Catmull-Rom and linear interpolation
    // are exact for straight lines.
    auto cubic = [] (double t) { return 0.001 * t * t * t - 0.02 * t * t + 0.3 * t - 1.0; };
    auto line = [] (double t) { return 0.25 * t - 3.0; };
    float in[32], out[128];

    float state2[3] = {float (cubic (-3)), float (cubic (-2)), float (cubic (-1))};
    for (int i = 0; i < 32; ++i)
        in[i] = float (cubic (i));
    upsample2xCubic (state2, out, in, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR (out[2 * i], cubic (i - 1.5), 1e-5) << i;
        EXPECT_EQ (out[2 * i + 1], float (cubic (i - 1))) << i;
    }

    float state4[3] = {float (line (-3)), float (line (-2)), float (line (-1))};
    float stateLinear[1] = {float (line (-1))};
    for (int i = 0; i < 32; ++i)
        in[i] = float (line (i));
    upsample4xCubic (state4, out, in);
    for (int j = 0; j < 128; ++j)
        EXPECT_NEAR (out[j], line (j / 4.0 - 2.0), 1e-5) << j;
    upsample4xLinear (stateLinear, out, in);
    for (int j = 0; j < 128; ++j)
        EXPECT_NEAR (out[j], line (j / 4.0 - 1.0), 1e-5) << j;
}

namespace
{
/** Resamples a long sine through Resampler::process in blocks of count outputs. */
std::vector<float> resampleStream (Resampler& r, const std::vector<float>& input, int count, bool counted)
{
    std::vector<float> out;
    std::vector<float> buffer (size_t (4 + count * 4 + 8));
    std::vector<float> block (static_cast<size_t> (count));
    size_t pos = 0;
    while (true)
    {
        const int needed = r.inputNeeded (count);
        if (pos + size_t (needed) + 4 > input.size()) break;
        if (counted)
            r.processCounted (block.data(), input.data() + pos, count);
        else
        {
            r.consumed = needed;
            std::copy_n (input.begin() + long (pos), needed, buffer.begin() + 4);
            r.process (block.data(), buffer.data(), count);
        }
        pos += size_t (r.consumed);
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}
} // namespace

TEST (Resampler, KeepsASinesFrequencyAtEveryKernel)
{
    // Input of 0.02 cycles per sample; output at 0.02 x ratio cycles per sample, measured by
    // zero crossings over about 2000 cycles: within 0.05 %.
    constexpr double inputFrequency = 0.02;
    std::vector<float> input (200000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float (std::sin (2.0 * kPi * inputFrequency * double (i) + 0.3));
    for (float ratio : {0.5f, 0.99f, 1.0f, 1.2f, 1.37f, 1.6f, 2.0f, 2.7f})
        for (bool counted : {false, true})
        {
            Resampler r;
            r.ratio = ratio;
            const std::vector<float> out = resampleStream (r, input, 32, counted);
            const double measured = risingZeroCrossingFrequency (out, 16, 1.0);
            EXPECT_NEAR (measured / (inputFrequency * ratio), 1.0, 5e-4) << "ratio " << ratio << (counted ? " counted" : "");
            // Smooth output: no sample steps further than a sine of that frequency can.
            float largestStep = 0.0f;
            for (size_t i = 17; i < out.size(); ++i)
                largestStep = std::max (largestStep, std::fabs (out[i] - out[i - 1]));
            EXPECT_LT (largestStep, 2.0 * kPi * inputFrequency * ratio * 1.05) << "ratio " << ratio;
        }
}

TEST (Resampler, NeverReadsPastTheConsumedInput)
{
    // Everything around the fetched input is NaN. Cases: the caller's own count at low and
    // ordinary ratios; a count fetched before the owner raised the ratio; a negative ratio,
    // whose count int(count x ratio + phase) is negative.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fetchRatio;
        float ratio;
    };
    const Case cases[] = {{1e-7f, 1e-7f}, {0.01f, 0.01f}, {0.3f, 0.3f},   {0.99f, 0.99f}, {1.3f, 1.3f},
                          {2.3f, 2.3f},   {0.5f, 0.9f},   {1.1f, 1.9f},   {1.0f, 3.0f},   {-0.5f, -0.5f}};
    constexpr int guard = 256;
    for (const Case& c : cases)
    {
        Resampler r;
        std::vector<float> memory (2 * guard + 1024), out (64);
        float* buffer = memory.data() + guard;
        for (int call = 0; call < 500; ++call)
        {
            const int count = 1 + call % 64;
            r.consumed = int (float (count) * c.fetchRatio + r.phase);
            r.ratio = c.ratio;
            std::fill (memory.begin(), memory.end(), nan);
            for (int k = 0; k < std::max (r.consumed, 0); ++k)
                buffer[4 + k] = 0.5f;
            r.process (out.data(), buffer, count);
            for (int k = 0; k < count; ++k)
                ASSERT_FALSE (std::isnan (out[size_t (k)])) << "ratio " << c.ratio << " call " << call;
            for (float h : r.history)
                ASSERT_FALSE (std::isnan (h)) << "ratio " << c.ratio << " call " << call;
            r.ratio = c.fetchRatio;
        }
    }
}

TEST (Resampler, KernelChoiceAtTheThresholds)
{
    // At 1.25 process uses the linear kernel and processCounted the cubic one: on a
    // parabola they differ at the first output (phase 0.5).
    float buffer[16], input[16], a[1], b[1];
    for (int i = 0; i < 16; ++i)
        input[i] = float (i * i);
    Resampler linear, cubic;
    linear.ratio = cubic.ratio = 1.25f;
    linear.phase = cubic.phase = 0.5f;
    for (int k = 0; k < 4; ++k)
        linear.history[k] = input[k];
    linear.consumed = 1;
    buffer[4] = input[4];
    linear.process (a, buffer, 1);
    cubic.processCounted (b, input, 1);
    EXPECT_FLOAT_EQ (a[0], 2.5f); // halfway between 1 and 4
    EXPECT_FLOAT_EQ (b[0], 2.25f); // 1.5^2: Catmull-Rom is exact on a parabola
}
