/*
 * Turns component values into transfer functions in s and loads them into second- and first-order
 * filter sections. The tone stack is solved by nodal analysis: its branches fill a matrix of
 * polynomials, two determinants give numerator and denominator, and factorTransferFunction splits
 * the quotient into sections. The factoring functions find zeros and poles, group them in pairs so
 * that the sections get real coefficients, and place the gain. The triode functions need no root
 * finding and write first-order coefficients directly. No state is kept between calls; results go
 * only into the section arguments.
 */
#include "effects/circuits/CircuitFilters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kComplexThreshold = 1e-6;

/** A polynomial in s with double coefficients, for the network algebra. */
struct Poly
{
    // The index is the power of s. Eight terms are enough for the tone stack: a matrix entry is at
    // most first order, so a 6 x 6 determinant goes no higher than s^6.
    double c[8] = {};

    // The bound i + j < 8 drops terms above s^7 instead of writing past the array.
    Poly operator* (const Poly& o) const
    {
        Poly r;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; i + j < 8; ++j)
                r.c[i + j] += c[i] * o.c[j];
        return r;
    }
    Poly& operator+= (const Poly& o)
    {
        for (int i = 0; i < 8; ++i)
            c[i] += o.c[i];
        return *this;
    }
    // The exact test holds for node pairs that share no branch, which lets minorDeterminant skip
    // their whole sub-expansion.
    bool isZero() const
    {
        return std::all_of (c, c + 8, [] (double v) { return v == 0.0; });
    }
};

constexpr int kNodes = 6;
using Matrix = Poly[kNodes][kNodes];

/** Determinant of the rows from..kNodes-1 over the columns in mask, by expansion along the first row. */
Poly minorDeterminant (const Matrix& m, int row, unsigned mask)
{
    // With no rows left the empty determinant is 1, which ends the recursion.
    if (row == kNodes) return Poly {{1.0}};
    Poly sum;
    int sign = 1;
    for (int col = 0; col < kNodes; ++col)
    {
        if ((mask & (1u << col)) == 0) continue;
        if (! m[row][col].isZero())
        {
            Poly term = m[row][col] * minorDeterminant (m, row + 1, mask & ~(1u << col));
            if (sign < 0)
                for (double& v : term.c)
                    v = -v;
            sum += term;
        }
        // The sign alternates over the columns still in mask, not over column numbers, and must
        // flip for zero entries too. With mask 0b101, column 0 counts + and column 2 counts -.
        sign = -sign;
    }
    return sum;
}

/** Adds an admittance between two nodes (-1 is ground). */
void addBranch (Matrix& m, int p, int q, const Poly& y)
{
    Poly negative = y;
    for (double& v : negative.c)
        v = -v;
    // A node's own diagonal collects every admittance attached to it. Ground has no row, so a
    // grounded branch touches one diagonal entry and nothing else.
    if (p >= 0) m[p][p] += y;
    if (q >= 0) m[q][q] += y;
    if (p >= 0 && q >= 0)
    {
        m[p][q] += negative;
        m[q][p] += negative;
    }
}

Poly conductance (float r)
{
    // A shorted element (a pot at its end) is a very small resistance.
    return Poly {{1.0 / std::max (double (r), 1e-3)}};
}

Poly capacitance (float c)
{
    return Poly {{0.0, double (c)}};
}

bool isComplex (double im)
{
    // The threshold is absolute: a root whose imaginary part is within 1e-6 of zero is treated as
    // real.
    return std::fabs (im) > kComplexThreshold;
}

/** Roots of a and then b, appended to re/im from index n; returns the new count. */
int collectRoots (const Polynomial& a, const Polynomial& b, double* re, double* im)
{
    // Roots of one polynomial stay together, so a conjugate pair never straddles the two lists.
    // The arrays need room for both degrees.
    const int n = findPolynomialRoots (a, re, im);
    return n + findPolynomialRoots (b, re + n, im + n);
}

Polynomial trimmed (Polynomial p)
{
    p.trim();
    return p;
}
} // namespace

void computeToneStack (float a, float b, float c, float d, float e, float f, float g, float h, float l, float m,
                       BiquadSection& second, BilinSection& first)
{
    enum
    {
        I,
        T,
        O,
        X,
        Y,
        Z
    };
    Matrix y;
    addBranch (y, I, -1, conductance (a));
    addBranch (y, I, T, capacitance (c));
    addBranch (y, T, O, conductance (b));
    addBranch (y, O, X, conductance (e));
    addBranch (y, X, Y, conductance (g));
    addBranch (y, Y, -1, conductance (l));
    addBranch (y, I, Z, conductance (d));
    addBranch (y, Z, X, capacitance (f));
    addBranch (y, Z, Y, capacitance (h));
    addBranch (y, O, -1, conductance (m));

    // V(O) = (Vs / a) x cofactor(I, O) / det: the source drives node I through a.
    const Poly den = minorDeterminant (y, 0, (1u << kNodes) - 1);
    // Replacing row I by the unit row of column O turns the determinant into cofactor(I, O).
    Matrix withUnitRow {};
    for (int r = 1; r < kNodes; ++r)
        for (int col = 0; col < kNodes; ++col)
            withUnitRow[r][col] = y[r][col];
    withUnitRow[0][O] = Poly {{1.0}};
    const Poly num = minorDeterminant (withUnitRow, 0, (1u << kNodes) - 1) * conductance (a);

    // Scale so that the constant denominator term is e + g + l + m, as the coefficients are
    // usually written; common factors cancel in the factoring.
    const double scale = den.c[0] > 0.0 ? (double (e) + g + l + m) / den.c[0] : 1.0;
    Polynomial numA, numB, denA, denB;
    // The numerator has no constant term: at DC capacitor c cuts off T, and f and h cut off Z, so
    // nothing reaches O. numA therefore takes the s to s^3 terms divided by s, and numB puts the
    // factor s back.
    numA.count = 3;
    for (int k = 0; k < 3; ++k)
        numA.coefficients[k] = float (num.c[k + 1] * scale);
    numB.count = 2;
    numB.coefficients[1] = 1.0f;
    // Three capacitors give a third-order denominator, the degree factorTransferFunction insists
    // on.
    denA.count = 4;
    for (int k = 0; k < 4; ++k)
        denA.coefficients[k] = float (den.c[k] * scale);
    denB.coefficients[0] = 1.0f;
    factorTransferFunction (second, first, trimmed (numA), numB, trimmed (denA), denB);
}

bool factorTransferFunction (BiquadSection& second, BilinSection& first, const Polynomial& numA,
                             const Polynomial& numB, const Polynomial& denA, const Polynomial& denB)
{
    const Polynomial nA = trimmed (numA), nB = trimmed (numB), dA = trimmed (denA), dB = trimmed (denB);
    const int numeratorDegree = nA.degree() + nB.degree();
    if (dA.degree() + dB.degree() != 3 || numeratorDegree > 3) return false;
    double zr[8], zi[8], pr[8], pi[8];
    collectRoots (nA, nB, zr, zi);
    collectRoots (dA, dB, pr, pi);
    // Roots fix a polynomial only up to a factor, so the leading coefficients carry the gain.
    const float kN = nA.leading() * nB.leading();
    const float kD = dA.leading() * dB.leading();

    float t, u, p;
    // The first complex index also locates the real pole, given that conjugates are neighbours: a
    // pair starting at 0 leaves index 2, a pair starting at 1 leaves index 0.
    const int complexPole = isComplex (pi[0]) ? 0 : isComplex (pi[1]) ? 1 : isComplex (pi[2]) ? 2 : -1;
    if (complexPole >= 0)
    {
        const float re = float (pr[complexPole]), im = float (pi[complexPole]);
        t = -2.0f * re;
        u = re * re + im * im;
        p = float (complexPole == 0 ? pr[2] : pr[0]);
    }
    else
    {
        // Of three real poles the first goes to the first-order section and the others are
        // multiplied out: -1, -2, -3 in that order give t = 5, u = 6 and w = 1.
        t = -float (pr[1] + pr[2]);
        u = float (pr[1]) * float (pr[2]);
        p = float (pr[0]);
    }
    const float w = -p;

    float n2 = 0.0f, n1 = 0.0f, n0 = 0.0f, q1 = 0.0f, q0 = 0.0f;
    switch (numeratorDegree)
    {
        case 0:
            // Without zeros the first-order section is w / (s + w), which is 1 at DC; dividing kN
            // by w here cancels that w in the product.
            n0 = kN / w;
            q0 = w;
            break;
        case 1:
            n0 = kN;
            q1 = 1.0f;
            // The only zero z goes to the first-order section as s - z, so the second-order
            // numerator stays constant.
            q0 = -float (zr[0]);
            break;
        case 2:
        {
            float tz, uz;
            if (isComplex (zi[0]))
            {
                const float re = float (zr[0]), im = float (zi[0]);
                tz = -2.0f * re;
                uz = re * re + im * im;
            }
            else
            {
                tz = -float (zr[0] + zr[1]);
                uz = float (zr[0]) * float (zr[1]);
            }
            // Both zeros go to the second-order section and the other is again w / (s + w), hence
            // the same division by w.
            const float k = kN / w;
            n2 = k;
            n1 = k * tz;
            n0 = k * uz;
            q0 = w;
            break;
        }
        default:
        {
            // Three zeros split as the poles do: a pair for the second-order section, the
            // remaining real one for the first-order section.
            const int complexZero = isComplex (zi[0]) ? 0 : isComplex (zi[1]) ? 1 : isComplex (zi[2]) ? 2 : -1;
            float re, im = 0.0f, z;
            if (complexZero >= 0)
            {
                re = float (zr[complexZero]);
                im = float (zi[complexZero]);
                z = float (complexZero == 0 ? zr[2] : zr[0]);
                n2 = kN;
                n1 = -2.0f * re * kN;
                n0 = (re * re + im * im) * kN;
            }
            else
            {
                z = float (zr[0]);
                n2 = kN;
                n1 = -float (zr[1] + zr[2]) * kN;
                n0 = float (zr[1]) * float (zr[2]) * kN;
            }
            q1 = 1.0f;
            q0 = -z;
            break;
        }
    }
    // kD scales the whole second-order denominator while the first-order one keeps a leading 1, so
    // the overall gain is kN / kD.
    second.setAnalogCoefficients (n2, n1, n0, kD, kD * t, kD * u);
    first.setAnalog (q1, q0, 1.0f, w);
    return true;
}

bool factorTransferFunctionSimple (BiquadSection& second, BilinSection& first, const Polynomial& num,
                                   const Polynomial& den)
{
    // A constant 1 has no roots and a leading coefficient of 1, so it alters neither degree nor
    // gain.
    Polynomial one;
    one.coefficients[0] = 1.0f;
    return factorTransferFunction (second, first, num, one, den, one);
}

namespace
{
/** Takes the first root of the list and its partner (its conjugate, or the next real root)
    out of the list and returns (t, u) of s^2 + t s + u. */
void takePair (double* re, double* im, int& n, float& t, float& u)
{
    int partner = 1;
    if (! isComplex (im[0]))
    {
        // A real root skips complex entries to find its partner. From -1, -2+i, -2-i, -5 it takes
        // -1 and -5 (t = 6, u = 5), which leaves the conjugates together for the next call.
        partner = -1;
        for (int k = 1; k < n && partner < 0; ++k)
            if (! isComplex (im[k])) partner = k;
        if (partner < 0) partner = 1;
        t = -float (re[0] + re[partner]);
        u = float (re[0]) * float (re[partner]);
    }
    else
    {
        for (int k = 1; k < n; ++k)
            if (isComplex (im[k]))
            {
                partner = k;
                break;
            }
        const float r = float (re[0]), i = float (im[0]);
        t = -2.0f * r;
        u = r * r + i * i;
    }
    // Remove entries 0 and partner, keeping the others in order.
    int out = 0;
    for (int k = 1; k < n; ++k)
        if (k != partner)
        {
            re[out] = re[k];
            im[out] = im[k];
            ++out;
        }
    n = out;
}
} // namespace

bool factorTransferFunctionPair (BiquadSection& firstPair, BiquadSection& secondPair, Polynomial numA,
                                 Polynomial numB, Polynomial denA, Polynomial denB)
{
    for (Polynomial* p : {&numA, &numB, &denA, &denB})
        p->trim();
    if (denA.degree() + denB.degree() != 4 || numA.degree() + numB.degree() > 4) return false;
    // The parameters are copies, so making them monic does not touch the caller's polynomials. k
    // gathers the leading coefficients removed here.
    const float k = (numA.makeMonic() / denA.makeMonic()) * (numB.makeMonic() / denB.makeMonic());
    double zr[8], zi[8], pr[8], pi[8];
    int zeros = collectRoots (numA, numB, zr, zi);
    int poles = collectRoots (denA, denB, pr, pi);
    for (int pass = 0; pass < 2; ++pass)
    {
        // The whole gain k goes into the second section; the first works at gain 1.
        const float gain = pass == 0 ? 1.0f : k;
        float n2 = 0.0f, n1 = 0.0f, n0 = gain;
        // Zeros are used up two per section. Three give the first section a pair and the second
        // the last one; a single zero goes to the first and leaves the second a constant numerator
        // k.
        if (zeros == 1)
        {
            n1 = gain;
            n0 = -gain * float (zr[0]);
            zeros = 0;
        }
        else if (zeros >= 2)
        {
            float tz, uz;
            takePair (zr, zi, zeros, tz, uz);
            n2 = gain;
            n1 = gain * tz;
            n0 = gain * uz;
        }
        float t, u;
        // The degree check guarantees four poles, so each pass takes exactly two.
        takePair (pr, pi, poles, t, u);
        (pass == 0 ? firstPair : secondPair).setAnalogCoefficients (n2, n1, n0, 1.0, t, u);
    }
    return true;
}

void cathodeBypassShelf (const TriodeCircuit& triode, BilinSection& section)
{
    // Written as a negated test so that a NaN capacitance also gives the flat section.
    if (! (triode.cathodeCapacitance > 0.0f))
    {
        section.setIdentity();
        return;
    }
    const float rk = triode.cathodeResistance, rl = triode.plateResistance, rp = triode.internalResistance;
    // Equal s coefficients above and below make the gain 1 at high frequencies. At DC, rp + rl =
    // 160k, mu = 100 and rk = 1.5k give 160 / 311.5, about 0.51.
    const float q1 = (rp + rl) * triode.cathodeCapacitance * rk;
    section.setAnalogCoefficients (q1, rp + rl, q1, (triode.mu + 1.0f) * rk + rl + rp);
}

void loadedCathodeBypassShelf (const LoadedTriodeCircuit& triode, BilinSection& section)
{
    if (! (triode.cathodeCapacitance > 0.0f))
    {
        section.setIdentity();
        return;
    }
    const float rk = triode.cathodeResistance, rl = triode.plateResistance, ck = triode.cathodeCapacitance;
    const float load = triode.loadResistance, mu = triode.mu, rp = triode.internalResistance;
    // q1 is q0 times rk ck, which puts the zero at 1 / (rk ck). The DC gain is 1 provided
    // triode.gain equals mu rl load / r0, the gain without bypass.
    const float q1 = mu * rl * load * rk * ck / triode.gain;
    const float q0 = mu * rl * load / triode.gain;
    const float r1 = rk * ck * ((rp + rl) * load + rp * rl);
    // This is the bracket of r1 plus (mu + 1) rk (rl + load), the part the cathode resistor adds
    // when it is not bypassed.
    const float r0 = mu * rk * rl + (rl + load) * rk + mu * rk * load + rp * load + rp * rl + rl * load;
    section.setAnalogCoefficients (q1, q0, r1, r0);
}

void millerLowPass (const TriodeCircuit& triode, BilinSection& section, float sourceResistance)
{
    // One pole, 1 / (R C s + 1). A gain of 60 makes C 148.7 pF; fed through 68k, the corner lies
    // near 15.7 kHz.
    section.setAnalog (0.0f, 1.0f, (triode.gain * 2.4e-12f + 4.7e-12f) * sourceResistance, 1.0f);
}
