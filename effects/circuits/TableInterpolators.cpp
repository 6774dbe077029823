/*
 * Holds breakpoint and value arrays and evaluates the straight lines between them. A binary search
 * narrows x to one segment and between reads the line through its ends, while the ownership mode
 * fixed at construction decides whether the destructor frees the arrays.
 */
#include "effects/circuits/TableInterpolators.h"

#include <algorithm>
#include <cmath>

BaseInterpolator::BaseInterpolator (const double* x, const double* y, int n, int mode)
    : count (n), ownership (mode)
{
    if (mode == kCopyAndFree || mode == kCopy)
    {
        double* xs = new double[size_t (std::max (n, 0))];
        double* ys = new double[size_t (std::max (n, 0))];
        std::copy (x, x + n, xs);
        std::copy (y, y + n, ys);
        // The caller's arrays are released only after both copies are complete.
        if (mode == kCopyAndFree)
        {
            delete[] x;
            delete[] y;
        }
        x = xs;
        y = ys;
    }
    breakpoints = x;
    values = y;
}

BaseInterpolator::~BaseInterpolator()
{
    if (ownership == kAdopt || ownership == kCopyAndFree || ownership == kCopy)
    {
        delete[] breakpoints;
        delete[] values;
    }
}

void bracketBreakpoints (const double* breakpoints, int count, double x, int& lo, int& hi)
{
    // With breakpoints 0, 1, 3, 7 and x = 5, lo moves to 1, then 2, and the search ends on segment
    // 2..3.
    lo = 0;
    hi = count - 1;
    do
    {
        const int mid = (lo + hi) / 2;
        if (breakpoints[mid] <= x)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
}

void BaseInterpolator::bracket (double x, int& lo, int& hi) const
{
    bracketBreakpoints (breakpoints, count, x, lo, hi);
}

double BaseInterpolator::between (int lo, int hi, double x) const
{
    // Equal neighbouring breakpoints would divide by zero, hence the strictly increasing order.
    return values[lo] + (values[hi] - values[lo]) * ((x - breakpoints[lo]) / (breakpoints[hi] - breakpoints[lo]));
}

BaseConstantStepInterpolator::BaseConstantStepInterpolator (double s) : BaseInterpolator (nullptr, nullptr, 0, kBorrow)
{
    step = ! (s < 0.0) && ! (s > 0.0) ? std::fabs (breakpoints[1] - breakpoints[0]) : s;
    inverseStep = 1.0 / step;
}

// The most derived class constructs a virtual base, so this initialiser supplies the table and the
// empty ones in the intermediate classes are ignored.
LinearRandomStepInterpolator::LinearRandomStepInterpolator (const double* x, const double* y, int n, int mode)
    : BaseInterpolator (x, y, n, mode)
{
}

double LinearRandomStepInterpolator::evaluate (double x) const
{
    int lo, hi;
    bracket (x, lo, hi);
    return between (lo, hi, x);
}
