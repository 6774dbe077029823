// Tone stacks and circuit sections against the analog networks solved independently: nodal
// analysis in complex double precision at the frequency that the bilinear transform maps to
// each digital frequency (Omega = 2 fs tan(pi f / fs)).

#include "effects/circuits/CircuitFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>

namespace
{
using C = std::complex<double>;

struct ToneStackValues
{
    const char* name;
    double a, b, c, d, e, f, g, h, l, m;
};

/** V(out) / V(source) of the tone stack at s, by solving its six node equations. */
C toneStackResponse (const ToneStackValues& v, C s)
{
    enum
    {
        I,
        T,
        O,
        X,
        Y,
        Z,
        N
    };
    C y[N][N + 1] = {};
    auto branch = [&] (int p, int q, C admittance) {
        if (p >= 0) y[p][p] += admittance;
        if (q >= 0) y[q][q] += admittance;
        if (p >= 0 && q >= 0)
        {
            y[p][q] -= admittance;
            y[q][p] -= admittance;
        }
    };
    auto r = [] (double ohms) { return C (1.0 / std::max (ohms, 1e-3)); };
    branch (I, -1, r (v.a));
    branch (I, T, s * v.c);
    branch (T, O, r (v.b));
    branch (O, X, r (v.e));
    branch (X, Y, r (v.g));
    branch (Y, -1, r (v.l));
    branch (I, Z, r (v.d));
    branch (Z, X, s * v.f);
    branch (Z, Y, s * v.h);
    branch (O, -1, r (v.m));
    y[I][N] = r (v.a);
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < N; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < N; ++row)
            if (std::abs (y[row][col]) > std::abs (y[pivot][col])) pivot = row;
        for (int k = 0; k <= N; ++k)
            std::swap (y[col][k], y[pivot][k]);
        for (int row = 0; row < N; ++row)
        {
            if (row == col) continue;
            const C factor = y[row][col] / y[col][col];
            for (int k = col; k <= N; ++k)
                y[row][k] -= factor * y[col][k];
        }
    }
    return y[O][N] / y[O][O];
}

double analogFrequency (double f, double fs)
{
    return 2.0 * fs * std::tan (std::numbers::pi * f / fs);
}

/** |H(e^jw)| of a section from its coefficients, in double precision. */
double magnitude (const BiquadSection& q, double f)
{
    const C z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / q.fs);
    return std::abs ((double (q.b0) + z1 * (double (q.b1) + z1 * double (q.b2))) /
                     (1.0 - z1 * (double (q.a1) + z1 * double (q.a2))));
}

double magnitude (const BilinSection& b, double f)
{
    const C z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / b.fs);
    return std::abs ((double (b.b0) + z1 * double (b.b1)) / (1.0 - z1 * double (b.a1)));
}

double dB (double x)
{
    return 20.0 * std::log10 (x);
}

const ToneStackValues kStacks[] = {
    {"bassman mid", 1000, 125000, 2.5e-10, 56000, 125000, 2e-8, 10000 + 8.3 * 14202.9 + 12500, 2e-8, 12625, 1e6},
    {"bassman treble full", 1000, 0, 2.5e-10, 56000, 250000, 2e-8, 10000 + 25000, 2e-8, 250, 1e6},
    {"twin", 52000, 200000, 2.5e-10, 100000, 50000, 1e-7, 30000, 4.7e-8, 5000, 1e6},
    {"top boost", 1000, 900000, 5e-11, 100000, 100000, 2.2e-8, 60000, 2.2e-8, 8571, 470000},
    {"hiwatt", 40000, 110000, 4.7e-10, 100000, 110000, 4.7e-8, 90000, 4.7e-8, 23500, 240000},
};
} // namespace

TEST (ToneStack, DigitalSectionsFollowTheNodalSolution)
{
    for (float fs : {44100.0f, 48000.0f, 96000.0f})
        for (const ToneStackValues& v : kStacks)
        {
            BiquadSection second;
            BilinSection first;
            second.fs = first.fs = fs;
            computeToneStack (float (v.a), float (v.b), float (v.c), float (v.d), float (v.e), float (v.f),
                              float (v.g), float (v.h), float (v.l), float (v.m), second, first);
            for (double f = 20.0; f < 0.4 * fs; f *= 1.25)
            {
                const double digital = magnitude (second, f) * magnitude (first, f);
                const double analog = std::abs (toneStackResponse (v, C (0.0, analogFrequency (f, fs))));
                // Single-precision coefficients blur poles near z = 1 (low corners at high rates);
                // the first-order section keeps the analog magnitude at fs/2 rather than the
                // plain bilinear response, which moves the top octave slightly.
                const double tolerance = f < 50.0 ? 0.2 : f < 0.1 * fs ? 0.05 : 0.5;
                EXPECT_NEAR (dB (digital), dB (analog), tolerance) << v.name << " at " << f << " Hz, fs " << fs;
            }
        }
}

TEST (ToneStack, LowFrequenciesRiseWithTheNetworksCapacitances)
{
    // a = 0 and a huge load: H ~ s (c (e + g + l) + f (g + l) + h l) well below the corners.
    const ToneStackValues v {"low", 0, 100000, 2.5e-10, 56000, 100000, 2e-8, 30000, 2e-8, 10000, 1e12};
    const double w = 2.0 * std::numbers::pi * 0.05;
    const double expected = w * (v.c * (v.e + v.g + v.l) + v.f * (v.g + v.l) + v.h * v.l);
    EXPECT_NEAR (std::abs (toneStackResponse (v, C (0.0, w))), expected, expected * 1e-3);
    BiquadSection second;
    BilinSection first;
    second.fs = first.fs = 48000.0f;
    computeToneStack (0, 100000, 2.5e-10f, 56000, 100000, 2e-8f, 30000, 2e-8f, 10000, 1e12f, second, first);
    const double digital = magnitude (second, 0.05) * magnitude (first, 0.05f);
    EXPECT_NEAR (digital / expected, 1.0, 0.02);
}

TEST (CircuitFilters, FourthOrderFactoringPairsRealPolesWithRealPoles)
{
    // Zeros: a resonant pair at 2 kHz, 0 and -w3; poles: -w1, a resonant pair at 700 Hz, -w5.
    // The cubic's roots come out as a real root and then a conjugate pair, so the real pole
    // must find the other real pole, not the pair's second half.
    const double tau = 2.0 * std::numbers::pi;
    const double w1 = tau * 100, w2 = tau * 2000, w3 = tau * 50, w4 = tau * 700, w5 = tau * 6000;
    Polynomial numA, numB, denA, denB;
    numA.count = 3;
    numA.coefficients[0] = float (w2 * w2);
    numA.coefficients[1] = float (0.6 * w2);
    numA.coefficients[2] = 1;
    numB.count = 3;
    numB.coefficients[1] = float (w3);
    numB.coefficients[2] = 1;
    denA.count = 4; // (s + w1)(s^2 + 0.4 w4 s + w4^2)
    denA.coefficients[0] = float (w1 * w4 * w4);
    denA.coefficients[1] = float (w4 * w4 + 0.4 * w4 * w1);
    denA.coefficients[2] = float (0.4 * w4 + w1);
    denA.coefficients[3] = 1;
    denB.count = 2;
    denB.coefficients[0] = float (w5);
    denB.coefficients[1] = 1;
    BiquadSection a, b;
    a.fs = b.fs = 48000.0f;
    ASSERT_TRUE (factorTransferFunctionPair (a, b, numA, numB, denA, denB));
    for (double f = 20.0; f < 20000.0; f *= 1.25)
    {
        const C s (0.0, analogFrequency (f, 48000.0));
        const C h = (s * s + 0.6 * w2 * s + w2 * w2) * (s + w3) * s /
                    ((s + w1) * (s * s + 0.4 * w4 * s + w4 * w4) * (s + w5));
        EXPECT_NEAR (dB (magnitude (a, f) * magnitude (b, f)), dB (std::abs (h)), 0.02) << f;
    }

    Polynomial one;
    one.coefficients[0] = 1;
    EXPECT_FALSE (factorTransferFunctionPair (a, b, numA, numB, denA, one)) << "denominator degree 4 only";
    BilinSection first;
    EXPECT_FALSE (factorTransferFunctionSimple (a, first, numA, denB)) << "denominator degree 3 only";
}

TEST (CircuitFilters, TriodeSectionsHaveTheirCircuitGains)
{
    TriodeCircuit t;
    t.set (3300.0f, 220000.0f, 5e-6f, 303.0f);
    BilinSection shelf;
    shelf.fs = 48000.0f;
    cathodeBypassShelf (t, shelf);
    const double ratio = (62500.0 + 220000.0) / (101.0 * 3300.0 + 220000.0 + 62500.0);
    EXPECT_NEAR (magnitude (shelf, 0.01f), ratio, 1e-3);
    EXPECT_NEAR (magnitude (shelf, 5000.0f), 1.0, 2e-3);

    LoadedTriodeCircuit loaded;
    loaded.set (1600.0f, 100000.0f, 2.9e-8f, 410.0f, 100000.0f);
    cathodeBypassShelf (t, shelf);
    loadedCathodeBypassShelf (loaded, shelf);
    EXPECT_NEAR (magnitude (shelf, 1.0f), 1.0, 1e-3);
    // Fully bypassed: the gain without the cathode resistor's feedback.
    const double bypassed = 96.0 * 100000.0 * 100000.0 / (100000.0 * 100000.0 + 200000.0 * 34000.0);
    EXPECT_NEAR (magnitude (shelf, 20000.0f) * loaded.gain / bypassed, 1.0, 0.05);

    TriodeCircuit noCap;
    noCap.set (1500.0f, 100000.0f, -1.0f, 310.0f);
    shelf.b0 = 3.0f;
    cathodeBypassShelf (noCap, shelf);
    EXPECT_EQ (shelf.b0, 1.0f);
    EXPECT_EQ (shelf.a1, 0.0f);

    // Miller low-pass: corner at 1 / (2 pi R (4.7 pF + 2.4 pF x gain)).
    BilinSection miller;
    miller.fs = 96000.0f;
    millerLowPass (noCap, miller, 500000.0f);
    const double corner = 1.0 / (2.0 * std::numbers::pi * 500000.0 * (4.7e-12 + 2.4e-12 * noCap.gain));
    EXPECT_NEAR (dB (magnitude (miller, corner)), -3.01, 0.3);
    EXPECT_NEAR (magnitude (miller, 10.0f), 1.0, 1e-3);
}
