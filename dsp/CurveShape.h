#pragma once

#include <cstdint>

/** The curvature shape of envelope segments, in an exponential and a power form.
    The exponential form keeps three cached points so that nearby queries cost one
    linear interpolation. Used with curvatures 0.1..10. */
class CurveShape
{
public:
    explicit CurveShape(float c = 1.0f) { setCurvature(c); }

    /** Stores c, derives the exponential constants and the power band, clears the cache. */
    void setCurvature(float c);
    /** (10^(c (t - 1)) - a) / (1 - a) for t clamped to 0..1 (NaN reads 0); 0 at 0, 1 at 1. */
    float valueExp(float t);
    /** t^k + (t^(k + 1) - t^k) x fraction, with k the band of the clamped curvature. */
    float valuePower(float t) const;

    float curvature = 0.0f;
    float fraction = 0.0f;
    int32_t band = 0;
    float a = 0.0f;
    float oneMinusA = 0.0f;
    float inverseOneMinusA = 0.0f;
    float t0 = 2.0f, y0 = 0.0f, t1 = 0.5f, y1 = 0.0f, t2 = -1.0f, y2 = 0.0f;
    float halfWidth = 0.02f;

private:
    float exactExp(float t) const;
};
