#include "content/groove/SlicedLoopOsc.h"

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
    const int e = static_cast<int>(g.getLengthInBeats() + 0.999);
    if (e < 1) return 0;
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

void SlicedLoopOsc::applyGroove(Loop& loop, const GrooveSettings* g, double shiftBeats, bool legato)
{
    SliceSequence* s = loop.sequence.get();
    if (s == nullptr || s->getStepCount() < 1 || !(s->ticksPerQuarter > 0.0f)) return;
    s->sortSteps(true);
    const double tpq = s->ticksPerQuarter;
    const int32_t length = s->getLengthInTicks();

    if (g != nullptr && g->grooveOn > 0.5f)
    {
        const float t = g->thinning;
        if (t > 0.01f)
            for (int i = s->getStepCount() - 2; i >= 0; --i)
            {
                const double p = s->steps[static_cast<size_t>(i)].begin / tpq;
                const double half = static_cast<int>(p * 2.0 + 0.499) * 0.5;
                if (std::fabs(p - half) > (1.05 - t) * 0.25) s->removeAt(i);
            }

        constexpr int kMaxPoints = 512;
        double points[kMaxPoints];
        const int pointCount = g->templateOn > 0.5f ? templatePoints(*g, s->getLengthInBeats(), points, kMaxPoints) : 0;
        const double grid = g->getGridBeats();
        const bool noGrid = std::fabs(grid) < 0.001;
        for (int i = 0; i + 1 < s->getStepCount(); ++i)
        {
            SliceSequenceStep& step = s->steps[static_cast<size_t>(i)];
            const double m = step.begin / tpq;
            double o = 0.0;
            if (pointCount >= 2)
            {
                if (m < points[pointCount - 1])
                {
                    int j = 0;
                    while (j + 1 < pointCount && points[j + 1] <= m)
                        ++j;
                    const double before = points[j] - m;
                    const double after = j + 1 < pointCount ? points[j + 1] - m : before;
                    o = m < points[0] ? before : (std::fabs(after) < std::fabs(before) ? after : before);
                }
            }
            else if (pointCount == 1 || !(g->snapOn > 0.5f) || noGrid)
                o = 0.0;
            else
            {
                const int k = static_cast<int>(m / grid + 0.499);
                o = gravityExcludes(g->gravity, (k * grid - m) / grid) ? 0.0 : k * grid - m + swingOffset(*g, k, grid);
            }
            if (std::fabs(o) < 0.001 || step.begin == step.end || step.begin == length) continue;
            double a = 2.0 * g->snapStrength - 1.0;
            if (noGrid) a = std::fabs(a);
            double u = a * o;
            if (a < 0.0 && std::fabs(a * o) + std::fabs(o) >= grid / 2) u = o >= 0.0 ? o - grid / 2 : o + grid / 2;
            step.shiftWrapped(static_cast<int32_t>(std::floor(u * tpq + 0.5)), length);
        }
        s->sortSteps(false);
        if (legato) s->extendToNextOnset();
        s->steps.back().end = 0;
    }

    // The groove offset moves every step, wrapped within the loop.
    const auto shift = static_cast<int32_t>(shiftBeats * tpq);
    if (shift != 0)
    {
        for (int i = 0; i + 1 < s->getStepCount(); ++i)
            if (loop.getSlice(s->steps[static_cast<size_t>(i)].sliceIndex) != nullptr)
                s->steps[static_cast<size_t>(i)].shiftWrapped(shift, length);
        s->sortSteps(false);
        s->steps.back().end = 0;
    }
}

std::unique_ptr<SliceSequence> SlicedLoopOsc::computeGroovedSequence(const GrooveSettings& grooves, const Loop& loop)
{
    if (loop.sequence == nullptr) return nullptr;
    Loop work;
    work.copyFrom(loop, nullptr, false);
    applyGroove(work, &grooves, grooves.getShiftBeats(120.0), false);
    return std::make_unique<SliceSequence>(*work.sequence);
}
