#include "content/groove/GrooveQuantizer.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Whether the gravity setting v keeps a step at distance x (grid units) where it is. */
bool gravityExcludes(float v, double x)
{
    if (v < 0.0f) return true;
    const double c = std::min(static_cast<double>(v), 1.0);
    const double d = c - 0.5;
    if (std::fabs(d) < 0.001) return false;
    return d > 0.0 ? std::fabs(x) <= d : std::fabs(x) >= c;
}

double swingOffset(const GrooveSettings& g, int k, double grid)
{
    const double s = std::clamp(static_cast<double>(g.swing), 0.0, 1.0);
    if (k % 2 == 1 && k >= 0 && k < 10001 && std::fabs(s) >= 0.001) return std::clamp(grid, 0.0001, 2.0) * 0.5 * s;
    return 0.0;
}

/** The template's onsets in beats, repeated over a loop of loopBeats. */
int templatePoints(const GrooveSettings& g, double loopBeats, double* points, int capacity)
{
    const int real = g.getStepCount() - 1;
    if (real < 2 || !(g.ticksPerQuarter > 0.0f)) return 0;
    const double beats = g.getLengthInBeats();
    // A template longer than any loop (or of no real length) gives no points.
    if (!(beats > 0.0) || beats > 1000.0) return 0;
    const int e = static_cast<int>(beats + 0.999);
    const double b = std::clamp(loopBeats, 0.0, 1000.0);
    const double tpq = g.ticksPerQuarter;
    int n = 0;
    if (g.steps[0].begin != 0 && n < capacity) points[n++] = g.steps[static_cast<size_t>(real - 1)].begin / tpq - e;
    for (int f = 0;; ++f)
    {
        for (int i = 0; i < real && n < capacity; ++i)
            points[n++] = g.steps[static_cast<size_t>(i)].begin / tpq + f * e;
        if (f * e >= b || n >= capacity) break;
    }
    return n;
}
} // namespace

GrooveQuantizer::GrooveQuantizer(const GrooveSettings* g, double loopBeats)
{
    if (g == nullptr || !(g->grooveOn > 0.5f)) return;
    settings = g;
    grid = g->getGridBeats();
    pointCount = g->templateOn > 0.5f ? templatePoints(*g, loopBeats, points, kMaxPoints) : 0;
}

double GrooveQuantizer::targetOffset(double m) const
{
    if (pointCount >= 2)
    {
        // A step at or after the last onset stays where it is.
        if (m >= points[pointCount - 1]) return 0.0;
        int j = 0;
        while (j + 1 < pointCount && points[j + 1] <= m)
            ++j;
        const double before = points[j] - m;
        const double after = j + 1 < pointCount ? points[j + 1] - m : before;
        return m < points[0] ? before : (std::fabs(after) < std::fabs(before) ? after : before);
    }
    if (pointCount == 1 || !(settings->snapOn > 0.5f) || std::fabs(grid) < 0.001) return 0.0;
    const double cell = m / grid + 0.499;
    // A position beyond any integer grid index (hostile values) stays where it is.
    if (!(std::fabs(cell) < 1e9)) return 0.0;
    const int k = static_cast<int>(cell);
    return gravityExcludes(settings->gravity, (k * grid - m) / grid) ? 0.0 : k * grid - m + swingOffset(*settings, k, grid);
}

int64_t GrooveQuantizer::stepShift(int64_t begin, int64_t end, int64_t length, double tpq) const
{
    if (settings == nullptr || !(tpq > 0.0) || begin == end || begin == length) return 0;
    const double o = targetOffset(static_cast<double>(begin) / tpq);
    if (std::fabs(o) < 0.001) return 0;
    const bool noGrid = std::fabs(grid) < 0.001;
    double a = 2.0 * std::clamp(static_cast<double>(settings->snapStrength), 0.0, 1.0) - 1.0;
    if (noGrid) a = std::fabs(a);
    double u = a * o;
    if (a < 0.0 && std::fabs(a * o) + std::fabs(o) >= grid / 2) u = o >= 0.0 ? o - grid / 2 : o + grid / 2;
    // The shift stays within one loop length (or the int range), whatever the settings held.
    const double ticks = std::floor(u * tpq + 0.5);
    const double bound = length > 0 ? static_cast<double>(length) : 2147483647.0;
    if (!std::isfinite(ticks)) return 0;
    return static_cast<int64_t>(std::clamp(ticks, -bound, bound));
}
