// Polynomial roots against hand results and against roots the polynomial was built from.

#include "effects/circuits/Polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Coefficients are given from the constant term upwards, so {2, -3, 1} is x^2 - 3x + 2. The count
// is the degree plus one, and the list must fit the fixed array because nothing here checks its
// length.
Polynomial make (std::initializer_list<float> ascending)
{
    Polynomial p;
    p.count = int (ascending.size());
    std::copy (ascending.begin(), ascending.end(), p.coefficients);
    return p;
}

struct RootCase
{
    // The expected roots are compared position by position, so their order is part of the case.
    const char* name;
    Polynomial p;
    std::vector<double> re, im;
    double tolerance;
};
} // namespace

TEST (Polynomial, LowDegreeRootsComeOutInTheDocumentedOrder)
{
    // The order shown is: the larger root first for a real quadratic, the positive imaginary part
    // first in a conjugate pair, and the real root ahead of the pair in a cubic. The linear case
    // allows no error, since -4 / 2 is exact.
    const RootCase cases[] = {
        {"x^2-3x+2", make ({2, -3, 1}), {2, 1}, {0, 0}, 1e-12},
        {"x^2+2x+5", make ({5, 2, 1}), {-1, -1}, {2, -2}, 1e-12},
        {"(s+30)(s^2+1)", make ({30, 1, 30, 1}), {-30, 0, 0}, {0, 1, -1}, 1e-9},
        {"(s+1)(s+2)(s+3) by the closed form", make ({6, 11, 6, 1}), {-3, -1, -2}, {0, 0, 0}, 1e-8},
        {"s^3-8", make ({-8, 0, 0, 1}), {2, -1, -1}, {0, 1.7320508, -1.7320508}, 1e-6},
        {"2s+4", make ({4, 2}), {-2}, {0}, 0},
    };
    for (const RootCase& c : cases)
    {
        double re[8] = {}, im[8] = {};
        // A wrong count stops the test here, before the loop reads entries that were not written.
        ASSERT_EQ (findPolynomialRoots (c.p, re, im), int (c.re.size())) << c.name;
        for (size_t k = 0; k < c.re.size(); ++k)
        {
            EXPECT_NEAR (re[k], c.re[k], c.tolerance) << c.name << " root " << k;
            EXPECT_NEAR (im[k], c.im[k], c.tolerance) << c.name << " root " << k;
        }
    }
}

TEST (Polynomial, HigherDegreesMatchTheRootsTheyWereBuiltFrom)
{
    using C = std::complex<double>;
    // Complex roots are listed together with their conjugates, so that the product has real
    // coefficients.
    const std::vector<std::vector<C>> sets = {
        {C (-1, 2), C (-1, -2), C (-3), C (-0.5, 0.25), C (-0.5, -0.25)},
        {C (-1), C (-2), C (-4), C (-8)},
        {C (-0.2, 1), C (-0.2, -1), C (-1.5, 0.5), C (-1.5, -0.5), C (-2), C (-3), C (-0.7)},
    };
    for (const auto& roots : sets)
    {
        std::vector<C> poly {1.0};
        for (const C& r : roots)
        {
            std::vector<C> next (poly.size() + 1, 0.0);
            for (size_t k = 0; k < poly.size(); ++k)
            {
                // Multiplies by (x - r): the shifted copy adds x * poly, the other subtracts r *
                // poly. Roots -1 and -2 turn {1} into {1, 1} and then {2, 3, 1}.
                next[k + 1] += poly[k];
                next[k] -= r * poly[k];
            }
            poly = next;
        }
        Polynomial p;
        p.count = int (poly.size());
        // The imaginary parts cancel up to rounding and are dropped. Storing the rest as float
        // moves the roots slightly, which is why the match below allows 2e-3.
        for (size_t k = 0; k < poly.size(); ++k)
            p.coefficients[k] = float (poly[k].real());
        double re[8], im[8];
        ASSERT_EQ (findPolynomialRoots (p, re, im), int (roots.size()));
        for (const C& expected : roots)
        {
            // The order of roots is not fixed for these degrees, so each expected root looks for
            // its nearest neighbour.
            double best = 1e9;
            for (size_t k = 0; k < roots.size(); ++k)
                best = std::min (best, std::abs (C (re[k], im[k]) - expected));
            EXPECT_LT (best, 2e-3) << expected;
        }
        // Code that pairs roots into quadratic factors can rely on this: a root with a positive
        // imaginary part is followed directly by its conjugate.
        for (size_t k = 0; k + 1 < roots.size(); ++k)
            if (im[k] > 1e-6)
            {
                EXPECT_NEAR (im[k + 1], -im[k], 1e-9) << "conjugates stay together";
            }
    }
}

TEST (Polynomial, NearDoubleRootsAndLeadingZerosGiveFiniteRoots)
{
    // (s + 1)^2 (s + 2): the trigonometric branch sees an argument at the edge of acos.
    double re[3], im[3];
    solveCubicClosedForm (4.0, 5.0, 2.0, re, im);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (std::isfinite (re[k]));
        // The root may come out on either of the true values, as long as it is close to one of
        // them.
        EXPECT_NEAR (std::min ({std::fabs (re[k] + 1.0), std::fabs (re[k] + 2.0)}), 0.0, 1e-4);
    }
    // The three values of b straddle the triple root, where rounding can tip the choice between
    // real and complex roots either way. Only finite results are asked for.
    for (double b : {3.0000000001, 3.0, 2.9999999999})
    {
        // x^3 + 3x^2 + b x + 1 is (x + 1)^3 near b = 3.
        solveCubicClosedForm (3.0, b, 1.0, re, im);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE (std::isfinite (re[k]) && std::isfinite (im[k])) << b;
    }

    // An untrimmed quadratic with a zero leading coefficient is solved as the line it is.
    Polynomial p = make ({4, 2, 0});
    // The 99s are markers. One root is written and the second slot must keep its 99, so callers
    // may trust the returned count alone.
    double r[2] = {99, 99}, i[2] = {99, 99};
    ASSERT_EQ (findPolynomialRoots (p, r, i), 1);
    EXPECT_EQ (r[0], -2.0);
    EXPECT_EQ (r[1], 99.0);
    EXPECT_EQ (findPolynomialRoots (make ({3}), r, i), 0);
}

TEST (Polynomial, TrimSubtractAndMakeMonic)
{
    Polynomial a = make ({1, 2});
    // The shorter operand counts as having zeros above its end: {1, 2} - {1, 1, 5, 0} = {0, 1, -5,
    // 0}, and the trailing zero is trimmed to leave three.
    a.subtract (make ({1, 1, 5, 0}));
    EXPECT_EQ (a.count, 3);
    EXPECT_EQ (a.coefficients[0], 0.0f);
    EXPECT_EQ (a.coefficients[1], 1.0f);
    EXPECT_EQ (a.coefficients[2], -5.0f);

    // Subtracting a polynomial from itself must work in place, and the zero polynomial keeps one
    // coefficient instead of shrinking to none.
    Polynomial self = make ({3, 4, 5});
    self.subtract (self);
    EXPECT_EQ (self.count, 1);
    EXPECT_EQ (self.coefficients[0], 0.0f);

    // A NaN in the leading place is trimmed like a zero, so it never becomes the divisor.
    Polynomial withNan = make ({1, 2, NAN});
    withNan.trim();
    EXPECT_EQ (withNan.count, 2);

    Polynomial m = make ({2, 4});
    // The old leading coefficient is returned for the caller to keep as the gain, here 4, while
    // {2, 4} becomes {0.5, 1}.
    EXPECT_EQ (m.makeMonic(), 4.0f);
    EXPECT_EQ (m.coefficients[0], 0.5f);
    EXPECT_EQ (m.coefficients[1], 1.0f);
}
