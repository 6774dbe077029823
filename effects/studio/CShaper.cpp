/*
 * Turns a handful of control points into a lookup table and shapes samples by reading it.
 * setPoints() stores points only; build() then squares them onto the curve, inverts the curve at
 * 1023 inputs by bisection and derives the slope used from 1 upward. shape() reads just those
 * results, so new points have no effect on the sound until build() runs. The named curves are
 * built once by sharedShaper() and then shared read-only.
 */
#include "effects/studio/CShaper.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
struct CurveRecord
{
    const char* name;
    int count;
    // The longest curves here, 2 Bits and Cook, use all 24; a longer one needs this bound raised.
    CurvePoint points[24];
};

// The control points as drawn; CShaper::build transforms them.
const CurveRecord kCurves[kShaperCurveCount] = {
    {"Warm", 3, {{0, 1}, {0.37561977f, 0.27804878f}, {1, 0.28292683f}}},
    {"Heat", 4, {{0, 1}, {0.28292683f, 0.34634146f}, {0.28293684f, 0.34146342f}, {1, 0.36585367f}}},
    {"BURN", 5, {{0, 1}, {0.21463415f, 0.4097561f}, {0.2195122f, 0.4097561f}, {0.2195222f, 0.40487805f}, {1, 0.4097561f}}},
    {"Fuzzy", 11, {{0, 1}, {1e-05f, 0.80487806f}, {0.2f, 0.80487806f}, {0.20001f, 0.60487807f},
                   {0.40487805f, 0.6097561f}, {0.40488806f, 0.4f}, {0.6f, 0.38536584f}, {0.60001004f, 0.2195122f},
                   {0.7853659f, 0.21463415f}, {0.8195122f, 0}, {1, 0}}},
    {"Scorch", 5, {{0, 1}, {0.30243903f, 0.7414634f}, {0.49268293f, 0}, {0.702439f, 0.7414634f}, {1, 1}}},
    {"Loud", 4, {{0, 1}, {0.49268293f, 0.15121952f}, {0.6f, 0}, {1, 0}}},
    {"Glow", 3, {{0, 1}, {1e-05f, 0}, {1, 1}}},
    {"Roast", 5, {{0, 0.64878047f}, {0.107317075f, 0.7121951f}, {0.23414634f, 0.57560974f},
                  {0.41951218f, 0.77560973f}, {1, 0}}},
    {"Toast", 2, {{0, 0.49756098f}, {1, 0.49268293f}}},
    {"2 Bits", 24, {{0, 1}, {1e-05f, 0.9268293f}, {3e-05f, 0.8585366f}, {0.087804876f, 0.85365856f},
                    {0.15121952f, 0.85365856f}, {0.15122952f, 0.7707317f}, {0.15123951f, 0.6926829f},
                    {0.29268292f, 0.6926829f}, {0.30731708f, 0.69756097f}, {0.3073271f, 0.57560974f},
                    {0.31219512f, 0.54146343f}, {0.44390243f, 0.5512195f}, {0.45365855f, 0.5512195f},
                    {0.45366856f, 0.39512196f}, {0.46829268f, 0.38536584f}, {0.61463416f, 0.3902439f},
                    {0.6292683f, 0.3804878f}, {0.6292783f, 0.23414634f}, {0.6292883f, 0.2292683f},
                    {0.7853659f, 0.2292683f}, {0.79512197f, 0.22439024f}, {0.795132f, 0}, {0.795142f, 0}, {1, 0}}},
    {"Torch", 6, {{0, 0.55609757f}, {0.2195122f, 0.2f}, {0.45365855f, 0.55609757f}, {0.45852658f, 0.55609757f},
                  {0.4585366f, 0.55609757f}, {1, 0}}},
    {"Bake", 3, {{0, 1}, {0.5219512f, 0.35609755f}, {1, 0.14146341f}}},
    {"Ignite", 5, {{0, 0}, {0.43414634f, 1}, {0.51707315f, 1}, {0.60487807f, 1}, {1, 0}}},
    {"Gater", 5, {{0, 1}, {0.15609756f, 1}, {0.34634146f, 1}, {0.4097661f, 0.30731708f}, {1, 0}}},
    {"Psycho", 5, {{0, 0}, {1e-05f, 1}, {0.058536585f, 1}, {0.6926829f, 1}, {1, 1}}},
    {"Cook", 24, {{0, 1}, {0.048780486f, 0.9268293f}, {0.048790485f, 0.9268293f}, {0.15609756f, 0.9170732f},
                  {0.1609756f, 0.91219515f}, {0.1902439f, 0.8f}, {0.1902539f, 0.8f}, {0.33657536f, 0.80487806f},
                  {0.33658537f, 0.7902439f}, {0.36097562f, 0.62439024f}, {0.36585367f, 0.62439024f},
                  {0.49754095f, 0.6439024f}, {0.49755096f, 0.6292683f}, {0.49756098f, 0.48292682f},
                  {0.497571f, 0.46341464f}, {0.64877045f, 0.43414634f}, {0.64878047f, 0.42439026f},
                  {0.6926829f, 0.25365853f}, {0.69269294f, 0.24390244f}, {0.80486804f, 0.23414634f},
                  {0.80487806f, 0.23414634f}, {0.8195122f, 0.09756097f}, {0.8195222f, 0.09268293f}, {1, 0}}},
    {"Blaze", 6, {{0, 1}, {0.4292683f, 0.31219512f}, {0.6f, 0}, {0.60001004f, 0.37560976f}, {0.9756098f, 0}, {1, 1}}},
    {"Smoke", 6, {{0, 1}, {0.09268293f, 0.5512195f}, {0.28292683f, 0.28780487f}, {0.45365855f, 0.17560975f},
                  {0.99999f, 0.1609756f}, {1, 1}}},
    {"MELT", 5, {{0, 0}, {0.22439024f, 0.024390243f}, {0.49756098f, 0}, {0.7512195f, 0}, {1, 0}}},
    {"TopKill", 5, {{0, 1}, {0.50731707f, 0}, {0.52682924f, 0}, {0.99999f, 0}, {1, 0}}},
    {"Tube", 5, {{0, 1}, {0.2f, 0}, {0.83902436f, 0}, {0.8390344f, 1}, {1, 0.3219512f}}},
    {"Valve", 5, {{0, 1}, {1e-05f, 0.27317074f}, {0.36585367f, 0}, {0.47804877f, 1}, {1, 0.27804878f}}},
};

// Ends the search when float precision cannot bring x within the tolerance, as on a nearly
// vertical stretch; the last estimate is then used.
constexpr int kBisectionLimit = 300;
constexpr float kBisectionTolerance = 1e-6f;
} // namespace

CShaper::CShaper()
{
    // Squaring maps (0, 1) to (0, 0) and (1, 0) to (1, 1), a straight line with output equal to
    // input.
    const CurvePoint identity[2] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    setPoints(identity, 2);
    build();
}

void CShaper::setPoints(const CurvePoint* newPoints, int newCount)
{
    if (newCount < 2)
    {
        // newPoints is not read on this path, and points[1].y keeps its earlier value.
        count = 2;
        points[0] = {0.0f, 1.0f};
        points[1].x = 1.0f;
        return;
    }
    count = newCount < kMaxPoints ? newCount : kMaxPoints;
    std::memcpy(points, newPoints, sizeof(CurvePoint) * size_t(count));
}

void CShaper::transformPoints()
{
    // y runs downward in the drawing: (0.5, 0.5) becomes (0.25, 0.25), and y = 0 becomes full
    // output 1.
    for (int i = 0; i < count; ++i)
        transformed[i] = {points[i].x * points[i].x, (1.0f - points[i].y) * (1.0f - points[i].y)};
}

float CShaper::lookupBezier(float x) const
{
    // Halving the range of t needs the curve's x to rise with t, so the control points must be
    // stored in ascending x.
    float low = 0.0f, high = 1.0f, t = 0.5f;
    CurvePoint p;
    for (int n = 0; n < kBisectionLimit; ++n)
    {
        p = evaluateBezier(transformed, 0, count - 1, t);
        if (std::fabs(p.x - x) <= kBisectionTolerance) break;
        if (p.x > x)
            high = t;
        else
            low = t;
        t = (low + high) * 0.5f;
    }
    return p.y;
}

float CShaper::lookupBSpline(float x, const Knot* knots) const
{
    // A clamped cubic over count points has count - 3 segments, so t runs from 0 to count - 3:
    // five points search 0..2, starting at 1.
    float low = 0.0f, high = float(count - 3), t = high * 0.5f;
    CurvePoint p;
    for (int n = 0; n < kBisectionLimit; ++n)
    {
        p = evaluateBSpline(knots, count - 1, order, t, transformed);
        if (std::fabs(p.x - x) <= kBisectionTolerance) break;
        if (p.x > x)
            high = t;
        else
            low = t;
        t = (low + high) * 0.5f;
    }
    return p.y;
}

void CShaper::build()
{
    transformPoints();
    // 1/1024 is a power of two, so the repeated addition is exact and x equals i / 1024 at entry
    // i.
    float x = 0.0f;
    // The cubic needs at least four points; Warm, Glow, Toast and Bake have fewer and take the
    // Bezier path.
    if (count < order)
    {
        for (int i = 1; i < 1024; ++i)
            table[i] = lookupBezier(x += 1.0f / 1024.0f);
    }
    else
    {
        // A clamped spline uses count + order knots, at most 54 here, within the 58 allocated.
        Knot knots[kMaxPoints + 8];
        makeClampedKnots(knots, count - 1, order);
        for (int i = 1; i < 1024; ++i)
            table[i] = lookupBSpline(x += 1.0f / 1024.0f, knots);
    }
    // Zero input must give zero output whatever the first point says: Ignite's curve starts at 1,
    // and without this line silence would come out at full level.
    table[0] = 0.0f;

    const CurvePoint& a = transformed[count - 2];
    const CurvePoint& b = transformed[count - 1];
    // Two end points with the same x would divide by zero, so only the direction is kept.
    if (a.x != b.x)
        slope = (a.y - b.y) / (a.x - b.x);
    else
        slope = a.y < b.y ? 1.0f : -1.0f;
    // Smoke ends by falling from about 0.70 to 0 across 0.00002 of x, a slope in the tens of
    // thousands that is held at -2; an input of 1.5 then gives 0 - 2 x 0.5 = -1.
    slope = slope < -2.0f ? -2.0f : (slope > 2.0f ? 2.0f : slope);
    lastY = b.y;
    // The table ends where the continuation beyond 1 starts, so the curve has no step at 1
    // (extrapolating the last two entries left one where a curve falls steeply into its end).
    table[1024] = lastY;
}

float CShaper::shape(float v) const
{
    const float m = std::fabs(v);
    float y;
    if (m < 1.0f)
    {
        // m x 2^24 in fixed point: 10 bits of table index, 14 bits of fraction.
        const uint32_t p = uint32_t(double(m) * 16777216.0 + 0.5);
        // For m = 0.3, p is 5033165, so k is 307 and the remainder 3277 gives a fraction of 0.2
        // toward entry 308.
        const uint32_t k = p >> 14;
        if (k < 1024)
            y = table[k] + (table[k + 1] - table[k]) * float(p & 16383u) * (1.0f / 16384.0f);
        else
            y = table[1024];
    }
    else
    {
        // Magnitudes of 1 and above (and NaN) continue along the last segment.
        y = lastY + slope * (m - 1.0f);
    }
    return v < 0.0f ? -y : y;
}

void CShaper::process(const float* in, float* out, int n) const
{
    for (int i = 0; i < n; ++i)
        out[i] = shape(in[i]);
}

const char* getShaperName(int n)
{
    return n >= 0 && n < kShaperCurveCount ? kCurves[n].name : "";
}

const CShaper& sharedShaper(int n)
{
    // Initialisation of a local static is thread-safe, so concurrent first callers wait for one
    // build. That call does 22 x 1023 bisections; later ones just index, with n below 0 or above
    // 21 clamped to the nearest curve.
    static const std::array<CShaper, kShaperCurveCount> shapers = [] {
        std::array<CShaper, kShaperCurveCount> built;
        for (int i = 0; i < kShaperCurveCount; ++i)
        {
            built[size_t(i)].setPoints(kCurves[i].points, kCurves[i].count);
            built[size_t(i)].build();
        }
        return built;
    }();
    return shapers[size_t(n < 0 ? 0 : (n >= kShaperCurveCount ? kShaperCurveCount - 1 : n))];
}
