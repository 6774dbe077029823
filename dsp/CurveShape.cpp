/*
 * Evaluates a curve either exponentially or as a blend of two neighbouring powers, from constants
 * that setCurvature prepares for both. valueExp also rewrites its cached points, so its result can
 * depend on earlier queries, while valuePower changes no state.
 */
#include "dsp/CurveShape.h"

#include "dsp/FastMath.h"

#include <cmath>

void CurveShape::setCurvature(float c)
{
    curvature = c;
    fraction = 0.0f;
    band = 0;
    a = fastPow(10.0f, -c);
    oneMinusA = 1.0f - a;
    inverseOneMinusA = 1.0f / oneMinusA;
    // No t lies between these points, so the next valueExp call computes afresh instead of using
    // the old curvature's values.
    t0 = 2.0f;
    t1 = 0.5f;
    t2 = -1.0f;
    halfWidth = 0.02f;

    const float cc = (std::fabs(c - 0.00001f) + 9.999909f - std::fabs(c - 9.9999f)) * 0.5f;
    for (int k = 0; k < 10; ++k)
    {
        if (float(k + 1) > cc)
        {
            // Curvature 2.5 gives band 2 and fraction 0.5, so valuePower(0.5) is 0.25 + (0.125 -
            // 0.25) * 0.5 = 0.1875.
            band = k;
            fraction = cc - float(k);
            break;
        }
    }
}

float CurveShape::exactExp(float t) const
{
    return (fastPow(10.0f, curvature * (t - 1.0f)) - a) * inverseOneMinusA;
}

float CurveShape::valueExp(float t)
{
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // NaN fails the test and reads 0
    if (t1 < t && t < t2) return y1 + (t - t1) / (t2 - t1) * (y2 - y1);
    if (t0 < t && t < t1) return y0 + (t - t0) / (t1 - t0) * (y1 - y0);

    // After a query at 0.5 the points are 0.48, 0.5 and 0.52: 0.51 is then interpolated, 0.53
    // computed anew.
    t0 = std::fmax(t - halfWidth, 0.0f);
    t2 = std::fmin(t + halfWidth, 1.0f);
    t1 = t;
    y0 = exactExp(t0);
    y1 = exactExp(t1);
    y2 = exactExp(t2);
    return y1;
}

float CurveShape::valuePower(float t) const
{
    float tk = 1.0f;
    for (int i = 0; i < band; ++i)
        tk *= t;
    return tk + (tk * t - tk) * fraction;
}
