// Roots of polynomials as eigenvalues of their companion matrix, against long-double Durand-Kerner roots.

#include "effects/models/EigenSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<long double>;

/** Monic coefficients c[0..n-1] of prod (x - r), lowest power first (the leading 1 implied). */
std::vector<long double> fromRoots (const std::vector<Complex>& roots)
{
    // Starts from the constant 1 and multiplies by one factor (x - r) at a time: p[k] moves up one
    // power and r * p[k] is subtracted in place. Roots 1 and 2 give {-1, 1}, then {2, -3, 1}, and
    // {2, -3} is returned.
    std::vector<Complex> p {1.0L};
    for (const Complex& r : roots)
    {
        std::vector<Complex> next (p.size() + 1, 0.0L);
        for (size_t k = 0; k < p.size(); ++k)
        {
            next[k + 1] += p[k];
            next[k] -= r * p[k];
        }
        p = next;
    }
    std::vector<long double> c;
    // Taking the real part loses nothing only if complex roots come in conjugate pairs, so the
    // case tables must list both partners.
    for (size_t k = 0; k + 1 < p.size(); ++k)
        c.push_back (p[k].real());
    return c;
}

/** All roots of the monic polynomial by Durand-Kerner iteration in long double. */
std::vector<Complex> durandKerner (const std::vector<long double>& c)
{
    const size_t n = c.size();
    // Horner's scheme, starting from the implied leading 1.
    auto eval = [&] (Complex x) {
        Complex y = 1.0L;
        for (size_t k = n; k-- > 0;)
            y = y * x + c[k];
        return y;
    };
    std::vector<Complex> z (n);
    // Powers of a non-real number give distinct starting points that are not mirrored about the
    // real axis. Two equal points would make the divisor below zero.
    const Complex seed (0.4L, 0.9L);
    z[0] = 1.0L;
    for (size_t k = 1; k < n; ++k)
        z[k] = z[k - 1] * seed;
    // A fixed number of sweeps with no convergence test; later roots in a sweep already use the
    // updated earlier ones.
    for (int it = 0; it < 20000; ++it)
        for (size_t i = 0; i < n; ++i)
        {
            Complex d = 1.0L;
            for (size_t j = 0; j < n; ++j)
                if (j != i) d *= z[i] - z[j];
            z[i] -= eval (z[i]) / d;
        }
    return z;
}

struct Result
{
    std::vector<Complex> roots;
    // Starts at a value that is not success, so the check for 0 needs the solver to report it.
    int ierr = -1;
    std::vector<double> wi;
};

Result solve (const std::vector<long double>& c)
{
    // Columns lie nm = 8 entries apart whatever the order n, hence 64 entries; n must not exceed
    // 8.
    int nm = 8, n = int (c.size()), matz = 0, ierr = -1;
    std::vector<double> a (64, 0.0), wr (8, 0.0), wi (8, 0.0), fv1 (8, 0.0);
    std::vector<int> iv1 (8, 0);
    // Companion matrix, by columns: ones below the diagonal, -c in the last column.
    for (int i = 1; i < n; ++i)
        a[size_t (i + (i - 1) * nm)] = 1.0;
    // For x^2 - 3x + 2 the matrix rows are (0, -2) and (1, 3): trace 3, determinant 2, eigenvalues
    // 1 and 2.
    for (int i = 0; i < n; ++i)
        a[size_t (i + (n - 1) * nm)] = double (-c[size_t (i)]);
    solveRealEigenvalues (&nm, &n, a.data(), wr.data(), wi.data(), &matz, nullptr, iv1.data(), fv1.data(), &ierr);
    Result r;
    r.ierr = ierr;
    for (int i = 0; i < n; ++i)
        r.roots.emplace_back (wr[size_t (i)], wi[size_t (i)]);
    r.wi.assign (wi.begin(), wi.begin() + n);
    return r;
}

/** The largest distance from a found root to the nearest unused reference root. */
long double worstMatch (std::vector<Complex> found, std::vector<Complex> reference)
{
    // Both lists are taken by value because matched references are erased. That way one reference
    // cannot serve two found roots; the reference list must be at least as long as the found one.
    long double worst = 0.0L;
    for (const Complex& f : found)
    {
        auto best = std::min_element (reference.begin(), reference.end(),
                                      [&] (const Complex& a, const Complex& b) { return std::abs (a - f) < std::abs (b - f); });
        worst = std::max (worst, std::abs (*best - f));
        reference.erase (best);
    }
    return worst;
}
} // namespace

TEST (EigenSolver, RootsMatchDurandKernerReferences)
{
    struct Case
    {
        const char* name;
        std::vector<Complex> roots;
        double tolerance;
    };
    const Case cases[] = {
        {"x^4 - 1", {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, 1e-12},
        {"degree 4 real", {{-0.5, 0}, {-2, 0}, {-30, 0}, {-400, 0}}, 1e-9},
        {"degree 5 mixed", {{-1, 0}, {-0.3, 2}, {-0.3, -2}, {-5, 7}, {-5, -7}}, 1e-10},
        {"degree 6 complex", {{-0.1, 1}, {-0.1, -1}, {-0.7, 0.7}, {-0.7, -0.7}, {-1, 0.2}, {-1, -0.2}}, 1e-9},
        {"degree 7 analog prototype", {{-1, 0}, {-0.9, 0.44}, {-0.9, -0.44}, {-0.62, 0.78}, {-0.62, -0.78}, {-0.22, 0.97}, {-0.22, -0.97}}, 1e-9},
        // A near-double root: the two eigenvalues are ill-conditioned, so only sqrt(eps)-level agreement holds.
        {"near-double roots", {{2, 0}, {2.000001, 0}, {-1, 0}, {0.5, 3}, {0.5, -3}}, 1e-6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::vector<long double> coefficients = fromRoots (c.roots);
        const Result r = solve (coefficients);
        ASSERT_EQ (r.ierr, 0);
        const std::vector<Complex> reference = durandKerner (coefficients);
        // The reference is held against the listed roots first, so that a failure of the iteration
        // is not mistaken for one of the solver, which is then allowed ten times the tolerance.
        ASSERT_LT (double (worstMatch (reference, c.roots)), c.tolerance) << "reference itself";
        EXPECT_LT (double (worstMatch (r.roots, reference)), c.tolerance * 10.0);
        // Conjugate pairs are adjacent, the positive imaginary part first.
        for (size_t i = 0; i < r.wi.size(); ++i)
            if (r.wi[i] != 0.0)
            {
                // A positive imaginary part needs a partner right behind it; the extra increment
                // then steps over that partner.
                ASSERT_LT (i + 1, r.wi.size());
                EXPECT_GT (r.wi[i], 0.0);
                EXPECT_EQ (r.wi[i + 1], -r.wi[i]);
                EXPECT_EQ (r.roots[i].real(), r.roots[i + 1].real());
                ++i;
            }
    }
}

TEST (EigenSolver, OrderAboveTheLeadingDimensionIsRefused)
{
    // Order 4 with a leading dimension of 3 must be refused with 10 * n = 40. The sevens and the
    // numbered matrix entries are markers that show the arrays were left untouched.
    int nm = 3, n = 4, matz = 0, ierr = 0;
    double a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    double wr[4] = {7, 7, 7, 7}, wi[4] = {7, 7, 7, 7}, fv1[4] = {};
    int iv1[4] = {};
    solveRealEigenvalues (&nm, &n, a, wr, wi, &matz, nullptr, iv1, fv1, &ierr);
    EXPECT_EQ (ierr, 40);
    EXPECT_EQ (a[5], 6.0);
    EXPECT_EQ (wr[0], 7.0);
    EXPECT_EQ (wi[3], 7.0);
}
