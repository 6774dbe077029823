/*
 * Finds the real and complex roots of small polynomials and provides the trimming, subtraction and
 * normalising around that. findPolynomialRoots strips leading zeros, divides by the leading
 * coefficient and chooses by degree: a division, the quadratic formula, the cubic solver, or the
 * eigenvalues of a companion matrix from degree 4 up. The cubic solver finds one real root and
 * leaves the remaining pair to solveQuadratic. Coefficients are single precision, while roots are
 * returned in double.
 */
#include "effects/circuits/Polynomial.h"

#include "effects/models/EigenSolver.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Zero and NaN count as zero. */
bool isZero (float c)
{
    return ! (c < 0.0f) && ! (c > 0.0f);
}
} // namespace

void Polynomial::trim()
{
    // Clamping first keeps the index below inside the array. For example 2, 3, 0, 0 with count 4
    // ends at count 2, and an all-zero polynomial keeps its constant term.
    count = std::clamp (count, 1, kCapacity);
    while (count > 1 && isZero (coefficients[count - 1]))
        --count;
}

void Polynomial::subtract (const Polynomial& other)
{
    const int shared = std::min (count, other.count);
    for (int k = 0; k < shared; ++k)
        coefficients[k] -= other.coefficients[k];
    // Entries of this polynomial at count and above may hold stale values, so they are overwritten
    // with the negated term instead of being subtracted from.
    for (int k = shared; k < other.count; ++k)
        coefficients[k] = -other.coefficients[k];
    count = std::max (count, other.count);
    // Equal leading terms cancel: (1 + 2s) - (3 + 2s) leaves -2 with count 1.
    trim();
}

float Polynomial::makeMonic()
{
    // The leading coefficient must not be zero, as its reciprocal scales the rest.
    const float old = leading();
    const float inverse = 1.0f / old;
    for (int k = 0; k < count - 1; ++k)
        coefficients[k] *= inverse;
    // Assigned, because old times its rounded reciprocal need not be exactly 1.
    coefficients[count - 1] = 1.0f;
    return old;
}

void solveQuadratic (double a, double b, double* re, double* im)
{
    const double d = a * a - 4.0 * b;
    if (d >= 0.0)
    {
        const double r = std::sqrt (d);
        re[0] = 0.5 * r - 0.5 * a;
        re[1] = (-a - r) * 0.5;
        im[0] = im[1] = 0.0;
    }
    else
    {
        re[0] = re[1] = -0.5 * a;
        im[0] = 0.5 * std::sqrt (-d);
        im[1] = -im[0];
    }
}

void solveCubic (double a, double b, double c, double* re, double* im)
{
    double x = -30.0;
    double root = 0.0;
    bool settled = false;
    for (int i = 0; i < 10 && ! settled; ++i)
    {
        const double xa = x + a;
        const double f = (xa * x + b) * x + c;
        const double slope = (xa + x) * x + (xa * x + b);
        const double next = x - f / slope;
        // The residual is tested at the point before the step, yet the step is still taken, so
        // root is one Newton step beyond the point that passed.
        settled = std::fabs (f) <= 0.01;
        root = next;
        x = next;
    }
    // A vanishing slope can make the last step infinite or NaN even when the residual passed,
    // hence the second test.
    if (! settled || ! std::isfinite (root))
    {
        solveCubicClosedForm (a, b, c, re, im);
        return;
    }
    re[0] = root;
    im[0] = 0.0;
    // Dividing out the root leaves a quadratic: for x^3 - 6x^2 + 11x - 6 and root 1 it is x^2 - 5x
    // + 6, giving 3 and 2.
    solveQuadratic (root + a, (root + a) * root + b, re + 1, im + 1);
}

void solveCubicClosedForm (double a, double b, double c, double* re, double* im)
{
    const double r = a * a * (a * 0.037037037037037035) - a * 0.16666666666666666 * b + c * 0.5;
    const double p = a * a - 3.0 * b;
    const double q = p * 0.1111111111111111;
    const double q3 = p * p * (q * 0.012345679012345678);
    // q3 is q cubed, and the sign of d separates one real root with a pair from three real roots.
    const double d = r * r - q3;
    const double shift = a * 0.3333333333333333;
    if (d >= 0.0)
    {
        double big = std::pow (std::sqrt (d) + std::fabs (r), 0.3333333333333333);
        if (r > 0.0) big = -big;
        // At a triple root both terms vanish, and the guard avoids 0 / 0.
        const double small = std::fabs (big) > 1e-9 ? q / big : 0.0;
        re[0] = big + small - shift;
        im[0] = 0.0;
        re[1] = re[2] = -0.5 * big - 0.5 * small - shift;
        im[1] = (big - small) * 0.8660254;
        im[2] = -im[1];
    }
    else
    {
        // Rounding near a double root can put the cosine's argument just outside -1..1.
        const double theta = std::acos (std::clamp (r / (q * std::sqrt (q)), -1.0, 1.0));
        // Here q cubed exceeds r squared, so q is positive and its root is real; the three angles
        // lie a third of a turn apart.
        const double m = -2.0 * std::sqrt (q);
        re[0] = m * std::cos (theta * 0.3333333333333333) - shift;
        re[1] = m * std::cos (theta * 0.3333333333333333 + 2.0943951) - shift;
        re[2] = m * std::cos ((theta - 6.2831853) * 0.3333333333333333) - shift;
        im[0] = im[1] = im[2] = 0.0;
    }
}

int findPolynomialRoots (const Polynomial& polynomial, double* re, double* im)
{
    Polynomial p = polynomial;
    p.trim();
    const int n = p.degree();
    if (n < 1) return 0;
    const float* c = p.coefficients;
    const double inverse = 1.0 / double (c[n]);
    switch (n)
    {
        case 1:
            re[0] = -c[0] * inverse;
            im[0] = 0.0;
            return 1;
        case 2: solveQuadratic (c[1] * inverse, c[0] * inverse, re, im); return 2;
        case 3: solveCubic (c[2] * inverse, c[1] * inverse, c[0] * inverse, re, im); return 3;
        default: break;
    }

    // Companion matrix, stored by rows; the solver reads columns and so sees its transpose,
    // which has the same eigenvalues.
    double matrix[8 * 8] = {};
    for (int i = 0; i + 1 < n; ++i)
        matrix[i * 8 + i + 1] = 1.0;
    const float scale = -1.0f / c[n];
    for (int i = 0; i < n; ++i)
        matrix[(n - 1) * 8 + i] = double (scale * c[i]);
    // The rows stay 8 apart whatever the degree, so the leading dimension is 8 while the order is
    // n.
    int leading = 8, order = n, vectors = 0, error = 0;
    int pivots[8] = {};
    double work[8] = {};
    solveRealEigenvalues (&leading, &order, matrix, re, im, &vectors, nullptr, pivots, work, &error);
    return n;
}
