/*
 * Runs an envelope tick by tick over a fixed layout of eight segments, filled from a list that may
 * have fewer. load resets the run state and has setupSegments turn the list into start positions,
 * levels and per-sample slopes. tick then advances position, enters a new segment once its start
 * is passed, and otherwise lets continueSegment move the level by shape. A non-zero mode sends the
 * run to segment 7 through startRelease, and a later mode of 0 does not bring it back. The step
 * values are derived on entering a segment and shared by the ticks that follow.
 */
#include "engine/modulation/Stage8EnvelopeADSR.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The list point that point i of the 8-segment layout reads. */
int sourcePoint(int i, int n)
{
    // A list of three segments maps to points 0, 1, 2, 2, 2, 2, 2, 2, 3, so its sustain point
    // fills the gap and its end point lands at index 8.
    if (n >= Stage8EnvelopeADSR::kSegments) return i;
    if (i == Stage8EnvelopeADSR::kSegments) return n;
    return std::min(i, n - 1);
}

/** Reads segment i of the 8-segment layout: its length, shape and curve. */
void sourceSegment(const Stage8& list, int i, int& length, int& shape, float& curve)
{
    const int n = list.segmentCount;
    int s = i;
    bool padding = false;
    if (n < Stage8EnvelopeADSR::kSegments)
    {
        // With three segments, 0 and 1 are read directly, 2 to 6 become padding and 7 reads the
        // list's segment 2.
        if (i == Stage8EnvelopeADSR::kSegments - 1)
            s = n - 1;
        else if (i >= n - 1)
            padding = true;
    }
    if (padding)
    {
        length = 0;
        shape = 0;
        curve = 0.5f;
        return;
    }
    length = list.lengths[s];
    shape = list.shapes[s];
    curve = list.curves[s];
}

inline bool isEaseShape(int shape)
{
    return shape >= 7 && shape <= 10;
}
} // namespace

Stage8EnvelopeADSR::Stage8EnvelopeADSR() : Stage8EnvelopeADSR(Stage8::defaultList(), -1, -1, 0) {}

Stage8EnvelopeADSR::Stage8EnvelopeADSR(const Stage8& list, int newTag)
    : Stage8EnvelopeADSR(list, -1, -1, newTag)
{
}

Stage8EnvelopeADSR::Stage8EnvelopeADSR(const Stage8& list, int loopFlag, int newTag)
    : Stage8EnvelopeADSR(list, loopFlag != 0 ? 0 : -1, loopFlag != 0 ? 7 : 0, newTag)
{
}

Stage8EnvelopeADSR::Stage8EnvelopeADSR(const Stage8& list, int newLoopStart, int newLoopEnd, int newTag)
{
    load(list, newLoopStart, newLoopEnd, newTag);
}

void Stage8EnvelopeADSR::setupSegments(const Stage8& list, int* lengths)
{
    const int n = list.segmentCount;
    for (int i = 0; i <= kSegments; ++i)
    {
        const float l = envelopeSanitize(list.levels[sourcePoint(i, n)]);
        // The end point alone may lie outside 0 to 1.
        levels[i] = i < kSegments ? std::clamp(l, 0.0f, 1.0f) : l;
    }

    starts[0] = 0;
    for (int i = 0; i < kSegments; ++i)
    {
        int length = 0;
        int shape = 0;
        float curve = 0.5f;
        sourceSegment(list, i, length, shape, curve);
        // Uses the raw length, so padding takes no time; the length raised to 1 below only keeps
        // the slope divisions valid.
        if (i < kSegments - 1) starts[i + 1] = envelopeAddLength(starts[i], length);
        length = std::max(length, 1);
        lengths[i] = length;
        midPoints[i] = starts[i] + length / 2;
        shapes[i] = shape;
        holdLevels[i] = 0.0f;
        if (shape >= 0 && shape <= 2)
        {
            slopes[i] = (levels[i + 1] - levels[i]) / static_cast<float>(length);
        }
        else if (shape >= 3 && shape <= 10)
        {
            // Shapes 3 and 7 hold at full level here.
            const float hold = (shape == 3 || shape == 7) ? 1.0f : envelopeHoldLevel(shape, curve);
            holdLevels[i] = hold;
            // Shapes 3 to 6 cover 3% of the way to the hold level per sample, whatever the length.
            // Shapes 7 to 10 spend half the length on the way to the end level, because they move
            // only before the midpoint.
            slopes[i] = shape <= 6 ? (hold - levels[i]) * 0.03f
                                   : (levels[i + 1] - hold) * 2.0f / static_cast<float>(length);
        }
        else
        {
            slopes[i] = 0.0f;
        }
    }
    starts[kSegments] = envelopeAddLength(starts[kSegments - 1], lengths[kSegments - 1]);
    releaseRemaining = lengths[kSegments - 1];
    loopLength = loopStart >= 0 ? lengths[loopStart] : 0;
}

void Stage8EnvelopeADSR::load(const Stage8& list, int newLoopStart, int newLoopEnd, int newTag)
{
    segment = 0;
    position = 0;
    released = 0;
    fastRelease = 0;
    // Has to be 1 when segment 0 is entered below, so that the saved steps are per sample.
    tickSize = 1;
    done = 0;
    // Set before setupSegments, which picks loopLength by loopStart.
    loopStart = std::clamp(newLoopStart, -1, kSegments - 2);
    loopEnd = std::max(std::min(newLoopEnd, kSegments - 1), loopStart + 1);

    int lengths[kSegments];
    setupSegments(list, lengths);
    level = levels[0];
    enterSegment(0, isEaseShape(shapes[0]) ? holdLevels[0] : levels[0], 0.0f);
    setTag(newTag);
    savedStep = step;
    savedProgressStep = progressStep;
}

void Stage8EnvelopeADSR::reload(const Stage8& list)
{
    // New levels, shapes and midpoints count from the next tick, but step, delta and progress keep
    // their values until another segment is entered. The release countdown and loopLength are
    // refilled from the new list.
    int lengths[kSegments];
    const float running = level;
    setupSegments(list, lengths);
    level = running;
}

void Stage8EnvelopeADSR::setTickSize(int n)
{
    // Scales the saved steps, not the live ones, so several calls between two ticks do not
    // multiply together.
    tickSize = n;
    step = static_cast<float>(n) * savedStep;
    progressStep = static_cast<float>(n) * savedProgressStep;
}

void Stage8EnvelopeADSR::enterSegment(int s, float startLevel, float fallback)
{
    level = startLevel;
    step = static_cast<float>(tickSize) * slopes[s];
    delta = levels[s + 1] - startLevel;
    // A change under 0.01 would make this division blow up, so the caller's fallback is used
    // instead.
    progressStep = std::fabs(delta) >= 0.01f ? step / delta : fallback;
    progress = 0.0f;
}

void Stage8EnvelopeADSR::continueSegment(int s, bool inRelease, int& outActive)
{
    const bool beforeMid = position < midPoints[s];
    const int shape = shapes[s];
    switch (shape)
    {
    case 1:
        // Progress runs from 0 to 1 over the segment. Halfway from 0 to 1, this shape gives 0.25
        // and shape 2 gives 0.75.
        progress += progressStep;
        level = levels[s] + progress * progress * delta;
        return;
    case 2:
        progress += progressStep;
        level = levels[s] + (2.0f * progress - progress * progress) * delta;
        return;
    case 3:
    case 4:
    case 5:
    case 6:
        if (beforeMid)
        {
            // Toward the hold level by step, stopping there (a release only rises).
            const float hold = holdLevels[s];
            // The direction is taken before the step, since afterwards an overshoot could not be
            // told from a start on the other side.
            const bool rising = inRelease || level <= hold;
            level += step;
            if (rising ? level >= hold : level <= hold) level = hold;
        }
        else if (level > levels[s + 1])
        {
            // The last step may land slightly below the end level; the next tick then sets it
            // exactly.
            level -= std::fabs(step);
        }
        else
        {
            level = levels[s + 1];
        }
        return;
    case 7:
    case 8:
    case 9:
    case 10:
        if (beforeMid)
        {
            // With length 100 and tick size 1, progress grows by 0.02 and reaches 1 after 50
            // ticks, at the midpoint.
            progress += progressStep;
            level = holdLevels[s] + (2.0f * progress - progress * progress) * delta;
        }
        else
        {
            level = levels[s + 1];
        }
        return;
    case 11:
        if (!inRelease && position > 1) outActive = 0;
        return;
    case 12:
    case 13:
        // In a release these two shapes skip their pattern and take the straight line below, with
        // the slope from startRelease.
        if (!inRelease)
        {
            level = shape == 12 ? envelopeDecayPattern(level, levels[s], levels[s + 1], position,
                                                       midPoints[s], starts[s + 1])
                                : envelopeRisePattern(level, levels[s], levels[s + 1], position, midPoints[s],
                                                      starts[s + 1]);
            return;
        }
        break;
    default:
        break;
    }
    // The factor applies once per tick, whatever the tick size; 1000 ticks bring the level down to
    // about 0.7%.
    if (inRelease && fastRelease != 0)
        level *= 0.995f;
    else
        level += step;
}

void Stage8EnvelopeADSR::startRelease(int mode)
{
    const int s = kSegments - 1;
    released = 1;
    segment = s;
    const int shape = shapes[s];
    const float startLevel = isEaseShape(shape) ? holdLevels[s] : level;
    float remaining = static_cast<float>(std::max(releaseRemaining, 1));
    if (mode == 2)
    {
        releaseRemaining = 1000;
        remaining = 1000.0f;
        fastRelease = 1;
        shapes[s] = 0;
    }
    // Reads the shape from the array again, because mode 2 has just replaced it with 0 and must
    // get the straight slope.
    if (shapes[s] >= 3 && shapes[s] <= 6)
        slopes[s] = (holdLevels[s] - startLevel) * 0.1f;
    else if (isEaseShape(shapes[s]))
        slopes[s] = (levels[kSegments] - holdLevels[s]) * 2.0f / remaining;
    else
        slopes[s] = (levels[kSegments] - startLevel) / remaining;
    // Shapes 1 and 2 compute from this entry, so it must hold the level where the release begins,
    // not the sustain level.
    levels[s] = startLevel;
    // A release can come during any segment, so position jumps here to make the midpoint test
    // valid.
    position = starts[s];
    enterSegment(s, startLevel, 1e-05f);
}

int Stage8EnvelopeADSR::tick(int mode, float& outLevel, int& outActive)
{
    outActive = 1;
    // Tests the countdown before this tick lowers it: the tick that sets done still reports
    // active, and the next one reports 0.
    if ((released != 0 || mode != 0) && releaseRemaining < 0) outActive = 0;

    if (released == 0 && mode == 0)
    {
        if (segment >= kSegments - 1)
        {
            // The sustain point holds its level.
            level = levels[kSegments - 1];
            if (position > 1) outActive = 0;
        }
        else
        {
            position += tickSize;
            // A position exactly on the boundary still belongs to the old segment. Padding
            // segments share one start, so the loop below passes them all in a single tick.
            if (position > starts[segment + 1])
            {
                while (segment < kSegments - 1 && position > starts[segment + 1])
                    ++segment;
                if (segment >= kSegments - 1 && loopStart >= 0)
                {
                    segment = loopStart;
                    // Subtracting keeps the overshoot: with segment 7 starting at 100, position
                    // 103 becomes 3, not 0.
                    position -= starts[kSegments - 1];
                    // Each further round starts from the level the last one ended on, which avoids
                    // a jump, and a straight or curved slope must be recomputed to match.
                    levels[loopStart] = levels[kSegments - 1];
                    if (shapes[loopStart] < 3)
                        slopes[loopStart] = (levels[loopStart + 1] - levels[loopStart]) /
                                            static_cast<float>(std::max(loopLength, 1));
                }
                const int s = segment;
                if (s >= kSegments - 1)
                    level = levels[kSegments - 1];
                else
                    enterSegment(s, isEaseShape(shapes[s]) ? holdLevels[s] : levels[s], 0.0f);
            }
            else
            {
                continueSegment(segment, false, outActive);
            }
        }
    }
    else if (released == 0)
    {
        // This tick only sets up the release; movement and countdown begin with the next one.
        startRelease(mode);
    }
    else if (done == 0)
    {
        const int s = kSegments - 1;
        position += tickSize;
        // startRelease sets fastRelease, so a release already running is turned into the fast fade
        // just once.
        if (mode == 2 && fastRelease == 0)
        {
            startRelease(2);
            delta = -level;
        }
        continueSegment(s, true, outActive);
        releaseRemaining -= tickSize;
        // Zero does not end the release: a countdown of 100 at tick size 1 takes 101 of these
        // ticks, then the level is set to the end point.
        if (releaseRemaining < 0)
        {
            done = 1;
            level = levels[kSegments];
        }
    }

    level = envelopeSanitize(level);
    outLevel = level;
    savedStep = step;
    savedProgressStep = progressStep;
    return done;
}
