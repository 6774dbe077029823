// The corrected analog-to-digital biquad design against the analog prototypes evaluated in
// double precision, and against the plain bilinear transform it improves on.

#include "effects/circuits/AnalogDesign.h"
#include "effects/circuits/CircuitFilters.h"
#include "effects/circuits/CorrectionTables.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
using C = std::complex<double>;
constexpr double kTau = 2.0 * std::numbers::pi;

struct Analog
{
    const char* name;
    double b2, b1, b0, a2, a1, a0;

    C at (double f) const
    {
        const C s (0.0, kTau * f);
        return (b2 * s * s + b1 * s + b0) / (a2 * s * s + a1 * s + a0);
    }
};

/** An analog section with natural frequency f0 (Hz), quality q and the numerator given in
    units of w0 (n2 s^2 + n1 w0 s + n0 w0^2). */
Analog section (const char* name, double f0, double q, double n2, double n1, double n0, double scale = 1.0)
{
    const double w = kTau * f0;
    return {name, scale * n2, scale * n1 * w, scale * n0 * w * w, scale, scale * w / q, scale * w * w};
}

C digitalAt (const BiquadSection& q, double f)
{
    const C z1 = std::polar (1.0, -kTau * f / q.fs);
    return (double (q.b0) + z1 * (double (q.b1) + z1 * double (q.b2))) / (1.0 - z1 * (double (q.a1) + z1 * double (q.a2)));
}

/** Mean squared natural-log magnitude error from 20 Hz to 0.45 fs. */
double logError (const BiquadSection& q, const Analog& a)
{
    double sum = 0.0;
    int n = 0;
    for (double f = 20.0; f < 0.45 * q.fs; f *= 1.1, ++n)
    {
        const double e = std::log (std::max (std::abs (digitalAt (q, f)), 1e-6)) - std::log (std::max (std::abs (a.at (f)), 1e-6));
        sum += e * e;
    }
    return sum / n;
}

bool design (BiquadSection& q, const Analog& a)
{
    return designBiquadFromAnalog (q, q.fs, float (a.b2), float (a.b1), float (a.b0), float (a.a2), float (a.a1), float (a.a0));
}

const Analog kSections[] = {
    section ("low-pass", 1000, 0.7071, 0, 0, 1),
    section ("high-pass", 3000, 2.0, 1, 0, 0),
    section ("band-pass", 5000, 1.5, 0, 1, 0, 3.0),
    section ("notch", 8000, 1.0, 1, 0, 1),
    section ("peak +9 dB", 10000, 1.2, 1, 2.8184 / 1.2, 1),
    section ("high shelf", 6000, 0.7071, 2.0, 1.4142 * 1.5, 1),
    section ("all-pass", 12000, 0.9, 1, -1 / 0.9, 1),
    section ("s + const", 4000, 0.8, 0, 2.0, 1),
    // Away from the ridge where the numerator's zero cancels a pole (damping = p1 + 1/p1),
    // along which the fitted factors jump and interpolation between grid points suffers.
    section ("s^2 + s", 2000, 0.6, 1, 1.5, 0, 2.0),
    section ("low-pass 20 Hz", 20, 0.7071, 0, 0, 1),
    section ("low-pass near fs/2", 20000, 3.0, 0, 0, 1),
};
} // namespace

TEST (AnalogDesign, DcAndHalfRateAreExact)
{
    // In double precision (the design's own filter); the float section rounds its coefficients.
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (const Analog& a : kSections)
        {
            BiquadraticFilter filter;
            const double num[3] = {a.b0, a.b1, a.b2}, den[3] = {a.a0, a.a1, a.a2};
            std::copy (num, num + 3, filter.analogNumerator);
            std::copy (den, den + 3, filter.analogDenominator);
            filter.convert (fs, true, true);
            const double* b = filter.digitalNumerator;
            const double* d = filter.digitalDenominator;
            const double dc = std::abs (a.b0 / a.a0);
            EXPECT_NEAR (std::fabs ((b[0] + b[1] + b[2]) / (d[0] + d[1] + d[2])), dc, 1e-9 * std::max (dc, 1.0)) << a.name << " at " << fs;
            const double nyquist = std::abs (a.at (0.5 * fs));
            EXPECT_NEAR (std::fabs ((b[0] - b[1] + b[2]) / (d[0] - d[1] + d[2])), nyquist, 1e-9 * std::max (nyquist, 1.0))
                << a.name << " at " << fs;
        }
}

TEST (AnalogDesign, FollowsTheAnalogResponseBetterThanThePlainBilinearTransform)
{
    for (float fs : {44100.0f, 48000.0f, 96000.0f})
        for (const Analog& a : kSections)
        {
            BiquadSection corrected, plain;
            corrected.fs = plain.fs = fs;
            ASSERT_TRUE (design (corrected, a));
            plain.setAnalogCoefficients (a.b2, a.b1, a.b0, a.a2, a.a1, a.a0);
            const double ec = logError (corrected, a), ep = logError (plain, a);
            // Where the plain transform is already exact (low sections), the interpolated tables
            // may cost up to about 0.15 dB rms (3e-4 in squared nepers).
            EXPECT_LE (ec, ep * 1.05 + 3e-4) << a.name << " at " << fs;
            // High sections are where the transform's warping shows; the correction undoes most of it.
            if (a.a0 > std::pow (kTau * 3000.0, 2) && fs < 90000.0f && ep > 1e-8)
            {
                EXPECT_LT (ec, 0.5 * ep) << a.name << " at " << fs;
            }
        }
}

TEST (AnalogDesign, ZeroNumeratorsStateAndHostileSections)
{
    BiquadSection q;
    q.fs = 48000.0f;
    q.x1 = 0.25f;
    q.y2 = -0.5f;
    ASSERT_TRUE (designBiquadFromAnalog (q, 48000.0f, 0.0f, 0.0f, 0.0f, 1.0f, 100.0f, 1e6f));
    EXPECT_EQ (q.b0, 0.0f);
    EXPECT_EQ (q.b1, 0.0f);
    EXPECT_EQ (q.b2, 0.0f);
    EXPECT_EQ (q.x1, 0.25f) << "a redesign keeps the running state";
    EXPECT_EQ (q.y2, -0.5f);

    // Outside the correction's domain the plain transform is used; non-finite results are refused.
    ASSERT_TRUE (design (q, {"unstable", 0, 0, 1, 1, -100, 1e6}));
    EXPECT_TRUE (std::isfinite (q.a1) && std::isfinite (q.b0));
    const BiquadSection before = q;
    EXPECT_FALSE (designBiquadFromAnalog (q, 48000.0f, 1.0f, NAN, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE (designBiquadFromAnalog (q, 48000.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ (q.b0, before.b0);
    EXPECT_EQ (q.a1, before.a1);
}

// Models redesign their sections on parameter changes from the audio thread: a design works in
// fixed arrays and allocates nothing.
TEST (AnalogDesign, DesignsAllocateNothing)
{
    long allocations = 0;
    bool designed = true;
    for (float fs : {44100.0f, 48000.0f, 96000.0f})
        for (const Analog& a : kSections)
        {
            BiquadSection q;
            q.fs = fs;
            BiquadSection second;
            BilinSection first;
            second.fs = first.fs = fs;
            AllocationCounter counter;
            designed = design (q, a) && designed;
            computeToneStack (1000, 125000, 2.5e-10f, 56000, 125000, 2e-8f, 130000, 2e-8f, 12625, 1e6f, second, first);
            allocations += counter.allocations();
        }
    EXPECT_TRUE (designed);
    EXPECT_EQ (allocations, 0);
}

TEST (AnalogDesign, BilinearTransformAndFirstOrderCorrection)
{
    // Order 3 against the substitution s = K (1 - z^-1) / (1 + z^-1) evaluated directly.
    const double aDen[4] = {2e12, 3e8, 5e3, 1}, aNum[4] = {1e12, 0, 2e3, 0.5};
    double dDen[4], dNum[4];
    bilinearTransform (48000.0, aDen, aNum, dDen, dNum, 3, true);
    EXPECT_DOUBLE_EQ (dDen[0], 1.0);
    for (double f : {100.0, 3000.0, 17000.0})
    {
        const C z1 = std::polar (1.0, -kTau * f / 48000.0);
        const C s = 96000.0 * (1.0 - z1) / (1.0 + z1);
        const C analog = (aNum[0] + s * (aNum[1] + s * (aNum[2] + s * aNum[3]))) / (aDen[0] + s * (aDen[1] + s * (aDen[2] + s * aDen[3])));
        const C digital = (dNum[0] + z1 * (dNum[1] + z1 * (dNum[2] + z1 * dNum[3]))) / (dDen[0] + z1 * (dDen[1] + z1 * (dDen[2] + z1 * dDen[3])));
        EXPECT_NEAR (std::abs (digital - analog) / std::abs (analog), 0.0, 1e-9) << f;
    }

    struct FirstOrder : BaseFilter
    {
        FirstOrder() : BaseFilter (1, -1) {}
        double processSample (double) override { return 0.0; }
    };
    const double fs = 48000.0, wc = kTau * 12000.0;
    const struct
    {
        const char* name;
        double b1, b0, a1, a0;
        bool exactAtTop; // the zero-at-origin form trades its top magnitude for its corner
    } cases[] = {{"low-pass", 0, wc, 1, wc, true}, {"high-pass", 1, 0, 1, wc, false}, {"shelf up", 4, wc, 1, wc, true},
                 {"shelf down", 0.25, wc, 1, wc, true}, {"inverted low-pass", 0, -wc, 1, wc, true}};
    for (const auto& c : cases)
    {
        FirstOrder f;
        f.analogNumerator[0] = c.b0;
        f.analogNumerator[1] = c.b1;
        f.analogDenominator[0] = c.a0;
        f.analogDenominator[1] = c.a1;
        f.convert (fs, true, true);
        const double dc = (f.digitalNumerator[0] + f.digitalNumerator[1]) / (1.0 + f.digitalDenominator[1]);
        const double top = (f.digitalNumerator[0] - f.digitalNumerator[1]) / (1.0 - f.digitalDenominator[1]);
        const C sTop (0.0, std::numbers::pi * fs);
        EXPECT_NEAR (dc, c.b0 / c.a0, 1e-6) << c.name;
        const double analogTop = std::abs ((c.b1 * sTop + c.b0) / (c.a1 * sTop + c.a0));
        EXPECT_NEAR (std::fabs (top), analogTop, c.exactAtTop ? 1e-6 : 0.05) << c.name;
    }
}

TEST (CorrectionTables, ShapeAndPlausibleValues)
{
    const int sizes[kCorrectionSetCount] = {51 * 25, 51 * 31, 26 * 11, 26 * 25 * 11, 26 * 25 * 13 * 13, 26 * 25 * 11, 26 * 25 * 11};
    for (int s = 0; s < kCorrectionSetCount; ++s)
    {
        const CorrectionSetData& d = correctionSetData[s];
        int total = 1;
        for (int k = 0; k < d.dimensions; ++k)
        {
            total *= d.sizes[k];
            for (int i = 1; i < d.sizes[k]; ++i)
                EXPECT_LT (d.axes[k][i - 1], d.axes[k][i]);
        }
        EXPECT_EQ (total, sizes[s]);
        for (int t = 0; t < d.tableCount; ++t)
            for (int i = 0; i < total; ++i)
                ASSERT_TRUE (std::isfinite (d.tables[t][i])) << s << " " << t << " " << i;
        // The frequency factor stays positive and near 1 for low, lightly damped sections.
        for (int i = 0; i < total; ++i)
            ASSERT_GT (d.tables[0][i], 0.0);
        EXPECT_NEAR (d.tables[0][0], 1.0, 0.02) << s;
    }
}
