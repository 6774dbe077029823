/*
 * Holds an envelope's points and segments in one growing block, edits them, and saves or loads
 * them. Size changes go through setPointCount, which calls growRoom when the arrays are too short
 * and may then move them. copyFrom and the loading half of serialize bracket their work with two
 * increments of rewrites, so readSteady can tell from an odd or changed count that its read was
 * overlapped. That scheme needs one rewriter at a time, since a second would make the count even
 * midway. The editing methods build on the setters or write the arrays directly.
 */
#include "engine/modulation/Stage8.h"

#include "dsp/SharedRandom.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

Stage8::Stage8(int n)
{
    reset(n);
}

// Builds arrays of its own first, then copies values, so the two lists never share storage. The
// count may change in between; copyFrom sets the size again.
Stage8::Stage8(const Stage8& other) : Stage8(std::clamp(other.getSegmentCount(), 3, kMaxSegments))
{
    copyFrom(other);
}

const Stage8& Stage8::defaultList()
{
    // Built on the first call, which allocates; the language makes that initialization run once
    // even with several threads calling.
    static const Stage8 list(8);
    return list;
}

Stage8& Stage8::operator=(const Stage8& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

void Stage8::growRoom(int points, int segments)
{
    // All five arrays share one capacity, so the longer need decides. It is rounded up to a
    // multiple of 16: a need of 10 gives 16 entries, one of 65 gives 80.
    const int wanted = std::max(pointRoom + points, segmentRoom + segments);
    if (wanted > capacity)
    {
        const int room = (wanted + 15) / 16 * 16;
        // The block starts uninitialized. Only the filled part is copied over below, and the fills
        // after it set the newly claimed entries, so nothing beyond pointRoom or segmentRoom may
        // be read.
        auto block = std::make_unique_for_overwrite<unsigned char[]>(size_t(5 * room) * sizeof(float));
        auto* newLevels = reinterpret_cast<float*>(block.get());
        auto* newTimes = newLevels + room;
        auto* newCurves = newTimes + room;
        auto* newLengths = reinterpret_cast<int*>(newCurves + room);
        auto* newShapes = newLengths + room;
        if (storage != nullptr)
        {
            std::copy_n(levels, pointRoom, newLevels);
            std::copy_n(times, pointRoom, newTimes);
            std::copy_n(lengths, pointRoom, newLengths);
            std::copy_n(curves, segmentRoom, newCurves);
            std::copy_n(shapes, segmentRoom, newShapes);
        }
        storage = std::move(block);
        capacity = room;
        levels = newLevels;
        times = newTimes;
        curves = newCurves;
        lengths = newLengths;
        shapes = newShapes;
    }
    std::fill_n(levels + pointRoom, points, 1.0f);
    std::fill_n(times + pointRoom, points, 1.0f);
    std::fill_n(lengths + pointRoom, points, 0);
    std::fill_n(curves + segmentRoom, segments, 1.0f);
    std::fill_n(shapes + segmentRoom, segments, 0);
    pointRoom += points;
    segmentRoom += segments;
}

void Stage8::reset(int n)
{
    // setPointCount refuses a bad count rather than limiting it, so the clamp here guarantees that
    // the arrays hold n segments before the loop writes them. Curves are left alone; in a new list
    // they are growRoom's 1.
    n = std::clamp(n, 3, kMaxSegments);
    setPointCount(n);
    for (int i = 0; i < n; ++i)
    {
        levels[i] = 1.0f;
        lengths[i] = 10 * i;
        times[i] = 0.01f * static_cast<float>(i);
        shapes[i] = 0;
    }
    levels[n] = 0.0f;
    times[n] = 0.01f * static_cast<float>(n);
    loop = 0;
    pan = 0.0f;
    zoom = 0.0f;
}

void Stage8::setPointCount(int n)
{
    if (n < 3 || n > kMaxSegments) return;

    const int m = segmentCount;
    float lastButOne = 0.0f;
    float lastSpan = 0.0f;
    if (m > 0)
    {
        lastButOne = times[m - 1];
        lastSpan = times[m] - times[m - 1];
    }

    // The number of points from the old last one to the new last one, both included. It is 1 for
    // an unchanged count and 0 or less when shrinking, where the loop below does not run.
    const int k = n - m + 1;
    if (n >= segmentRoom) growRoom(k + 1, k);

    // The new tail repeats the spacing of the first points after the old last-but-one point.
    for (int j = 0; j < k; ++j)
        storeShared(times[m + j], lastButOne + times[j]);
    // With an unchanged count and times[0] = 0 this puts the last point back where it was. When
    // shrinking, it moves the new last point on by the old last span.
    storeShared(times[n], times[n] + lastSpan);
    // Stored last, so that a reader who sees a larger count finds the room and the times already
    // in place.
    storeShared(segmentCount, n);
}

void Stage8::reserveFullRoom()
{
    // One more than the cap because setPointCount grows as soon as n reaches segmentRoom: 64
    // segments need 65 entries to stay put. Growing here can itself move the arrays, so this has
    // to come before another thread reads them.
    constexpr int kFull = kMaxSegments + 1;
    if (pointRoom < kFull || segmentRoom < kFull)
        growRoom(std::max(kFull - pointRoom, 0), std::max(kFull - segmentRoom, 0));
}

void Stage8::copyFrom(const Stage8& other)
{
    if (this == &other) return;
    // Odd while the rewrite runs: a reader of this list that overlaps it reads again.
    rewrites.fetch_add(1, std::memory_order_acq_rel);
    // The source may be changing too, so the copying pass can run several times; each pass
    // overwrites the values of the one before.
    other.readSteady([&] { copyValuesOf(other); });
    rewrites.fetch_add(1, std::memory_order_release);
}

void Stage8::copyValuesOf(const Stage8& other)
{
    const int count = other.getSegmentCount();
    setPointCount(count);
    const int n = segmentCount;
    // The count was refused, so the values are left as they are instead of being copied past the
    // room.
    if (n != count) return;

    for (int i = 0; i < n; ++i)
    {
        storeShared(curves[i], loadShared(other.curves[i]));
        storeShared(levels[i], loadShared(other.levels[i]));
        storeShared(times[i], loadShared(other.times[i]));
        storeShared(shapes[i], loadShared(other.shapes[i]));
    }
    for (int i = 0; i <= n; ++i)
        storeShared(lengths[i], loadShared(other.lengths[i]));
    storeShared(levels[n], loadShared(other.levels[n]));
    storeShared(times[n], loadShared(other.times[n]));
    storeShared(loop, loadShared(other.loop));
    storeShared(pan, loadShared(other.pan));
    storeShared(zoom, loadShared(other.zoom));
}

bool Stage8::mayWaitForRewrite(int attempt)
{
    // Attempts count from 0, so attempt 15 is the sixteenth and last read on the audio thread.
    // Other threads retry at once at first and yield from attempt 16 on.
    if (isOnAudioThread()) return attempt + 1 < kAudioReadAttempts;
    if (attempt >= kAudioReadAttempts) std::this_thread::yield();
    return true;
}

int Stage8::getSegmentCount() const
{
    return loadShared(segmentCount);
}

float Stage8::getLevel(int i) const
{
    // Point values accept i = n, because n segments have n + 1 points; shapes and curves stop at n
    // - 1.
    return i >= 0 && i <= getSegmentCount() ? loadShared(levels[i]) : 0.0f;
}

float Stage8::getTime(int i) const
{
    return i >= 0 && i <= getSegmentCount() ? loadShared(times[i]) : 0.0f;
}

int Stage8::getShape(int i) const
{
    return i >= 0 && i < getSegmentCount() ? loadShared(shapes[i]) : 0;
}

float Stage8::getCurve(int i) const
{
    return i >= 0 && i < getSegmentCount() ? loadShared(curves[i]) : 0.0f;
}

int Stage8::getLength(int i) const
{
    return i >= 0 && i <= getSegmentCount() ? loadShared(lengths[i]) : 0;
}

void Stage8::setLevel(int i, float x)
{
    if (i >= 0 && i <= segmentCount) storeShared(levels[i], std::clamp(x, 0.0f, 1.0f));
}

void Stage8::setTime(int i, float x)
{
    if (i < 0 || i > segmentCount) return;
    // The neighbours limit the move: between points at 0.02 and 0.04, a wish for 0.05 ends at
    // 0.04. Code that moves several points must therefore choose an order in which the neighbour
    // has already made room.
    x = std::max(x, i > 0 ? times[i - 1] : 0.0f);
    if (i == segmentCount)
        x = std::min(x, 1.0f);
    else
        x = std::min(x, i > 0 ? times[i + 1] : 0.0f);
    storeShared(times[i], x);
}

void Stage8::setShape(int i, int id)
{
    if (i >= 0 && i < segmentCount) storeShared(shapes[i], id);
}

void Stage8::setCurve(int i, float x)
{
    if (i >= 0 && i < segmentCount) storeShared(curves[i], std::max(x, 0.01f));
}

void Stage8::setLength(int i, int samples)
{
    if (i >= 0 && i <= segmentCount) storeShared(lengths[i], samples);
}

void Stage8::insertPoint(int i, int keepSpan, float fraction, float levelFraction)
{
    const int n = segmentCount;
    if (n >= kMaxSegments) return;
    i = std::clamp(i, 0, n - 1);
    // Taken before setPointCount, which overwrites times[n] and so would spoil the span when i is
    // the last segment. Between 0.02 and 0.04, a fraction of 0.25 puts the new point at 0.025;
    // with keepSpan it lands on 0.04 and the old point there moves to 0.06.
    float d = times[i + 1] - times[i];
    if (keepSpan == 0) d *= fraction;

    const float endTime = times[n];
    setPointCount(n + 1);
    times[n + 1] = endTime;

    // Runs downwards so that an entry is moved on before it is overwritten. The last point's time
    // is skipped because it was restored from endTime, and it has no segment to move.
    for (int p = n + 1; p >= i + 2; --p)
    {
        levels[p] = levels[p - 1];
        lengths[p] = lengths[p - 1];
        if (p < n + 1)
        {
            times[p] = times[p - 1];
            curves[p] = curves[p - 1];
            shapes[p] = shapes[p - 1];
        }
        if (keepSpan != 0) times[p] += d;
    }

    const int q = i + 1;
    // The old right neighbour now sits at i + 2. Levels 1 and 0.5 with a levelFraction of 0.5 give
    // 0.75.
    levels[q] = keepSpan != 0 ? levels[i] : levels[i] + (levels[i + 2] - levels[i]) * levelFraction;
    times[q] = times[i] + d;
    lengths[q] = static_cast<int>(static_cast<float>(lengths[i]) +
                                  static_cast<float>(lengths[i + 2] - lengths[i]) * fraction);
    curves[q] = curves[i];
    shapes[q] = shapes[i];
}

void Stage8::removePoint(int i)
{
    const int n = segmentCount;
    if (n <= 3 || i <= 0 || i > n) return;
    for (int p = i; p < n; ++p)
    {
        levels[p] = levels[p + 1];
        times[p] = times[p + 1];
        lengths[p] = lengths[p + 1];
        if (p < n - 1)
        {
            shapes[p] = shapes[p + 1];
            curves[p] = curves[p + 1];
        }
    }
    // The end time survives this call: after the shift times[n - 1] equals times[n], so the last
    // span added is 0. If the last point itself is removed, that span carries its predecessor to
    // the old end.
    setPointCount(n - 1);
}

void Stage8::spaceTimesEvenly(float step)
{
    for (int i = 0; i <= segmentCount; ++i)
        times[i] = static_cast<float>(i) * step;
}

void Stage8::setSegmentTimes(float a, float b, float c, float d)
{
    const int n = segmentCount;
    a = std::clamp(a, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    c = std::clamp(c, 0.0f, 1.0f);
    d = std::clamp(d, 0.0f, 1.0f);

    times[1] = a;
    const float oldSecond = times[2];
    times[2] = a + b;
    const float moved = times[2] - oldSecond;
    // Points between the second and the last two keep their distances and follow point 2. Four
    // separate spans need at least 4 segments; with 3, point 2 is also n - 1 and c replaces b.
    for (int p = 3; p <= n - 2; ++p)
        times[p] += moved;
    times[n - 1] = times[n - 2] + c;
    times[n] = times[n - 1] + d;
}

void Stage8::applyEdit(int kind, const Stage8& dragStart, int i, float level, float time)
{
    const int n = segmentCount;
    // The saved arrays are indexed up to n below, so both lists must have the same count.
    if (i < 0 || i > n || dragStart.segmentCount != n) return;

    if (kind == 0)
    {
        setTime(i, time);
        setLevel(i, level);
        return;
    }

    const float* savedTimes = dragStart.times;
    const float* savedLevels = dragStart.levels;
    const float dl = level - savedLevels[i];

    if (kind == 3)
    {
        const float saved = savedTimes[i];
        // Factors come from the times at the start of the drag, so repeated steps do not add up. A
        // saved time of 0.04 dragged to 0.06 gives 1.5; one near 0 gives 1 instead of a huge
        // factor.
        const float f = std::fabs(saved) <= 0.001f ? 1.0f : std::max(time, 0.0f) / saved;
        if (f >= 1.0f)
            for (int p = n; p >= 0; --p)
                setTime(p, savedTimes[p] * f);
        else
            for (int p = 0; p <= n; ++p)
                setTime(p, savedTimes[p] * f);
        return;
    }

    float dt = 0.0f;
    int first = 0;
    const float savedTime = i > 0 ? savedTimes[i] : 0.0f;
    if (kind == 1)
    {
        dt = std::max(time, 0.0f) - savedTime;
    }
    else if (kind == 2 || kind == 4)
    {
        // The grabbed point cannot pass its saved predecessor, which does not move in these two
        // kinds.
        dt = std::max(time, i > 0 ? savedTimes[i - 1] : 0.0f) - savedTime;
        first = i;
    }
    else
    {
        return;
    }

    auto movePoint = [&](int p)
    {
        setTime(p, savedTimes[p] + dt);
        if (kind != 4 || p == i) setLevel(p, savedLevels[p] + dl);
    };
    // Moving right starts at the last point and moving left at the first, because setTime stops a
    // point at its neighbour's present time.
    if (dt >= 0.0f)
        for (int p = n; p >= first; --p)
            movePoint(p);
    else
        for (int p = first; p <= n; ++p)
            movePoint(p);
}

void Stage8::randomize(int rebuild, float density, int randomLevels, float levelChance, int randomShapes,
                       float shapeChance)
{
    if (rebuild != 0)
    {
        setPointCount(33);
        spaceTimesEvenly(0.0025f);
        // Higher density lowers the limit and removes more points: 0 gives 1, 0.5 gives 0.75 and 1
        // gives 0.5.
        const float keepLimit = (2.0f - density) / 2.0f;
        // Walking down keeps the lower indices valid, since removePoint shifts only what lies
        // above. Points 0 and 1 and the last two are never candidates.
        for (int p = segmentCount - 2; p >= 2;)
        {
            if (randomUnipolar() > keepLimit)
            {
                removePoint(p);
                // Skips the point before the removed one, so no two neighbours go and a gap spans
                // at most two steps.
                p -= 2;
            }
            else
            {
                p -= 1;
            }
        }
    }
    const int n = segmentCount;
    if (randomLevels != 0)
        for (int i = 0; i < n; ++i)
            if (randomUnipolar() < levelChance) levels[i] = randomUnipolar();
    if (randomShapes != 0)
    {
        for (int i = 0; i < n; ++i)
        {
            if (randomUnipolar() > 1.0f - shapeChance)
            {
                shapes[i] = 14;
                curves[i] = randomUnipolar();
            }
        }
    }
}

void Stage8::fitZoom()
{
    const int n = segmentCount;
    pan = times[0];
    const double end = times[n];
    float z = 1.0f;
    if (end < 1.0)
    {
        auto span = [](float zz)
        {
            const double d = zz;
            return d * d * d * d * 0.9989 + 0.0011;
        };
        // Steps down until the span no longer exceeds the end, then goes back one step so that it
        // covers the list again. An end of 0.08 stops near 0.530 and gives about 0.532.
        while (z > 0.001f && end < span(z))
            z -= 0.002f;
        if (z < 0.998f) z += 0.002f;
    }
    zoom = z;
}

float knobToEnvelopeSpeed(float x)
{
    // The narrow band around the middle gives exactly 1. Above it the slope is 18, below it 1.8:
    // 0.75 gives 5.5 and 0.25 gives 0.55, which envelopeSpeedToKnob turns back.
    if (x > 0.499f && x < 0.501f) return 1.0f;
    if (x > 0.5f) return (x - 0.5f) * 18.0f + 1.0f;
    return x * 1.8f + 0.1f;
}

float envelopeSpeedToKnob(float s)
{
    if (s > 0.999f && s < 1.001f) return 0.5f;
    if (s > 1.0f) return (s - 1.0f) * 0.055555556f + 0.5f;
    return (s - 0.1f) * 0.5555556f;
}

void Stage8::serialize(ArchiveElement& element, bool writing)
{
    if (writing)
    {
        // The audio thread may rewrite the list while it is saved: what is written is one steady read of it.
        int count = 0;
        float view[2] = {};
        std::vector<float> values;
        std::vector<int> shapeIds;
        // The lambda may run more than once, so it sets every value anew; writing to the element
        // waits until the read is over, as output could not be taken back. The loop flag and the
        // lengths are not saved.
        readSteady(
            [&]
            {
                count = getSegmentCount();
                view[0] = loadShared(pan);
                view[1] = loadShared(zoom);
                values.resize(3 * static_cast<size_t>(count + 1));
                shapeIds.resize(static_cast<size_t>(count + 1));
                for (size_t i = 0; i < shapeIds.size(); ++i)
                {
                    values[3 * i] = loadShared(levels[i]);
                    values[3 * i + 1] = loadShared(times[i]);
                    values[3 * i + 2] = loadShared(curves[i]);
                    shapeIds[i] = loadShared(shapes[i]);
                }
            });
        element.writeInt("c", count);
        element.writeFloat("pan", view[0]);
        element.writeFloat("zoom", view[1]);
        element.endStartTag();
        for (size_t i = 0; i < shapeIds.size(); ++i)
        {
            element.writeStart("p");
            element.writeFloat("l", values[3 * i]);
            element.writeFloat("t", values[3 * i + 1]);
            element.writeInt("s", shapeIds[i]);
            element.writeFloat("c", values[3 * i + 2]);
            element.endStartTag();
            element.writeEnd("p");
        }
        return;
    }

    // Read in as a rewrite: a reader on another thread (the editor's) that overlaps it reads again.
    rewrites.fetch_add(1, std::memory_order_acq_rel);
    // A count below 3 or above the cap leaves the list's size as it was.
    int count = 3;
    element.getInt("c", count, 3);
    setPointCount(count);
    float view = 0.0f;
    element.getFloat("pan", view, 0.0f);
    storeShared(pan, view);
    view = 0.0f;
    element.getFloat("zoom", view, 0.0f);
    storeShared(zoom, view);

    ArchiveElement child;
    int point = 0;
    int shape = 0;
    // Stops at the list's own count, so surplus children cannot write past the arrays; points
    // without a child keep their values.
    while (point <= segmentCount && element.nextChild(child))
    {
        if (child.name.compare("p") != 0) continue;
        // Present values serve as defaults for missing attributes. The shape is declared outside
        // the loop, so a missing one repeats the previous point's, starting from 0.
        float level = levels[point], time = times[point], curve = curves[point];
        child.getFloat("l", level, level);
        child.getFloat("t", time, time);
        child.getFloat("c", curve, curve);
        child.getInt("s", shape, shape);
        storeShared(levels[point], level);
        storeShared(times[point], time);
        storeShared(curves[point], curve);
        storeShared(shapes[point], shape);
        ++point;
    }
    rewrites.fetch_add(1, std::memory_order_release);
    // Called once the rewrite count is even again, so an override can read the finished list
    // through readSteady.
    markLoaded();
}
