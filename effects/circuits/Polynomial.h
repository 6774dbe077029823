#pragma once

/** A polynomial in s with up to 8 single-precision coefficients, lowest power first. */
struct Polynomial
{
    static constexpr int kCapacity = 8;

    /** Coefficient k multiplies s^k; entries at count and above are not part of the value. */
    float coefficients[kCapacity] = {};
    /** Coefficients in use, degree + 1, 1..8. */
    int count = 1;

    int degree() const { return count - 1; }
    float leading() const { return coefficients[count - 1]; }

    /** Drops leading zero (or NaN) coefficients; count stays at least 1. */
    void trim();
    /** this := this - other, then trim. */
    void subtract (const Polynomial& other);
    /** Scales the polynomial so its leading coefficient is exactly 1; returns the old one. */
    float makeMonic();
};

/** Every root of a polynomial of degree 1..7 into re[] and im[] (room for degree entries).
    Leading zero coefficients lower the degree; returns the number of roots written. */
int findPolynomialRoots (const Polynomial& p, double* re, double* im);

/** Roots of x^2 + a x + b: the larger real root first, or a conjugate pair (positive
    imaginary part first). */
void solveQuadratic (double a, double b, double* re, double* im);
/** Roots of x^3 + a x^2 + b x + c: Newton's method for the real root, then the deflated
    quadratic; falls back to the closed form when Newton does not settle. */
void solveCubic (double a, double b, double c, double* re, double* im);
/** Roots of x^3 + a x^2 + b x + c by Cardano's and the trigonometric formulas. */
void solveCubicClosedForm (double a, double b, double c, double* re, double* im);
