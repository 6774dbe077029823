/*
 * Shapes samples with a memoryless curve chosen by mode: a hard limit (0), a quadratic knee (1), a
 * sine knee (2), the part a quadratic knee removes above its threshold (3), or the knee's gain
 * factor (4). configure must come first, as it derives the thresholds, knee ends and polynomial
 * constants that the sample and lane functions read. The process functions then rewrite a buffer
 * in place without changing the object, using four-sample lanes where a lane version of the curve
 * exists.
 */
#include "effects/models/Clipper.h"

#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707964f;

/** (k2, k1, k0) of the knee that leaves the identity at start and flattens at limit. */
void kneeConstants (float* k, float limit, float start)
{
    // The parabola meets the identity at start with slope 1 and peaks at 2 * limit - start with
    // value limit. For limit 1 and start 0.5 the constants are -0.5, 1.5 and -0.125, giving 0.5 at
    // 0.5 and 1 at 1.5. The limit must differ from start; negative pairs work as well.
    k[0] = -0.25f / (limit - start);
    k[1] = -2.0f * (2.0f * limit - start) * k[0];
    k[2] = start * start * k[0];
}

/** (limit - start, start, 1 / (limit - start)) of a sine knee. */
void sineConstants (float* k, float limit, float start)
{
    k[0] = limit - start;
    k[1] = start;
    k[2] = 1.0f / (limit - start);
}

inline float quadratic (const float* k, float x)
{
    return (x * k[0] + k[1]) * x + k[2];
}
} // namespace

void Clipper::configure (int newMode, float a, float b, float c, float d)
{
    mode = newMode;
    switch (mode)
    {
        case 0:
            upperThreshold = a;
            lowerThreshold = b;
            break;
        case 1:
        case 4:
            // For the knee modes a and b are the upper and lower limits, c and d the points where
            // the knees begin. In mode 0, a and b are the thresholds themselves.
            upperThreshold = c;
            upperKneeEnd = 2.0f * a - c;
            upperLimit = a;
            kneeConstants (upperConstants, a, c);
            lowerThreshold = d;
            lowerKneeEnd = 2.0f * b - d;
            lowerLimit = b;
            kneeConstants (lowerConstants, b, d);
            break;
        case 2:
            upperThreshold = c;
            upperLimit = a;
            // The sine reaches its top a quarter period after the threshold: limit 1 and start 0.5
            // end the knee at about 1.285.
            upperKneeEnd = c + (a - c) * kHalfPi;
            sineConstants (upperConstants, a, c);
            lowerThreshold = d;
            lowerLimit = b;
            lowerKneeEnd = d + (b - d) * kHalfPi;
            sineConstants (lowerConstants, b, d);
            break;
        case 3:
            upperThreshold = c;
            upperKneeEnd = 2.0f * a - c;
            upperLimit = a;
            // Mode 3 keeps its upper-side parabola in lowerConstants: (x - c)^2 / (4 (a - c)),
            // which is x minus the knee. At the knee end it equals a - c, so it joins x -
            // upperLimit without a step.
            lowerConstants[0] = 0.25f / (a - c);
            lowerConstants[1] = -2.0f * c * lowerConstants[0];
            lowerConstants[2] = c * c * lowerConstants[0];
            break;
        default: break;
    }
}

float Clipper::hardSample (float x) const
{
    if (x > upperThreshold) return upperThreshold;
    // Written as a negation so that NaN also comes out as lowerThreshold.
    if (!(x >= lowerThreshold)) return lowerThreshold;
    return x;
}

float Clipper::kneeSample (float x) const
{
    // NaN fails both outer comparisons here and is returned unchanged, unlike in hardSample.
    if (x > upperThreshold)
        return x >= upperKneeEnd ? upperLimit : quadratic (upperConstants, x);
    if (x < lowerThreshold)
        return x > lowerKneeEnd ? quadratic (lowerConstants, x) : lowerLimit;
    return x;
}

float Clipper::sineSample (float x) const
{
    if (x > upperThreshold)
        return x >= upperKneeEnd ? upperLimit
                                 : upperConstants[1] + upperConstants[0] * std::sin ((x - upperConstants[1]) * upperConstants[2]);
    if (x < lowerThreshold)
        return x > lowerKneeEnd ? lowerConstants[1] + lowerConstants[0] * std::sin ((x - lowerConstants[1]) * lowerConstants[2])
                                : lowerLimit;
    return x;
}

// Only the upper side is looked at: anything at or below upperThreshold, negative peaks included,
// gives 0, and so does NaN.
float Clipper::residualSample (float x) const
{
    if (x > upperKneeEnd) return x - upperLimit;
    if (x > upperThreshold) return quadratic (lowerConstants, x);
    return 0.0f;
}

float Clipper::gainSample (float x) const
{
    // The division is kept away from zero only if the thresholds lie on either side of it. With
    // limit 1, an input of 2 gives 0.5.
    if (x > upperThreshold || x < lowerThreshold) return kneeSample (x) / x;
    return 1.0f;
}

float Clipper::curve (float x) const
{
    switch (mode)
    {
        case 0: return hardSample (x);
        case 1: return kneeSample (x);
        case 2: return sineSample (x);
        case 3: return residualSample (x);
        case 4: return gainSample (x);
        default: return x;
    }
}

template <typename Curve>
static void applyCurve (float* buffer, int count, Curve curve)
{
    for (int i = 0; i < count; ++i)
        buffer[i] = curve (buffer[i]);
}

namespace
{
/** Lane by lane: a where mask is set, else b. */
inline __m128 select (__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128 quadratic4 (const float* k, __m128 x)
{
    // Keep the operation order of quadratic, or lane and scalar results may round differently.
    return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (k[0])), _mm_set1_ps (k[1])), x),
                       _mm_set1_ps (k[2]));
}

/**
    As applyCurve, four samples at a time through lanes, the rest through curve. Each lane works out
    every branch's value with the scalar operations in the same order and keeps the one the branches
    choose, so the result is the scalar one; samples near the thresholds do not cost mispredictions.
*/
template <typename Lanes, typename Curve>
void applyCurveInLanes (float* buffer, int count, Lanes lanes, Curve curve)
{
    int i = 0;
    // Unaligned loads and stores accept any buffer address; a count of 10 takes two groups here
    // and leaves two samples for the scalar loop.
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (buffer + i, lanes (_mm_loadu_ps (buffer + i)));
    for (; i < count; ++i)
        buffer[i] = curve (buffer[i]);
}
} // namespace

__m128 Clipper::hardLanes (__m128 x) const
{
    const __m128 upper = _mm_set1_ps (upperThreshold);
    const __m128 lower = _mm_set1_ps (lowerThreshold);
    // The not-greater-or-equal compare is true for NaN, matching the negated test in hardSample; a
    // plain less-than would let NaN through.
    return select (_mm_cmpgt_ps (x, upper), upper, select (_mm_cmpnge_ps (x, lower), lower, x));
}

__m128 Clipper::kneeLanes (__m128 x) const
{
    const __m128 up = select (_mm_cmpge_ps (x, _mm_set1_ps (upperKneeEnd)), _mm_set1_ps (upperLimit),
                              quadratic4 (upperConstants, x));
    const __m128 down = select (_mm_cmpgt_ps (x, _mm_set1_ps (lowerKneeEnd)), quadratic4 (lowerConstants, x),
                                _mm_set1_ps (lowerLimit));
    // The upper test is outermost because kneeSample makes it first.
    return select (_mm_cmpgt_ps (x, _mm_set1_ps (upperThreshold)), up,
                   select (_mm_cmplt_ps (x, _mm_set1_ps (lowerThreshold)), down, x));
}

__m128 Clipper::residualLanes (__m128 x) const
{
    const __m128 knee = select (_mm_cmpgt_ps (x, _mm_set1_ps (upperThreshold)), quadratic4 (lowerConstants, x),
                                _mm_setzero_ps());
    return select (_mm_cmpgt_ps (x, _mm_set1_ps (upperKneeEnd)), _mm_sub_ps (x, _mm_set1_ps (upperLimit)), knee);
}

void Clipper::process (float* buffer, int count) const
{
    // One loop per mode, so that the mode is not tested per sample.
    switch (mode)
    {
        case 0:
            applyCurveInLanes (buffer, count, [this] (__m128 x) { return hardLanes (x); },
                               [this] (float x) { return hardSample (x); });
            break;
        case 1:
            applyCurveInLanes (buffer, count, [this] (__m128 x) { return kneeLanes (x); },
                               [this] (float x) { return kneeSample (x); });
            break;
        case 2: applyCurve (buffer, count, [this] (float x) { return sineSample (x); }); break;
        case 3:
            applyCurveInLanes (buffer, count, [this] (__m128 x) { return residualLanes (x); },
                               [this] (float x) { return residualSample (x); });
            break;
        case 4: applyCurve (buffer, count, [this] (float x) { return gainSample (x); }); break;
        default: break;
    }
}

// Returns the sum of the absolute changes, not their mean, so it grows with count; an empty buffer
// gives 0.
float Clipper::processMeasured (float* buffer, int count) const
{
    float removed = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float y = curve (buffer[i]);
        removed += std::fabs (buffer[i] - y);
        buffer[i] = y;
    }
    return removed;
}

void Clipper::processDifference (float* buffer, int count) const
{
    // In other modes the buffer is left as it was, not zeroed. In mode 1 it becomes what must be
    // added to the input to clip it: -1 for an input of 2 with limit 1.
    if (mode != 1) return;
    for (int i = 0; i < count; ++i)
        buffer[i] = kneeSample (buffer[i]) - buffer[i];
}

void Clipper::processScaledAdd (float* buffer, float gain, int count) const
{
    // Mode 4 is left out because its curve yields a gain factor, not a signal.
    if (mode < 0 || mode > 3) return;
    // The gain drives only the curve, not the sample it is added to: in mode 0 with thresholds of
    // 1 and -1, gain 4 turns 0.5 into 0.5 + 1 = 1.5.
    for (int i = 0; i < count; ++i)
        buffer[i] += curve (gain * buffer[i]);
}
