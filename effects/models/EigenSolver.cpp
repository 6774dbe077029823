/*
 * Finds the eigenvalues, without eigenvectors, of a general real matrix. The matrix is first
 * balanced, then reduced to upper Hessenberg form, then iterated until blocks of one or two rows
 * split off at the bottom and yield their eigenvalues. The stages must run in that order, since
 * the iteration reads nothing below the first subdiagonal as input. All of them work in place on
 * the caller's array, so its contents are lost.
 */
#include "effects/models/EigenSolver.h"

#include <cmath>
#include <utility>

namespace
{
/** A column-major matrix read with 1-based indexes. */
struct Matrix
{
    // Borrowed storage: passing a Matrix by value copies only this pointer and the stride, so each
    // stage changes the same elements.
    double* a;
    int ld;
    double& operator() (int i, int j) const { return a[(i - 1) + (j - 1) * ld]; }
};

// A zero sign counts as positive, so adding the result to the value that supplied the sign never
// cancels.
double transferSign (double magnitude, double sign)
{
    return sign >= 0.0 ? std::fabs (magnitude) : -std::fabs (magnitude);
}

/** Scales rows and columns by powers of 16 so that their norms come close. */
void balance (Matrix A, int n)
{
    constexpr double radix = 16.0;
    constexpr double radixSquared = radix * radix;
    bool done = false;
    while (!done)
    {
        done = true;
        for (int i = 1; i <= n; ++i)
        {
            double c = 0.0, r = 0.0;
            for (int j = 1; j <= n; ++j)
                if (j != i)
                {
                    c += std::fabs (A (j, i));
                    r += std::fabs (A (i, j));
                }
            // With either sum at zero the scaling loops below would not end.
            if (c == 0.0 || r == 0.0) continue;
            double g = r / radix, f = 1.0;
            const double s = c + r;
            // c is scaled by f squared so it can be compared with the unscaled r. For c = 1 and r
            // = 1000 the limit is 62.5, so one pass gives f = 16 and c = 256.
            while (c < g)
            {
                f *= radix;
                c *= radixSquared;
            }
            g = r * radix;
            while (c >= g)
            {
                f /= radix;
                c /= radixSquared;
            }
            // Tests whether the new column and row sums together fall by over 5%. In the example
            // (256 + 1000) / 16 = 78.5 against 1001, so the scaling is applied. Another sweep
            // follows because other rows and columns have changed too.
            if ((c + r) / f < 0.95 * s)
            {
                done = false;
                // Dividing the row by f and multiplying the column by f preserves the eigenvalues,
                // and powers of 16 normally add no rounding error.
                g = 1.0 / f;
                for (int j = 1; j <= n; ++j)
                    A (i, j) *= g;
                for (int j = 1; j <= n; ++j)
                    A (j, i) *= f;
            }
        }
    }
}

/** Reduces to upper Hessenberg form by elimination with partial pivoting. */
void reduceToHessenberg (Matrix A, int n)
{
    for (int m = 2; m < n; ++m)
    {
        double x = 0.0;
        int i = m;
        // Picking the largest entry as pivot keeps the multipliers y / x at magnitude 1 or less.
        for (int j = m; j <= n; ++j)
            if (std::fabs (A (j, m - 1)) > std::fabs (x))
            {
                x = A (j, m - 1);
                i = j;
            }
        if (i != m)
        {
            // Rows are swapped from column m - 1 because earlier columns are already zero here.
            // The matching column swap is what keeps the eigenvalues unchanged.
            for (int j = m - 1; j <= n; ++j)
                std::swap (A (i, j), A (m, j));
            for (int j = 1; j <= n; ++j)
                std::swap (A (j, i), A (j, m));
        }
        if (x == 0.0) continue;
        for (i = m + 1; i <= n; ++i)
        {
            double y = A (i, m - 1);
            if (y == 0.0) continue;
            y /= x;
            A (i, m - 1) = 0.0;
            // The row subtraction needs the column addition after it as its inverse; doing only
            // one would change the eigenvalues.
            for (int j = m; j <= n; ++j)
                A (i, j) -= y * A (m, j);
            for (int j = 1; j <= n; ++j)
                A (j, m) += y * A (j, i);
        }
    }
}

/** Double-shift QR on the Hessenberg matrix; returns 0 or the 1-based index of the eigenvalue that failed. */
int hessenbergQr (Matrix A, int n, double* wr, double* wi)
{
    // Serves as the scale in the negligibility test when two neighbouring diagonal entries are
    // both zero.
    double anorm = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i > 1 ? i - 1 : 1; j <= n; ++j)
            anorm += std::fabs (A (i, j));

    int nn = n;
    // The step limit is shared by all eigenvalues, not granted to each one.
    int budget = 30 * n;
    // Sums the exceptional shifts taken off the diagonal, which are added back when an eigenvalue
    // is stored.
    double t = 0.0;
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
    while (nn >= 1)
    {
        int its = 0;
        int l;
        do
        {
            // Looks upwards for a subdiagonal entry too small to alter the sum of its diagonal
            // neighbours. The active block then runs from l to nn, with l = 1 if none is found.
            for (l = nn; l >= 2; --l)
            {
                s = std::fabs (A (l - 1, l - 1)) + std::fabs (A (l, l));
                if (s == 0.0) s = anorm;
                if (std::fabs (A (l, l - 1)) + s == s)
                {
                    A (l, l - 1) = 0.0;
                    break;
                }
            }
            x = A (nn, nn);
            if (l == nn)
            {
                wr[nn - 1] = x + t;
                wi[nn - 1] = 0.0;
                --nn;
                break;
            }
            y = A (nn - 1, nn - 1);
            w = A (nn, nn - 1) * A (nn - 1, nn);
            if (l == nn - 1)
            {
                // Solves the 2 by 2 block by its quadratic. With x = 2, y = 5 and w = 4: p = 1.5,
                // q = 6.25, z = 4, giving 6 and 2 - 4 / 4 = 1. Deriving the second root by
                // division avoids subtracting nearly equal numbers.
                p = 0.5 * (y - x);
                q = p * p + w;
                z = std::sqrt (std::fabs (q));
                x += t;
                if (q >= 0.0)
                {
                    z = p + transferSign (z, p);
                    wr[nn - 2] = wr[nn - 1] = x + z;
                    if (z != 0.0) wr[nn - 1] = x - w / z;
                    wi[nn - 2] = wi[nn - 1] = 0.0;
                }
                else
                {
                    wr[nn - 2] = wr[nn - 1] = x + p;
                    // A negative q means a conjugate pair, stored with the positive imaginary part
                    // first.
                    wi[nn - 2] = z;
                    wi[nn - 1] = -z;
                }
                nn -= 2;
                break;
            }
            // Eigenvalues are found from the bottom up, so on failure those with indexes above nn
            // are already valid.
            if (budget == 0) return nn;
            // After 10 and 20 steps without a split, an unusual shift is used to break a possible
            // cycle.
            if (its == 10 || its == 20)
            {
                t += x;
                for (int i = 1; i <= nn; ++i)
                    A (i, i) -= x;
                s = std::fabs (A (nn, nn - 1)) + std::fabs (A (nn - 1, nn - 2));
                y = x = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            --budget;
            int m;
            // Looks for the lowest row where the sweep can start because the entries linking it to
            // the rows above are negligible. p, q and r hold the scaled start vector of the double
            // shift.
            for (m = nn - 2; m >= l; --m)
            {
                z = A (m, m);
                r = x - z;
                s = y - z;
                p = (r * s - w) / A (m + 1, m) + A (m, m + 1);
                q = A (m + 1, m + 1) - z - r - s;
                r = A (m + 2, m + 1);
                s = std::fabs (p) + std::fabs (q) + std::fabs (r);
                p /= s;
                q /= s;
                r /= s;
                // Must come before the test below, which would read column 0 when m is 1.
                if (m == l) break;
                const double u = std::fabs (A (m, m - 1)) * (std::fabs (q) + std::fabs (r));
                const double v = std::fabs (p) * (std::fabs (A (m - 1, m - 1)) + std::fabs (z) + std::fabs (A (m + 1, m + 1)));
                if (u + v == v) break;
            }
            for (int i = m + 2; i <= nn; ++i)
            {
                // Sweeps leave old values below the subdiagonal, and the next one reads these
                // places as its bulge, so they are cleared first.
                A (i, i - 2) = 0.0;
                if (i != m + 2) A (i, i - 3) = 0.0;
            }
            // Each step applies a three-row reflection that pushes the bulge one row down. The
            // last step, k = nn - 1, has only two rows left, hence the zero r.
            for (int k = m; k <= nn - 1; ++k)
            {
                if (k != m)
                {
                    p = A (k, k - 1);
                    q = A (k + 1, k - 1);
                    r = 0.0;
                    if (k != nn - 1) r = A (k + 2, k - 1);
                    x = std::fabs (p) + std::fabs (q) + std::fabs (r);
                    if (x != 0.0)
                    {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                s = transferSign (std::sqrt (p * p + q * q + r * r), p);
                if (s == 0.0) continue;
                if (k == m)
                {
                    // When the sweep starts inside the block, the entry to the left of its first
                    // row only changes sign.
                    if (l != m) A (k, k - 1) = -A (k, k - 1);
                }
                else
                    A (k, k - 1) = -s * x;
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                for (int j = k; j <= nn; ++j)
                {
                    p = A (k, j) + q * A (k + 1, j);
                    if (k != nn - 1)
                    {
                        p += r * A (k + 2, j);
                        A (k + 2, j) -= p * z;
                    }
                    A (k + 1, j) -= p * y;
                    A (k, j) -= p * x;
                }
                // Below row k + 3 these columns hold only zeros. Updates stay within rows and
                // columns l to nn, which is enough when only eigenvalues are wanted.
                const int last = nn < k + 3 ? nn : k + 3;
                for (int i = l; i <= last; ++i)
                {
                    p = x * A (i, k) + y * A (i, k + 1);
                    if (k != nn - 1)
                    {
                        p += z * A (i, k + 2);
                        A (i, k + 2) -= p * r;
                    }
                    A (i, k + 1) -= p * q;
                    A (i, k) -= p;
                }
            }
        } while (l < nn - 1);
    }
    return 0;
}
} // namespace

// a is column-major with stride *nm and order *n; wr and wi need *n entries each. *ierr is 0 on
// success, 10 times the order if that exceeds the stride, in which case the arrays are untouched,
// or else the index of the eigenvalue that did not converge. The unnamed arguments are ignored.
void solveRealEigenvalues (int* nm, int* n, double* a, double* wr, double* wi, int*, double*, int*, double*,
                           int* ierr)
{
    const int order = *n;
    if (order > *nm)
    {
        *ierr = 10 * order;
        return;
    }
    *ierr = 0;
    if (order < 1) return;
    const Matrix A {a, *nm};
    balance (A, order);
    reduceToHessenberg (A, order);
    *ierr = hessenbergQr (A, order, wr, wi);
}
