#pragma once

/** Binary search in count ascending breakpoints (count > 1): lo and hi = lo + 1 bracket x, the outer
    segments extending the table. */
void bracketBreakpoints (const double* breakpoints, int count, double x, int& lo, int& hi);

/**
    Piecewise-linear evaluation of a function given by (breakpoint, value) pairs. The
    family shares one virtual base that holds the table; the ownership mode says what
    happens to the arrays.
*/
class BaseInterpolator
{
public:
    /** 0: adopts the arrays (new[]) and frees them; 1: borrows them; 2: copies them and frees
        the caller's (new[]) at once; 3: copies them. Copies are freed on destruction. */
    enum Ownership
    {
        kAdopt = 0,
        kBorrow = 1,
        kCopyAndFree = 2,
        kCopy = 3
    };

    BaseInterpolator (const double* breakpoints, const double* values, int count, int ownership);
    virtual ~BaseInterpolator();
    BaseInterpolator (const BaseInterpolator&) = delete;
    BaseInterpolator& operator= (const BaseInterpolator&) = delete;

protected:
    /** Binary search: lo and hi = lo + 1 bracket x (the outer segments extend the table). */
    void bracket (double x, int& lo, int& hi) const;
    double between (int lo, int hi, double x) const;

    const double* breakpoints = nullptr;
    const double* values = nullptr;
    int count = 0;
    int ownership = kBorrow;
};

/** Breakpoints a constant step apart (0: the first spacing). */
class BaseConstantStepInterpolator : public virtual BaseInterpolator
{
protected:
    explicit BaseConstantStepInterpolator (double step);
    double step = 1.0;
    double inverseStep = 1.0;
};

/** Breakpoints one apart. */
class BaseUnityStepInterpolator : public virtual BaseInterpolator
{
protected:
    BaseUnityStepInterpolator() : BaseInterpolator (nullptr, nullptr, 0, kBorrow) {}
};

/** Arbitrary strictly increasing breakpoints. */
class BaseRandomStepInterpolator : public virtual BaseInterpolator
{
protected:
    BaseRandomStepInterpolator() : BaseInterpolator (nullptr, nullptr, 0, kBorrow) {}
};

/** The linear rule. */
class LinearBaseInterpolator : public virtual BaseInterpolator
{
protected:
    LinearBaseInterpolator() : BaseInterpolator (nullptr, nullptr, 0, kBorrow) {}
};

/** Linear interpolation over arbitrary breakpoints (count >= 2), extrapolating linearly
    from the outer segments; never clamps. */
class LinearRandomStepInterpolator : public LinearBaseInterpolator, public BaseRandomStepInterpolator
{
public:
    LinearRandomStepInterpolator (const double* breakpoints, const double* values, int count, int ownership);
    double evaluate (double x) const;
};
