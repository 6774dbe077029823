// Generates effects/circuits/CorrectionTables.cpp, the correction tables of the analog-prototype
// biquad design (designBiquadFromAnalog).
//
// Objective. A second-order analog section, normalised (denominator s^2 + D w0 s + w0^2,
// numerator divided by its gain), is described by the class of its numerator and the table
// coordinates u = log1000(1000 f0 / fs), v = log100(10 D), and by class dB40 = 40 log10 p1,
// dB20 = 20 log10 p1, vp = log100(10 |p2|). The design rebuilds the section from corrected
// values (w0 x T0, D x T2 or x T1 for class 0, and p2 replaced by T1, or |p2| x T1 for classes
// 4 to 6) with its numerator's s^2 term set to the analog magnitude m at fs/2, and maps it by
// the plain bilinear transform. For every grid point the generator picks the factors that
// minimise the mean squared difference of the natural-log magnitudes of that digital section
// and of the analog prototype, at 64 frequencies spaced logarithmically from fs/10000 to
// 0.499 fs (magnitudes floored at 1e-6). DC and fs/2 are exact by construction, so the fit
// shapes the band between them. Where the error is within 5 % of that at the neighbouring grid
// point's solution (a valley of near-equal minima, as where a pole and a zero cancel), the
// neighbour's solution is kept, so that the tables stay smooth for interpolation. The search is Nelder-Mead from the neighbouring grid point's
// solution (continuation along the grid), and from a small scan of starting values. The four-dimensional
// set is then made consistent across all its axes (smoothAcrossAxes): continuation runs along the last
// axis only, so neighbours across the other axes may sit on different branches of a valley, and a
// section between them would be interpolated from both.
//
// Build and run:
//   g++ -std=c++20 -O2 -pthread -o correction_tables correction_tables.cpp
//   ./correction_tables > ../../effects/circuits/CorrectionTables.cpp

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace
{
using C = std::complex<double>;
constexpr double kFs = 48000.0;
constexpr double kPi = std::numbers::pi;
constexpr int kFrequencies = 64;

struct Axis
{
    const char* name;
    int count;
    double first;
    double step;
    double at (int i) const { return first + step * i; }
};

/** A correction set: class, its axes (first to last) and how many tables. */
struct TableSet
{
    const char* name;
    int sectionClass; // 0, 1, 2, 3, 4 (for 4..6), 7, 8
    std::vector<Axis> axes;
    /** Whether the fitted solutions are afterwards made consistent across every axis (smoothAcrossAxes). */
    bool smoothed = false;
};

/** The normalised analog prototype at one grid point. */
struct Prototype
{
    double n2, n1, n0; // numerator s^2, s, 1
    double w0, damping;
    double p1, p2;
};

C evaluate (double n2, double n1, double n0, double d2, double d1, double d0, C s)
{
    return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
}

Prototype prototypeAt (int sectionClass, const std::vector<double>& coord)
{
    Prototype p {};
    const double u = coord[0];
    p.w0 = 2.0 * kPi * kFs * std::pow (1000.0, u - 1.0);
    const double v = coord.back();
    p.damping = std::pow (100.0, v) / 10.0;
    const double w = p.w0;
    switch (sectionClass)
    {
        case 0: p.n2 = 1.0; break;
        case 1: p.n0 = w * w; break;
        case 2: p.n1 = w; break;
        case 3:
            p.p1 = std::pow (10.0, coord[1] / 40.0);
            p.n2 = p.p1 * p.p1;
            p.n0 = w * w;
            break;
        case 4:
            p.p1 = std::pow (10.0, coord[1] / 40.0);
            p.p2 = std::pow (100.0, coord[2]) / 10.0;
            p.n2 = p.p1 * p.p1;
            p.n1 = p.p2 * p.p1 * w;
            p.n0 = w * w;
            break;
        case 7:
            p.p1 = std::pow (10.0, coord[1] / 20.0);
            p.n1 = p.p1 * w;
            p.n0 = w * w;
            break;
        default: // 8
            p.p1 = std::pow (10.0, coord[1] / 20.0);
            p.n2 = 1.0;
            p.n1 = p.p1 * w;
            break;
    }
    return p;
}

/** The fit: x = (ln T0, T1 or ln T1, ln T2); returns the squared log-magnitude error. */
struct Fit
{
    int sectionClass;
    Prototype p;
    double m;
    std::array<double, kFrequencies> target;
    std::array<double, kFrequencies> warped;

    Fit (int c, const Prototype& proto) : sectionClass (c), p (proto)
    {
        m = std::abs (evaluate (p.n2, p.n1, p.n0, 1.0, p.damping * p.w0, p.w0 * p.w0, C (0.0, kPi * kFs)));
        for (int i = 0; i < kFrequencies; ++i)
        {
            const double f = kFs * 1e-4 * std::pow (0.499 / 1e-4, double (i) / (kFrequencies - 1));
            target[size_t (i)] = std::log (std::max (
                std::abs (evaluate (p.n2, p.n1, p.n0, 1.0, p.damping * p.w0, p.w0 * p.w0, C (0.0, 2.0 * kPi * f))), 1e-6));
            warped[size_t (i)] = 2.0 * kFs * std::tan (kPi * f / kFs);
        }
    }

    /** The three table values for a parameter vector. */
    std::array<double, 3> tables (const std::array<double, 3>& x) const
    {
        if (sectionClass == 0) return {std::exp (x[0]), std::exp (x[1]), 0.0};
        if (sectionClass == 4) return {std::exp (x[0]), std::exp (x[1]), std::exp (x[2])};
        return {std::exp (x[0]), x[1], std::exp (x[2])};
    }

    double error (const std::array<double, 3>& x) const
    {
        const auto t = tables (x);
        const double w = p.w0 * t[0];
        const double d = sectionClass == 0 ? p.damping * t[1] : p.damping * t[2];
        double n2 = m, n1 = 0.0, n0 = 0.0;
        const double p2 = sectionClass == 4 ? p.p2 * t[1] : t[1];
        if (sectionClass != 0) n1 = std::sqrt (m) * p2 * w;
        if (sectionClass == 1 || sectionClass == 3 || sectionClass == 4 || sectionClass == 7) n0 = w * w;
        double sum = 0.0;
        for (int i = 0; i < kFrequencies; ++i)
        {
            const double h = std::abs (evaluate (n2, n1, n0, 1.0, d * w, w * w, C (0.0, warped[size_t (i)])));
            const double e = std::log (std::max (h, 1e-6)) - target[size_t (i)];
            sum += e * e;
        }
        return std::isfinite (sum) ? sum / kFrequencies : 1e300;
    }
};

/** Nelder-Mead over the first n coordinates. */
std::array<double, 3> minimise (const std::function<double (const std::array<double, 3>&)>& f,
                                std::array<double, 3> start, int n, double scale, int budget)
{
    std::vector<std::array<double, 3>> simplex (size_t (n + 1), start);
    std::vector<double> value (size_t (n + 1));
    for (int i = 0; i < n; ++i)
        simplex[size_t (i + 1)][size_t (i)] += scale;
    for (int i = 0; i <= n; ++i)
        value[size_t (i)] = f (simplex[size_t (i)]);
    for (int iter = 0; iter < budget; ++iter)
    {
        std::vector<int> order (size_t (n + 1));
        for (int i = 0; i <= n; ++i)
            order[size_t (i)] = i;
        std::sort (order.begin(), order.end(), [&] (int a, int b) { return value[size_t (a)] < value[size_t (b)]; });
        const int best = order[0], worst = order[size_t (n)], second = order[size_t (n - 1)];
        if (value[size_t (worst)] - value[size_t (best)] < 1e-14) break;
        std::array<double, 3> centre {};
        for (int i = 0; i <= n; ++i)
            if (i != worst)
                for (int k = 0; k < n; ++k)
                    centre[size_t (k)] += simplex[size_t (i)][size_t (k)] / n;
        auto along = [&] (double t) {
            std::array<double, 3> x = centre;
            for (int k = 0; k < n; ++k)
                x[size_t (k)] = centre[size_t (k)] + t * (simplex[size_t (worst)][size_t (k)] - centre[size_t (k)]);
            return x;
        };
        const auto r = along (-1.0);
        const double fr = f (r);
        if (fr < value[size_t (best)])
        {
            const auto e = along (-2.0);
            const double fe = f (e);
            simplex[size_t (worst)] = fe < fr ? e : r;
            value[size_t (worst)] = std::min (fe, fr);
        }
        else if (fr < value[size_t (second)])
        {
            simplex[size_t (worst)] = r;
            value[size_t (worst)] = fr;
        }
        else
        {
            const auto c = along (fr < value[size_t (worst)] ? -0.5 : 0.5);
            const double fc = f (c);
            if (fc < std::min (fr, value[size_t (worst)]))
            {
                simplex[size_t (worst)] = c;
                value[size_t (worst)] = fc;
            }
            else
                for (int i = 0; i <= n; ++i)
                    if (i != best)
                    {
                        for (int k = 0; k < n; ++k)
                            simplex[size_t (i)][size_t (k)] =
                                simplex[size_t (best)][size_t (k)] + 0.5 * (simplex[size_t (i)][size_t (k)] - simplex[size_t (best)][size_t (k)]);
                        value[size_t (i)] = f (simplex[size_t (i)]);
                    }
        }
    }
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (value[size_t (i)] < value[size_t (best)]) best = i;
    return simplex[size_t (best)];
}

std::vector<double> coordinatesOf (const TableSet& set, size_t flat);
void smoothAcrossAxes (const TableSet& set, std::vector<std::array<double, 3>>& solution);

/** Fits every grid point of one set; values[t][flat index]. */
std::array<std::vector<double>, 3> fitSet (const TableSet& set)
{
    size_t total = 1;
    for (const Axis& a : set.axes)
        total *= size_t (a.count);
    const size_t inner = total / size_t (set.axes[0].count);
    const size_t last = size_t (set.axes.back().count);
    std::array<std::vector<double>, 3> out;
    for (auto& v : out)
        v.assign (total, 0.0);
    const int n = set.sectionClass == 0 ? 2 : 3;
    std::vector<std::array<double, 3>> solutions (total);

    auto slice = [&] (int i0) {
        std::array<double, 3> rowStart {};
        bool haveRowStart = false;
        for (size_t r = 0; r < inner / last; ++r)
        {
            std::array<double, 3> previous = rowStart;
            for (size_t k = 0; k < last; ++k)
            {
                const size_t flat = size_t (i0) * inner + r * last + k;
                std::vector<double> coord (set.axes.size());
                size_t rest = flat;
                for (size_t d = set.axes.size(); d-- > 0;)
                {
                    coord[d] = set.axes[d].at (int (rest % size_t (set.axes[d].count)));
                    rest /= size_t (set.axes[d].count);
                }
                const Fit fit (set.sectionClass, prototypeAt (set.sectionClass, coord));
                const bool anchored = k > 0 || haveRowStart;
                auto f = [&] (const std::array<double, 3>& x) { return fit.error (x); };
                std::vector<std::array<double, 3>> starts;
                if (k > 0 || haveRowStart) starts.push_back (previous);
                const double neutral = set.sectionClass == 0 || set.sectionClass == 4 ? 0.0 : 1.0;
                for (double p : {neutral, 0.5, 2.0, 8.0, 30.0, -1.0})
                    starts.push_back ({0.0, set.sectionClass == 0 || set.sectionClass == 4 ? std::log (std::fabs (p)) : p, 0.0});
                std::array<double, 3> best = starts[0];
                for (const auto& s : starts)
                    if (f (s) < f (best)) best = s;
                best = minimise (f, best, n, 0.1, 600);
                best = minimise (f, best, n, 0.02, 300);
                // Where a pole and a zero cancel, the error has a valley of near-equal minima:
                // keep the neighbour's solution unless the new one is clearly better, so that
                // the table stays smooth for interpolation.
                if (anchored && f (previous) <= 1.05 * f (best) + 1e-9) best = previous;
                const auto t = fit.tables (best);
                for (int j = 0; j < 3; ++j)
                    out[size_t (j)][flat] = t[size_t (j)];
                solutions[flat] = best;
                previous = best;
                if (k == 0)
                {
                    rowStart = best;
                    haveRowStart = true;
                }
            }
        }
    };
    std::vector<std::thread> workers;
    const int threads = 4;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int i0 = t; i0 < set.axes[0].count; i0 += threads)
                slice (i0);
        });
    for (auto& w : workers)
        w.join();
    if (set.smoothed)
    {
        smoothAcrossAxes (set, solutions);
        for (size_t flat = 0; flat < total; ++flat)
        {
            const Fit fit (set.sectionClass, prototypeAt (set.sectionClass, coordinatesOf (set, flat)));
            const auto t = fit.tables (solutions[flat]);
            for (int j = 0; j < 3; ++j)
                out[size_t (j)][flat] = t[size_t (j)];
        }
    }
    return out;
}

/** The coordinates of grid point flat. */
std::vector<double> coordinatesOf (const TableSet& set, size_t flat)
{
    std::vector<double> coord (set.axes.size());
    for (size_t d = set.axes.size(); d-- > 0;)
    {
        coord[d] = set.axes[d].at (int (flat % size_t (set.axes[d].count)));
        flat /= size_t (set.axes[d].count);
    }
    return coord;
}

/** The midpoint between two grid points' coordinates. */
std::vector<double> midpointOf (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> m (a.size());
    for (size_t d = 0; d < a.size(); ++d)
        m[d] = 0.5 * (a[d] + b[d]);
    return m;
}

/**
    Where the error has a valley of near-equal minima, neighbouring grid points fitted along separate
    continuation paths may land on different branches of it; interpolating across such a jump leaves
    the valley (an error of 2 dB where either branch is within 0.4 dB). A pair of neighbours jumps when,
    at their midpoint, their averaged solution fits more than twice as badly as the better of their own
    two solutions. Each sweep visits the grid points with a jump, minimises again from each jumping
    neighbour's solution (and tries that solution as it is), and keeps, among the solutions near the best
    error, the one that interpolates best towards all its neighbours. Sweeps read the previous sweep's
    solutions, so the result does not depend on the order of the work.
*/
void smoothAcrossAxes (const TableSet& set, std::vector<std::array<double, 3>>& solution)
{
    const size_t total = solution.size();
    const size_t dims = set.axes.size();
    std::vector<size_t> stride (dims, 1);
    for (size_t d = dims - 1; d-- > 0;)
        stride[d] = stride[d + 1] * size_t (set.axes[d + 1].count);
    const int n = set.sectionClass == 0 ? 2 : 3;
    auto jumps = [&] (const std::vector<std::array<double, 3>>& at, size_t p, size_t q) {
        const Fit mid (set.sectionClass,
                       prototypeAt (set.sectionClass, midpointOf (coordinatesOf (set, p), coordinatesOf (set, q))));
        std::array<double, 3> average {};
        for (int k = 0; k < 3; ++k)
            average[size_t (k)] = 0.5 * (at[p][size_t (k)] + at[q][size_t (k)]);
        return mid.error (average) > 2.0 * std::min (mid.error (at[p]), mid.error (at[q])) + 1e-7;
    };
    constexpr double kBranchTolerance = 0.01;
    for (int sweep = 0; sweep < 4; ++sweep)
    {
        const std::vector<std::array<double, 3>> previous = solution;
        std::vector<int> changed (total, 0);
        auto visit = [&] (size_t flat) {
            std::vector<size_t> neighbours, jumping;
            size_t rest = flat;
            for (size_t d = dims; d-- > 0;)
            {
                const size_t i = rest % size_t (set.axes[d].count);
                rest /= size_t (set.axes[d].count);
                if (i > 0) neighbours.push_back (flat - stride[d]);
                if (i + 1 < size_t (set.axes[d].count)) neighbours.push_back (flat + stride[d]);
            }
            for (size_t m : neighbours)
                if (jumps (previous, flat, m)) jumping.push_back (m);
            if (jumping.empty()) return;
            const Fit fit (set.sectionClass, prototypeAt (set.sectionClass, coordinatesOf (set, flat)));
            auto f = [&] (const std::array<double, 3>& x) { return fit.error (x); };
            std::vector<std::array<double, 3>> candidates {previous[flat]};
            for (size_t m : jumping)
            {
                // The neighbour's own solution as well: a search from it may slide down the valley
                // to the branch it should stay off.
                candidates.push_back (previous[m]);
                candidates.push_back (minimise (f, previous[m], n, 0.02, 300));
            }
            double best = 1e300;
            for (const auto& c : candidates)
                best = std::min (best, f (c));
            // A solution on the neighbours' branch is kept while its RMS log-magnitude error stays within
            // 0.01 (about 0.09 dB) of the best one's: a slightly worse point beats a jump.
            const double accepted = std::pow (std::sqrt (best) + kBranchTolerance, 2.0);
            // Of those, the one that interpolates best towards every neighbour wins: the least summed
            // error of the averaged solutions at the midpoints.
            std::vector<Fit> midpoints;
            for (size_t m : neighbours)
                midpoints.emplace_back (set.sectionClass,
                                        prototypeAt (set.sectionClass,
                                                     midpointOf (coordinatesOf (set, flat), coordinatesOf (set, m))));
            double nearest = 1e300;
            std::array<double, 3> chosen = previous[flat];
            for (const auto& c : candidates)
            {
                if (f (c) > accepted) continue;
                double spread = 0.0;
                for (size_t j = 0; j < neighbours.size(); ++j)
                {
                    std::array<double, 3> average {};
                    for (int k = 0; k < 3; ++k)
                        average[size_t (k)] = 0.5 * (c[size_t (k)] + previous[neighbours[j]][size_t (k)]);
                    spread += midpoints[j].error (average);
                }
                if (spread < nearest)
                {
                    nearest = spread;
                    chosen = c;
                }
            }
            if (chosen != previous[flat])
            {
                solution[flat] = chosen;
                changed[flat] = 1;
            }
        };
        std::vector<std::thread> workers;
        const int threads = 4;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&, t] {
                for (size_t flat = size_t (t); flat < total; flat += size_t (threads))
                    visit (flat);
            });
        for (auto& w : workers)
            w.join();
        size_t count = 0;
        for (int c : changed)
            count += size_t (c);
        std::fprintf (stderr, "  sweep %d: %zu points moved\n", sweep, count);
        if (count == 0) break;
    }
}

void printArray (const char* name, const std::vector<double>& values)
{
    std::printf ("const double %s[%zu] = {", name, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        std::printf ("%s%.8g", i == 0 ? "\n    " : i % 8 == 0 ? ",\n    " : ", ", values[i]);
    std::printf ("};\n\n");
}
} // namespace

int main()
{
    const Axis u51 {"u", 51, 0.0, 0.02}, u26 {"u", 26, 0.0, 0.04};
    const Axis v25 {"v", 25, 0.0, 0.05}, v31 {"v", 31, 0.0, 0.05}, v11 {"v", 11, 0.0, 0.1}, v13 {"v", 13, 0.0, 0.1};
    const Axis db {"g", 25, -24.0, 2.0}, vp {"vp", 13, 0.0, 0.1};
    const std::vector<TableSet> sets = {
        {"Class0", 0, {u51, v25}},    {"Class1", 1, {u51, v31}},        {"Class2", 2, {u26, v11}},
        {"Class3", 3, {u26, db, v11}}, {"Class4", 4, {u26, db, vp, v13}, true}, {"Class7", 7, {u26, db, v11}},
        {"Class8", 8, {u26, db, v11}},
    };
    std::printf ("// Generated by tools/analog-design/correction_tables.cpp; do not edit.\n\n");
    std::printf ("#include \"effects/circuits/CorrectionTables.h\"\n\n");
    std::printf ("namespace\n{\n");
    for (const TableSet& set : sets)
    {
        std::fprintf (stderr, "fitting %s\n", set.name);
        for (size_t d = 0; d < set.axes.size(); ++d)
        {
            std::vector<double> points;
            for (int i = 0; i < set.axes[d].count; ++i)
                points.push_back (set.axes[d].at (i));
            char name[64];
            std::snprintf (name, sizeof name, "k%sAxis%zu", set.name, d);
            printArray (name, points);
        }
        const auto tables = fitSet (set);
        for (int t = 0; t < (set.sectionClass == 0 ? 2 : 3); ++t)
        {
            char name[64];
            std::snprintf (name, sizeof name, "k%sT%d", set.name, t);
            printArray (name, tables[size_t (t)]);
        }
    }
    std::printf ("} // namespace\n\n");
    std::printf ("const CorrectionSetData correctionSetData[kCorrectionSetCount] = {\n");
    for (const TableSet& set : sets)
    {
        std::printf ("    {%zu, {", set.axes.size());
        for (size_t d = 0; d < 4; ++d)
            std::printf ("%s%d", d ? ", " : "", d < set.axes.size() ? set.axes[d].count : 0);
        std::printf ("}, {");
        for (size_t d = 0; d < 4; ++d)
            if (d < set.axes.size())
                std::printf ("%sk%sAxis%zu", d ? ", " : "", set.name, d);
            else
                std::printf (", nullptr");
        const int count = set.sectionClass == 0 ? 2 : 3;
        std::printf ("}, %d, {k%sT0, k%sT1, %s}},\n", count, set.name, set.name,
                     count == 3 ? (std::string ("k") + set.name + "T2").c_str() : "nullptr");
    }
    std::printf ("};\n");
    return 0;
}
