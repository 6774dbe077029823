/*
 * Samples two values on a grid of beats and turns the finished samples into a loop. After arm, the
 * first matching offer fixes the start on a step boundary, and later offers fill in the points due
 * before each change. Either offer, by point count, or checkEnd, by song position, completes the
 * recording. closePath then changes the two lists in place, so the data it hands out lies in the
 * recorder's own storage.
 */
#include "engine/part/OrbRecorder.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A cyclic step brought into -0.5..0.5 (an angle of 1 is the angle 0). */
float shortestTurn(float d)
{
    // Going from 0.98 to 0.02 gives -0.96, which becomes a step of 0.04 across the seam.
    if (d > 0.5f) return d - 1.0f;
    if (d < -0.5f) return d + 1.0f;
    return d;
}

float wrapUnit(float a)
{
    if (a > 1.0f) return a - 1.0f;
    if (a < 0.0f) return a + 1.0f;
    return a;
}

float reflectUnit(float r)
{
    // Bounces off an end once: 1.1 becomes 0.9 and -0.2 becomes 0.2.
    if (r < 0.0f) return -r;
    if (r > 1.0f) return 2.0f - r;
    return r;
}
} // namespace

OrbRecorder::OrbRecorder()
{
    for (XjFloatArray& list : points)
        list.reserve(kMaxPoints + 1);
    times.reserve(kMaxPoints + 1);
}

void OrbRecorder::arm(int newMode, float newInterval, float newStep, int firstId, int secondId,
                      float firstValue, float secondValue)
{
    mode = std::max(newMode, 0);
    interval = std::max(std::isfinite(newInterval) ? newInterval : 0.0f, 0.001f);
    step = std::isfinite(newStep) && newStep > 0.0f ? newStep : 4.0f;
    ids[0] = firstId;
    ids[1] = secondId;
    current[0] = firstValue;
    current[1] = secondValue;
    length = interval;
    for (XjFloatArray& list : points)
        list.clearKeepingStorage();
    times.clearKeepingStorage();
    lastIndex[0] = lastIndex[1] = -1;
    state = armed;
}

void OrbRecorder::appendPoint(double time)
{
    if (times.count >= kMaxPoints) return;
    for (int ch = 0; ch < 2; ++ch)
    {
        points[ch][points[ch].count] = current[ch];
        lastIndex[ch] = points[ch].count - 1;
    }
    times[times.count] = static_cast<float>(time);
}

void OrbRecorder::appendDuePoints(double time)
{
    // A point holds the values set at or before its time: points at the change's own time wait.
    while (nextPointTime < time - 1e-9 && times.count < kMaxPoints)
    {
        appendPoint(nextPointTime);
        nextPointTime += interval;
    }
}

int OrbRecorder::offer(double time, int id, float value)
{
    if (state < armed || state > recording || !std::isfinite(time)) return 0;
    const int ch = id == ids[0] ? 0 : (id == ids[1] ? 1 : -1);
    if (ch < 0) return 0;

    const int before = times.count;
    if (state == armed)
    {
        // The first point waits for the next step boundary, so that the loop lies on the beat grid.
        startPosition = std::ceil(time / step - 1e-9) * step;
        // Time 5 with a step of 4 starts at 8, while time 4 starts at 4 itself; no point is due
        // yet, so this first offer appends none.
        nextPointTime = startPosition;
        lastPosition = time;
        state = started;
    }
    // The due points lie before this change and must take the old value, so they are appended
    // before current is updated.
    appendDuePoints(time);
    if (std::isfinite(value)) current[ch] = value;
    if (times.count > 0) state = recording;

    // One step of 4 beats at an interval of 0.125 gives 31.5, cut to 31, plus 1 is 32 points.
    const int wanted = mode > 0 ? static_cast<int>(mode * step / interval - 0.5) + 1 : kMaxPoints;
    if (times.count >= wanted || times.count >= kMaxPoints)
    {
        state = complete;
        return 3;
    }
    return times.count > before ? 2 : 1;
}

int OrbRecorder::checkEnd(double position)
{
    if (busy != 0 || (state != started && state != recording) || !std::isfinite(position)) return 0;
    busy = 1;
    int ended = 0;
    // The host jumped back: count the recording as one step along.
    if (position < lastPosition) position = startPosition + step + 0.0001;
    lastPosition = position;

    if (mode > 0)
    {
        // After a jump back the assumed position is past the end only for a one-step recording; a
        // longer one goes on.
        if (position > startPosition + mode * step)
        {
            // The index of the last wanted point, one below the count in offer: 31 for 32 points.
            const int last = std::min(static_cast<int>(mode * step / interval - 0.5), kMaxPoints - 1);
            for (int ch = 0; ch < 2; ++ch)
            {
                const int i = lastIndex[ch];
                if (i < 0) continue;
                // The value set last holds to the end (it may not have reached a point yet).
                const float held = current[ch];
                for (int k = i + 1; k <= last; ++k)
                    points[ch][k] = held;
                lastIndex[ch] = std::max(i, last);
            }
            if (times.count > 0)
            {
                const float lastTime = times.get(times.count - 1);
                while (times.count <= last)
                    times[times.count] = lastTime;
            }
            state = complete;
            ended = 1;
        }
    }
    else if (position - startPosition > 1.0 && lastIndex[0] == lastIndex[1] && lastIndex[0] > 0)
    {
        // Without a step count the recording ends once both values are within 0.05 of the first
        // point, or after 8 beats at the latest.
        const int n = lastIndex[0];
        const bool closed = std::fabs(points[0].get(0) - points[0].get(n)) < 0.05f &&
                            std::fabs(points[1].get(0) - points[1].get(n)) < 0.05f;
        if (position - startPosition > 8.0 || closed)
        {
            state = complete;
            ended = 1;
        }
    }
    busy = 0;
    return ended;
}

int OrbRecorder::displayState() const
{
    const int now = state.load(std::memory_order_relaxed);
    if (now == armed || now == started) return 1;
    return now == recording ? 2 : 0;
}

int OrbRecorder::closePath(const float*& angles, const float*& radii, int& count, float& outLength)
{
    if (state != complete) return 0;
    XjFloatArray& a = points[0];
    XjFloatArray& r = points[1];
    int n = std::min(a.count, r.count);
    bool closed = false;

    if (noSearch == 0 && n > 6)
    {
        const int last = n - 1;
        const float b = shortestTurn(a.get(last) - a.get(last - 1));
        float e = r.get(last) - r.get(last - 1);
        const float before = r.get(last - 1) - r.get(last - 2);
        // The radius bounced off an end between the last two points, so the step is measured along
        // the bounced path: 0.8, 0.95, 0.9 gives 0.95 + 0.9 - 2 = -0.15 instead of -0.05.
        if ((e > 0.0f && before < 0.0f) || (e < 0.0f && before > 0.0f))
            e = e > 0.0f ? r.get(last) + r.get(last - 1) : r.get(last) + r.get(last - 1) - 2.0f;
        // Coming within half a step of the first point counts as meeting it, with a floor for a
        // path that hardly moves.
        float angleTolerance = std::max(std::fabs(b) / 2.0f, 0.001f);
        float radiusTolerance = std::max(std::fabs(e) / 2.0f, 0.001f);

        float angle = a.get(last) + b;
        float radius = r.get(last) + e;
        int i = last + 1;
        int met = -1;
        for (; i <= kMaxPoints; ++i)
        {
            a[i] = angle;
            r[i] = radius;
            angle = wrapUnit(angle + b);
            const float next = radius + e;
            radius = reflectUnit(next);
            if (next < 0.0f || next > 1.0f) e = -e;
            // The tolerances double at indexes 100, 200 and so on, which makes a long search
            // easier to end.
            if (i > 90 && i % 100 == 0)
            {
                angleTolerance *= 2.0f;
                radiusTolerance *= 2.0f;
            }
            // Angle and radius already belong to the point after i, so on a match the first point
            // follows point i without being repeated.
            if (std::fabs(shortestTurn(angle - a.get(0))) <= angleTolerance &&
                std::fabs(radius - r.get(0)) <= radiusTolerance)
            {
                met = i;
                break;
            }
        }
        n = std::min(a.count, r.count);
        // A meeting at index 716 or later does not count as closed, and the end is bent as well.
        closed = met >= 0 && met < 716;
    }

    if (!closed && n > 11)
    {
        // The nine points after s are replaced by even steps towards the first point, which would
        // be the tenth. From angle 0.9 to 0.1, d is 0.2, and k = 6 gives 1.02, wrapped to 0.02.
        const int s = n - 10;
        const float d = shortestTurn(a.get(0) - a.get(s));
        const float dr = r.get(0) - r.get(s);
        for (int k = 1; k <= 9; ++k)
        {
            a[s + k] = wrapUnit(a.get(s) + static_cast<float>(k) * d / 10.0f);
            r[s + k] = reflectUnit(r.get(s) + static_cast<float>(k) * dr / 10.0f);
        }
    }

    angles = static_cast<const float*>(a.at(0));
    radii = static_cast<const float*>(r.at(0));
    count = n;
    outLength = length;
    return 1;
}
