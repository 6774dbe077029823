/*
 * Turns a copied point list into a level between 0 and 1. load copies the list and setupSegments
 * derives the per-segment tables (starts, slopes, hold levels) that the stepping code reads. With
 * n segments, points 0 to n - 2 open the held part, levels[n - 1] is the level held or looped
 * from, and segment n - 1 is the release. stepState is the reference state machine, reached
 * through tick; renderBlock replaces it with cheaper loops where no segment boundary can fall
 * inside the block, and advance delivers one value per block. Release and loop wrap overwrite
 * entries of the tables, which is why restart rebuilds them after a release.
 */
#include "engine/modulation/Stage8Envelope.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shapes that begin with a jump instead of continuing from the previous level. stepState feeds the
// size of that jump to stepSmoother when it enters such a segment.
inline bool isStepShape(int shape)
{
    return shape == 3 || shape == 7 || shape == 11;
}
} // namespace

Stage8Envelope::Stage8Envelope() : Stage8Envelope(Stage8::defaultList(), 0, 0, 0.0f) {}

Stage8Envelope::Stage8Envelope(const Stage8& list, float startOffset)
    : Stage8Envelope(list, 1, -1, startOffset)
{
}

Stage8Envelope::Stage8Envelope(const Stage8& list, int loopFlag, int newTag)
    : Stage8Envelope(list, loopFlag, newTag, 0.0f)
{
}

Stage8Envelope::Stage8Envelope(const Stage8& list, int loopFlag, int newTag, float startOffset)
    : stages(kMaxSegments)
{
    // Storage for the largest list up front, so that loading never allocates.
    stages.reset(8);
    load(list, loopFlag, newTag, startOffset, 0, 0, 120.0f, 1);
}

// The knob's speed is scaled by how far the tempo has moved from the one given to load: tempo 90
// against a reference of 120 runs at 0.75 of the knob's speed. A reference that is not positive
// leaves the knob's speed unscaled.
float Stage8Envelope::speedFromKnob(float knob) const
{
    const float ratio = referenceTempo > 0.0f ? tempo / referenceTempo : 1.0f;
    return knobToEnvelopeSpeed(knob) * ratio;
}

// The lengths are saved before setupSegments raises those in stages to at least 1, so a later
// set-up can still tell which segments were given as zero.
void Stage8Envelope::takeList(const Stage8& list)
{
    stages.copyFrom(list);
    std::copy_n(stages.lengths, stages.segmentCount, listLengths);
}

// Rebuilds the tables from stages and listLengths. loopStart must be set first, since loopLength
// is read through it. Passing false keeps the present levels[0], which a loop wrap may have
// replaced with the held level.
void Stage8Envelope::setupSegments(bool takeFirstLevel)
{
    const int n = stages.segmentCount;
    segmentCount = n;
    for (int i = 0; i <= n; ++i)
    {
        if (i == 0 && !takeFirstLevel) continue;
        const float l = envelopeSanitize(stages.levels[i]);
        // The end level of the release is sanitised but not clamped here; the output is clamped
        // where it is written.
        levels[i] = i < n ? std::clamp(l, 0.0f, 1.0f) : l;
    }

    starts[0] = 0;
    for (int i = 0; i < n; ++i)
    {
        // A zero-length segment takes no time; set-up after a release starts from the same
        // lengths, so a restart places every segment where the first start did.
        if (i < n - 1) starts[i + 1] = envelopeAddLength(starts[i], listLengths[i]);
        // Divisors need a length of at least 1, while the starts follow the given lengths. Lengths
        // 0, 100, 50 give starts 0, 0, 100, 150 and mid points 0, 50, 125.
        const int length = std::max(listLengths[i], 1);
        stages.lengths[i] = length;
        midPoints[i] = starts[i] + length / 2;
        const int shape = stages.shapes[i];
        shapes[i] = shape;
        holdLevels[i] = 0.0f;
        if (shape >= 0 && shape <= 2)
        {
            // Level change per sample at speed 1: from 0 to 1 over 200 samples the slope is 0.005.
            // Shapes 1 and 2 use it too, divided by delta, as the rate of their curve parameter.
            slopes[i] = (levels[i + 1] - levels[i]) / static_cast<float>(length);
        }
        else if (shape >= 3 && shape <= 10)
        {
            const float hold = envelopeHoldLevel(shape, stages.curves[i]);
            holdLevels[i] = hold;
            // For shapes 7 to 10 the factor 2 belongs to a move that is over at the mid point:
            // when delta is measured from the hold level, as for shape 7, the curve parameter
            // reaches 1 after half the length.
            slopes[i] = shape <= 6 ? (hold - levels[i]) * 0.03f
                                   : (levels[i + 1] - hold) * 2.0f / static_cast<float>(length);
        }
        else
        {
            slopes[i] = 0.0f;
        }
    }
    // The release uses its raised length, so its end lies past its start even when the list gives
    // it zero.
    starts[n] = envelopeAddLength(starts[n - 1], stages.lengths[n - 1]);
    releaseRemaining = static_cast<float>(stages.lengths[n - 1]);
    loopLength = loopStart >= 0 ? stages.lengths[loopStart] : 0;
}

// Resets tempo, tick size and loop state but leaves speed as it was. The order matters: loopStart
// before setupSegments, level before restart, and the smoother is cleared after restart so that a
// new list does not glide from an earlier level.
void Stage8Envelope::load(const Stage8& list, int loopFlag, int newTag, float startOffset, int holdFlag,
                          int newDelay, float newTempo, int seekScaled)
{
    delay = newDelay;
    takeList(list);
    const int n = stages.segmentCount;
    holdMode = holdFlag != 0 ? 1 : 0;
    referenceTempo = tempo = newTempo;
    tickSizeF = 1.0f;
    tickSize = 1;

    // A list with a single segment has nothing but a release, so n - 2 is -1 and looping is
    // switched off whatever the flag says.
    loopStart = std::min(loopFlag != 0 ? 0 : -1, n - 2);
    setupSegments(true);
    level = levels[0];

    restart();
    outputSmoother.clear();
    setTag(newTag);
    // setTickSize multiplies these saved values, so they have to be the steps for one sample,
    // which they are here because the tick size has just been set to 1.
    savedStep = step;
    savedProgressStep = progressStep;

    const float loopEnd = static_cast<float>(starts[n - 1]);
    if (startOffset != 0.0f && loopEnd > 0.0f)
    {
        // The offset is folded into the held part: 250 with a loop end of 100 starts at 50. The
        // test above keeps fmod from dividing by zero when the held part has no length.
        const float offset = std::fmod(startOffset, loopEnd);
        if (offset != 0.0f) seek(offset, seekScaled);
    }
    refreshSegmentCopies();
}

// The curve is symmetric about 0.5: 0.25 and 0.75 both give a bend of 0.25 and a term of 4.5, and
// the lower one sets curveFlipped so that the curve is evaluated mirrored. Shape 14 gets a
// curvature from 1 to 10, the others from 0.1 to 9.1.
void Stage8Envelope::setSegmentCurvature(int s)
{
    const float c = std::clamp(stages.curves[s], 0.0f, 1.0f);
    const float bend = (c >= 0.5f ? c : 1.0f - c) - 0.5f;
    curve.setCurvature(bend * 18.0f + (shapes[s] == 14 ? 1.0f : 0.1f));
    curveFlipped = c < 0.5f ? 1 : 0;
}

// Prepares the running values for segment s from the tables and the current speed and tick size.
// The caller sets level and position itself and passes the level the segment really starts from.
void Stage8Envelope::enterSegment(int s, float startLevel, float progressFallback)
{
    step = static_cast<float>(tickSize) * slopes[s] * speed;
    delta = levels[s + 1] - startLevel;
    // Normalises the step so that the parameter of shapes 1 and 2 runs from 0 to 1. From 0.2 to
    // 0.7 over 100 samples, step is 0.005, delta 0.5 and the result 0.01. The fallback avoids
    // dividing by a delta near zero.
    progressStep = std::fabs(delta) >= 0.01f ? step / delta : progressFallback;
    shapeValue = 0.0f;
    progress = 0.0f;
    progressPerSample = speed / static_cast<float>(std::max(starts[s + 1] - starts[s], 1));
    progressPerTick = progressPerSample * static_cast<float>(tickSize);
    setSegmentCurvature(s);
    shaper.start(stages.shapes[s], stages.curves[s], stages.levels[s], stages.levels[s + 1]);
}

void Stage8Envelope::restart()
{
    const int n = segmentCount;
    // A restart after a release starts from the loaded list again.
    if (released != 0) setupSegments(true);

    // Finds the last point at position 0, since zero-length segments at the front are passed at
    // once. With starts 0, 0, 100 the glide aims at levels[1], not levels[0].
    int firstAtZero = 0;
    for (int i = 1; i <= n && starts[i] == 0; ++i)
        firstAtZero = i;
    const float startLevel = levels[firstAtZero];
    if (std::fabs(startLevel - level) >= 0.001f) outputSmoother.addStep(startLevel - level, 0.0f);

    stepStarted = 0;
    level = levels[0];
    segment = 0;
    position = 0.0f;
    released = done = fastRelease = 0;
    restingReported = advanceEventIndex = 0;

    step = speed * slopes[0];
    shapeValue = 0.0f;
    // These shapes start on their hold level, so level must be changed before delta is measured
    // from it.
    if (shapes[0] >= 7 && shapes[0] <= 10) level = holdLevels[0];
    delta = levels[1] - level;
    progressStep = std::fabs(delta) >= 0.01f ? step / delta : 0.0f;
    progress = 0.0f;
    progressPerSample = progressPerTick = speed / static_cast<float>(std::max(starts[1] - starts[0], 1));
    setSegmentCurvature(0);
    shaper.start(stages.shapes[0], stages.curves[0], stages.levels[0], stages.levels[1]);
    refreshSegmentCopies();
}

// Expects savedStep and savedProgressStep to hold one-sample steps, as load leaves them; stepState
// stores the already scaled ones once a larger tick has been played.
void Stage8Envelope::setTickSize(int n)
{
    tickSize = n;
    tickSizeF = static_cast<float>(n);
    step = tickSizeF * savedStep;
    progressStep = tickSizeF * savedProgressStep;
    progressPerTick = tickSizeF * progressPerSample;
    const int s = std::min(segment, segmentCount - 1);
    setSegmentCurvature(s);
    shaper.start(stages.shapes[s], stages.curves[s], stages.levels[s], stages.levels[s + 1]);
}

// A deferred knob is clamped when the loop wraps. An immediate change affects how position
// advances from the next tick, while step and the progress rates are refreshed when a segment is
// entered or sought.
void Stage8Envelope::setSpeed(float knob, bool atNextLoop)
{
    if (atNextLoop)
    {
        pendingSpeedKnob = knob;
        speedPending = true;
        return;
    }
    speedKnob = std::clamp(knob, 0.0f, 1.0f);
    speed = speedFromKnob(speedKnob);
}

// Calling this several times before the next segment end still lets just one end pass, because
// stepState sets any value above 1 back to 1.
void Stage8Envelope::stepOnce()
{
    if (holdMode != 0) ++holdMode;
}

float Stage8Envelope::progressFraction() const
{
    const int end = starts[segmentCount];
    return end != 0 ? position / static_cast<float>(end) : 0.0f;
}

// Redirects segment s into a decay of 0.995 per tick that lasts 1000 samples at speed 1; 0.995 to
// the power 1000 is about 0.0067, so little is left when the end level is set. It changes levels
// and shapes, so refreshSegmentCopies must follow.
void Stage8Envelope::startFastFade(int s)
{
    levels[s] = level;
    releaseRemaining = 1000.0f;
    fastRelease = 1;
    shapes[s] = 0;
    slopes[s] = (levels[s + 1] - level) / releaseRemaining;
}

// Computes the level of one tick inside segment s. t is the rounded position, and the caller has
// already advanced position and handled the segment end.
void Stage8Envelope::continueSegment(int s, int t, bool inRelease)
{
    float& k = shapeValue;
    const int shape = shapes[s];
    const bool beforeMid = t < midPoints[s];

    // In the release these two shapes are driven by progress through shaper instead of by the
    // position-based patterns below.
    if (inRelease && (shape == 12 || shape == 13))
    {
        progress += progressPerTick;
        level = shaper.next(progress, level);
        return;
    }

    switch (shape)
    {
    case 0:
        if (inRelease && fastRelease != 0)
            level *= 0.995f;
        else
            level += step;
        break;
    case 1:
        // The parameter k gives k * k here and 2k - k * k for shape 2: halfway, at 0.5, they have
        // covered 0.25 and 0.75 of delta.
        k += progressStep;
        level = levels[s] + k * k * delta;
        break;
    case 2:
        k += progressStep;
        level = levels[s] + (2.0f * k - k * k) * delta;
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        if (beforeMid)
        {
            level = holdLevels[s] + stepSmoother.popSample();
            stepStarted = 0;
        }
        else
        {
            // stepStarted makes the jump at the mid point enter the smoother once; without it each
            // tick of the second half would add another step. The first half clears it for the
            // next pass.
            if (stepStarted == 0)
            {
                stepSmoother.addStep(levels[s + 1] - level, 0.0f);
                stepStarted = 1;
            }
            level = levels[s + 1] + stepSmoother.popSample();
        }
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        // A release keeps following the curve past the mid point, because its slope was recomputed
        // over the whole remaining length and k therefore reaches 1 at the end, not halfway.
        if (beforeMid || inRelease)
        {
            k += progressStep;
            level = holdLevels[s] + (2.0f * k - k * k) * delta + stepSmoother.popSample();
        }
        else
        {
            level = levels[s + 1];
        }
        break;
    case 11:
        level = levels[s] + stepSmoother.popSample();
        break;
    case 12:
        level = envelopeDecayPattern(level, levels[s], levels[s + 1], t, midPoints[s], starts[s + 1]);
        break;
    case 13:
        level = envelopeRisePattern(level, levels[s], levels[s + 1], t, midPoints[s], starts[s + 1]);
        break;
    case 14:
    case 18:
    {
        progress += progressPerTick;
        float v;
        if (shape == 14)
            v = curveFlipped != 0 ? 1.0f - curve.valuePower(1.0f - progress) : curve.valuePower(progress);
        else
            v = curveFlipped != 0 ? 1.0f - curve.valueExp(1.0f - progress) : curve.valueExp(progress);
        shapeValue = v;
        level = levels[s] + v * delta;
        break;
    }
    default:
        progress += progressPerTick;
        level = shaper.next(progress, level);
        break;
    }
}

// Three phases: held (mode 0), the one tick that begins the release, and the running release. Once
// released is set, returning to mode 0 does not resume the held part; restart does.
int Stage8Envelope::stepState(int mode, float& outLevel, int& outEvent)
{
    const int n = segmentCount;

    if (released == 0 && mode == 0)
    {
        if (segment >= n - 1)
        {
            level = levels[n - 1];
        }
        else
        {
            position += tickSizeF * speed;
            const int t = static_cast<int>(position + 0.5f);
            // The comparison is strict, so the tick that lands exactly on the end point still
            // belongs to the old segment.
            if (t > starts[segment + 1])
            {
                // Stopped at a segment end: the level is repeated through the common output code.
                if (holdMode == 1) goto output;
                if (holdMode > 1) holdMode = 1;

                // Points that share one start position: the largest of their levels is a floor.
                float floorLevel = 0.0f;
                // One tick can pass several short segments, and a peak between points at the same
                // position would be lost. With starts 0, 100, 100 and levels[1] = 0.9, levels[2] =
                // 0.4, the tick that passes 100 is raised to at least 0.9.
                while (t > starts[segment + 1] && segment < n - 1)
                {
                    ++segment;
                    if (starts[segment] == starts[segment - 1])
                        floorLevel = std::max({floorLevel, levels[segment - 1], levels[segment]});
                }
                if (loopStart >= 0 && segment >= n - 1)
                {
                    segment = loopStart;
                    // Carries the overshoot into the next pass, so the loop does not grow longer:
                    // with the loop end at 100 and t at 103, position becomes 3.
                    position = static_cast<float>(t - starts[n - 1]);
                    // The next pass starts from the held level, which avoids a jump at the wrap.
                    // The slope was computed from the old first level and has to follow.
                    levels[loopStart] = levels[n - 1];
                    if (shapes[loopStart] < 3)
                        slopes[loopStart] = (levels[loopStart + 1] - levels[loopStart]) /
                                            static_cast<float>(std::max(loopLength, 1));
                    outEvent = 1;
                    // Applied before enterSegment below, so the first segment of the new pass
                    // already gets steps for the new speed.
                    if (speedPending)
                    {
                        speedKnob = std::clamp(pendingSpeedKnob, 0.0f, 1.0f);
                        speed = speedFromKnob(speedKnob);
                        speedPending = false;
                    }
                }

                const int s = segment;
                if (s >= n - 1)
                {
                    delta = 0.0f;
                    level = levels[n - 1];
                }
                else
                {
                    const int shape = shapes[s];
                    const float startLevel = (shape == 3 || shape == 7) ? holdLevels[s] : levels[s];
                    const float oldLevel = level;
                    enterSegment(s, startLevel, 0.0f);
                    level = startLevel;
                    if (isStepShape(shape))
                    {
                        stepSmoother.clear();
                        // The smoother receives the difference from the level just played, so the
                        // jump to the new start level is band-limited instead of abrupt.
                        stepSmoother.addStep(startLevel - oldLevel, 0.0f);
                        level += stepSmoother.popSample();
                    }
                }
                if (level < floorLevel) level = floorLevel;
                refreshSegmentCopies();
            }
            else
            {
                continueSegment(segment, t, false);
            }
        }
    }
    else if (released == 0)
    {
        // The release starts from the current level.
        released = 1;
        segment = n - 1;
        const int s = n - 1;
        const int shape = shapes[s];
        if (isStepShape(shape))
        {
            const float startLevel = shape == 11 ? levels[s] : holdLevels[s];
            stepSmoother.clear();
            stepSmoother.addStep(startLevel - level, 0.0f);
            level = startLevel;
        }
        // The release is measured from wherever the level stands, even in the middle of a held
        // segment, and its slope spreads the rest over releaseRemaining.
        levels[s] = level;
        if (mode == 2)
        {
            releaseRemaining = 1000.0f;
            fastRelease = 1;
            shapes[s] = 0;
        }
        slopes[s] = (levels[n] - level) / std::max(releaseRemaining, 1.0f);
        position = static_cast<float>(starts[s]);
        enterSegment(s, level, 1e-05f);
        refreshSegmentCopies();
    }
    else if (done == 0)
    {
        const int s = n - 1;
        position += tickSizeF * speed;
        const int t = static_cast<int>(position + 0.5f);
        // Stealing an envelope that is already releasing switches it to the fast fade once;
        // fastRelease blocks a second start, which would refill the countdown.
        if (mode == 2 && fastRelease == 0)
        {
            startFastFade(s);
            enterSegment(s, level, 1e-05f);
            delta = -level;
            refreshSegmentCopies();
        }
        continueSegment(s, t, true);
        releaseRemaining -= tickSizeF * speed;
        // Zero still counts as running: at speed 1 with a tick of one sample, a countdown of 100
        // ends on its 101st decrement. The end level is then set exactly, whatever the curve had
        // reached.
        if (releaseRemaining < 0.0f)
        {
            done = 1;
            level = levels[n];
        }
    }

output:
    level = envelopeSanitize(level);
    // The residue of outputSmoother goes to the output alone; adding it to level would feed it
    // into the following ticks.
    outLevel = std::clamp(level + outputSmoother.popSample(), 0.0f, 1.0f);
    savedStep = step;
    savedProgressStep = progressStep;
    return done;
}

int Stage8Envelope::tick(int mode, float& outLevel, int& outActive, int& outEvent)
{
    outActive = 1;
    outEvent = 0;
    if (restsOnHeldLevel(mode))
    {
        outLevel = levels[segmentCount - 1];
        if (position > 1.0f) outActive = 0;
        return 0;
    }
    // Tested before stepping, so the tick that finishes the release still reports active and the
    // next one does not.
    if (released != 0 && releaseRemaining < 0.0f) outActive = 0;
    return stepState(mode, outLevel, outEvent);
}

// Chooses the cheapest loop that fits the whole block and falls back to tick. outFirstEventIndex
// counts from 1, so 0 means no loop wrap, whereas eventIndex is the plain index of the last wrap.
void Stage8Envelope::renderBlock(int count, int mode, float* outLevels, int* outDone, int& outEvent,
                                 int& outFirstEventIndex, int& outResting)
{
    const int n = segmentCount;
    count = std::clamp(count, 0, kBlockSize);
    outEvent = 0;
    outFirstEventIndex = 0;
    outResting = 0;
    if (count == 0) return;

    const int s = n - 1;
    // A flipped curve in the release is evaluated at the two block ends and joined by a line.
    // After startFastFade the shape is 0, so later blocks of that fade go to renderReleaseLine.
    if (released != 0 && (shapes[s] == 14 || shapes[s] == 18) && curveFlipped != 0)
    {
        if (mode == 2 && fastRelease == 0 && done == 0)
        {
            startFastFade(s);
            enterSegment(s, level, 1e-05f);
            delta = -level;
            refreshSegmentCopies();
        }
        if (done != 0)
        {
            const float finalLevel = std::clamp(level, 0.0f, 1.0f);
            for (int k = 0; k < count; ++k)
            {
                outLevels[k] = finalLevel;
                outDone[k] = 1;
            }
            return;
        }
        if (fastRelease == 0)
        {
            auto curveAt = [&](float p)
            {
                const float v =
                    shapes[s] == 14 ? 1.0f - curve.valuePower(1.0f - p) : 1.0f - curve.valueExp(1.0f - p);
                return levels[s] + v * delta;
            };
            const float from = curveAt(progress);
            progress += static_cast<float>(count) * progressPerTick;
            const float to = curveAt(progress);
            const float increment = (to - from) / static_cast<float>(count);
            for (int k = 0; k < count; ++k)
            {
                // The line stops one increment short of its end, where the next block begins: from
                // 0.8 to 0.4 over four samples gives 0.8, 0.7, 0.6, 0.5, and then 0.4 opens the
                // next block.
                outLevels[k] = std::clamp(from + increment * static_cast<float>(k), 0.0f, 1.0f);
                outDone[k] = 0;
            }
        }
        else
        {
            float v = level;
            for (int k = 0; k < count; ++k)
            {
                v *= 0.995f;
                outLevels[k] = std::clamp(v, 0.0f, 1.0f);
                outDone[k] = 0;
            }
        }
        level = envelopeSanitize(outLevels[count - 1]);
        releaseRemaining -= static_cast<float>(count) * tickSizeF * speed;
        if (releaseRemaining < 0.0f)
        {
            done = 1;
            level = levels[n];
        }
        return;
    }

    if (mode == 0 && released == 0)
    {
        if (segment >= n - 1)
        {
            std::fill_n(outLevels, count, restLevel);
            std::fill_n(outDone, count, 0);
            outResting = 1;
            return;
        }

        const int shape = segmentShape;
        const float blockEnd = position + static_cast<float>(count) * tickSizeF * speed;
        // The margin of 10 keeps the shortcuts away from segment ends. With an end of 1000 and 128
        // samples at speed 1, position 860 leaves 12 and qualifies, while 870 leaves 2 and is
        // ticked.
        const bool inside = static_cast<float>(segmentEnd) - blockEnd > 10.0f;
        // Steps the first and last sample properly and interpolates between them. Of 128 samples,
        // 126 are skipped in position and progress and two are advanced by stepState, so the state
        // ends where 128 ticks would put it.
        if (inside && (shape == 14 || shape == 18) && count >= 3)
        {
            int event = 0;
            stepState(0, outLevels[0], event);
            const float skipped = static_cast<float>(count - 2);
            position += skipped * tickSizeF * speed;
            progress += skipped * progressPerTick;
            stepState(0, outLevels[count - 1], event);
            const float increment = (outLevels[count - 1] - outLevels[0]) / static_cast<float>(count - 1);
            for (int k = 1; k < count - 1; ++k)
                outLevels[k] = outLevels[0] + increment * static_cast<float>(k);
            for (int k = 0; k < count; ++k)
                outDone[k] = 0;
            return;
        }
        if (inside && shape == 0)
        {
            renderHeldLine(count, blockEnd, outLevels, outDone);
            return;
        }
    }

    int k = 0;
    // A steal that has not begun its fade must go through tick first, which performs the switch.
    if (released != 0 && done == 0 && shapes[s] == 0 && (mode != 2 || fastRelease != 0))
    {
        k = renderReleaseLine(count, outLevels, outDone);
        // The fast loop bypasses the virtual tick, so this hook lets a derived class apply the
        // same treatment to these levels. The loop below then ticks any samples left after the
        // release finished.
        shapeTickLevels(mode, outLevels, k);
    }

    for (; k < count; ++k)
    {
        int active = 0;
        int event = 0;
        outDone[k] = tick(mode, outLevels[k], active, event);
        if (event != 0)
        {
            if (outEvent == 0) outFirstEventIndex = k + 1;
            outEvent = 1;
            eventIndex = k;
        }
    }
}

// Relies on the caller's check that the segment does not end in this block, so no boundary, loop
// or hold test is made. The steps are saved at the end just as stepState does.
void Stage8Envelope::renderHeldLine(int count, float blockEnd, float* outLevels, int* outDone)
{
    // The state lives in locals: the output stores cannot alias it.
    const bool smoothing = outputSmoother.pending != 0;
    const float add = step;
    float v = level;
    for (int k = 0; k < count; ++k)
    {
        v += add;
        outLevels[k] = std::clamp(v + (smoothing ? outputSmoother.popSample() : 0.0f), 0.0f, 1.0f);
    }
    std::fill_n(outDone, count, 0);
    level = envelopeSanitize(v);
    position = blockEnd;
    savedStep = step;
    savedProgressStep = progressStep;
}

int Stage8Envelope::renderReleaseLine(int count, float* outLevels, int* outDone)
{
    // The released branch of stepState for a straight or fast-fading segment, with the state in locals.
    const bool smoothing = outputSmoother.pending != 0;
    const bool fading = fastRelease != 0;
    const float advanceBy = tickSizeF * speed;
    const float add = step;
    const float finalLevel = levels[segmentCount];
    float v = level;
    float at = position;
    float remaining = releaseRemaining;
    int k = 0;
    while (k < count)
    {
        at += advanceBy;
        v = fading ? v * 0.995f : v + add;
        remaining -= advanceBy;
        const bool finished = remaining < 0.0f;
        if (finished) v = finalLevel;
        v = envelopeSanitize(v);
        outLevels[k] = std::clamp(v + (smoothing ? outputSmoother.popSample() : 0.0f), 0.0f, 1.0f);
        outDone[k] = finished ? 1 : 0;
        ++k;
        if (finished)
        {
            done = 1;
            break;
        }
    }
    level = v;
    position = at;
    releaseRemaining = remaining;
    savedStep = step;
    savedProgressStep = progressStep;
    return k;
}

// Returns one level for count samples. The start delay applies in mode 0 only, so a release does
// not wait for it.
NIMBRA_HOT_PATH int Stage8Envelope::advance(int mode, float& outLevel, int& outActive, int count, int& outEvent)
{
    outEvent = 0;
    outActive = 1;
    if (delay > 0 && mode == 0 && waitOutDelay(count, outLevel, outActive)) return 0;
    if (count <= 0)
    {
        outLevel = level;
        return done;
    }

    if (count <= kBlockSize && restsOnHeldLevel(mode))
    {
        // Resting on the held level: renderBlock would fill the block with restLevel and change nothing.
        outLevel = restLevel;
        // The first call at rest still reports active so that the held level is delivered; later
        // calls report inactive until restart clears the flag.
        if (restingReported != 0)
            outActive = 0;
        else
            restingReported = 1; // written once: a resting envelope's lines stay clean
        return done;
    }
    if (count <= kBlockSize)
    {
        float block[kBlockSize];
        int flags[kBlockSize];
        int firstEvent = 0;
        int resting = 0;
        renderBlock(count, mode, block, flags, outEvent, firstEvent, resting);
        // restart sets the index to 0, which picks the block's first sample, the same choice
        // advanceByTicks makes. The minimum keeps the index within the samples just rendered.
        outLevel = block[std::min(count - 1, advanceEventIndex)];
        return done;
    }
    return advanceByTicks(mode, outLevel, outActive, count, outEvent);
}

// With a delay of 100 and calls of 64 samples, the first leaves 36 and is silent; the second
// reaches -28, so count becomes 28 and rendering starts. A delay that ends exactly at zero still
// makes that call silent.
bool Stage8Envelope::waitOutDelay(int& count, float& outLevel, int& outActive)
{
    delay -= count;
    if (delay >= 0)
    {
        outLevel = 0.0f;
        outActive = 0;
        return true;
    }
    count = -delay;
    delay = 0;
    return false;
}

int Stage8Envelope::advanceByTicks(int mode, float& outLevel, int& outActive, int count, int& outEvent)
{
    for (int k = 0; k < count; ++k)
    {
        float v = 0.0f;
        int event = 0;
        tick(mode, v, outActive, event);
        if (k == 0) outLevel = v;
        outEvent |= event;
    }
    return done;
}

// Moves within the held part. A negative x, or one at or past the start of the release, changes
// nothing. Where points share a position, the last of them is chosen.
void Stage8Envelope::seek(float x, int scaled)
{
    const int m = stages.segmentCount;
    int i = 0;
    while (i < m && static_cast<float>(starts[i]) <= x)
        ++i;
    if (i >= m || i == 0) return;

    const int s = i - 1;
    position = static_cast<float>(starts[s]);
    level = levels[s];
    segment = s;
    progressPerSample = speed / static_cast<float>(std::max(starts[s + 1] - starts[s], 1));
    progressPerTick = progressPerSample * tickSizeF;
    const float into = x - static_cast<float>(starts[s]);
    const float r =
        scaled != 0 ? progressPerTick : tickSizeF / static_cast<float>(std::max(stages.lengths[s], 1));
    progress = into * r;
    setSegmentCurvature(s);
    shaper.start(stages.shapes[s], stages.curves[s], stages.levels[s], stages.levels[s + 1]);
    step = tickSizeF * slopes[s] * speed;
    delta = levels[s + 1] - level;
    progressStep = std::fabs(delta) >= 0.01f ? step / delta : 1e-05f;

    const int shape = shapes[s];
    if (shape == 0)
    {
        const float distance = scaled != 0 ? into * speed : into;
        // Unscaled example: a line from 0.2 to 0.7 over 100 samples starting at 200, sought to
        // 240, gives position 240 and level 0.4.
        position += distance;
        // Unscaled, x is a position of the list itself: the level lies on the segment's line there.
        level += scaled != 0 ? distance * step : into * slopes[s];
    }
    else if (shape == 3 || shape == 7 || shape == 11 || shape == 14 || shape == 18 ||
             (shape >= 19 && shape <= 21))
    {
        // The next step derives the level of these shapes from position or progress, or holds it,
        // so there is no need to play up to x.
        position += into;
    }
    else
    {
        // Bounded: at most the samples up to x, and never past the segments.
        const int limit = static_cast<int>(into / std::max(tickSizeF * speed, 1e-3f)) + 2;
        float v = 0.0f;
        int event = 0;
        for (int k = 0; k < limit && position < x && segment < m - 1; ++k)
            stepState(0, v, event);
    }
    refreshSegmentCopies();
}

// The comparisons are written as negated tests so that NaN is rejected as well. False means that
// no jump was made, though the speed may have changed.
bool Stage8Envelope::followSong(double songBeats, double songTempo, double slackBeats, float sampleRate)
{
    const int n = segmentCount;
    if (loopStart != 0 || released != 0 || n < 2 || !std::isfinite(songBeats) || !(songTempo > 0.0) ||
        !(sampleRate > 0.0f) || !(referenceTempo > 0.0f))
        return false;
    // The loop's samples per beat follow from its length in beats and in samples, whatever tempo the
    // segments' lengths were filled at.
    const double loopEnd = static_cast<double>(starts[n - 1]);
    const double loopBeats = static_cast<double>(stages.times[n - 1]) * 100.0;
    if (!(loopEnd > 0.0) || !(loopBeats > 0.0)) return false;
    // A loop of 88200 samples and 4 beats has 22050 samples per beat, which at 44100 Hz is 120
    // beats per minute. For a song at 90 and a reference of 100, wanted is 75, giving the ratio
    // 0.75.
    const double samplesPerBeat = loopEnd / loopBeats;

    // The speed is the knob's times tempo / referenceTempo: the tempo that makes it songTempo's share of
    // the list's own.
    const double listTempo = 60.0 * sampleRate / samplesPerBeat;
    const auto wanted = static_cast<float>(songTempo / listTempo * referenceTempo);
    if (wanted != tempo)
    {
        tempo = wanted;
        speed = speedFromKnob(speedKnob);
    }

    double target = std::fmod(songBeats * samplesPerBeat, loopEnd);
    // fmod keeps the sign of its argument, so places before the song's start are shifted into the
    // loop.
    if (target < 0.0) target += loopEnd;
    // The distance the short way round the loop: a place just before the wrap is near one just after.
    double distance = target - static_cast<double>(position);
    // In a loop of 88200, position 88000 and target 100 differ by -87900, which becomes 300 across
    // the wrap. Without this, a tiny lag at the wrap would trigger a jump.
    if (distance > 0.5 * loopEnd)
        distance -= loopEnd;
    else if (distance < -0.5 * loopEnd)
        distance += loopEnd;
    if (std::fabs(distance) <= slackBeats * samplesPerBeat) return false;
    seek(static_cast<float>(target), 0);
    return true;
}

void Stage8Envelope::reloadWhilePlaying(const Stage8& list)
{
    if (loopStart < 0) return;

    const int oldN = segmentCount;
    // Both comparisons need the old list, so they come before takeList. A first level equal to the
    // held one is what a loop wrap leaves behind; in that case it is kept.
    const bool firstLevelFlag = segment == 0 && std::fabs(levels[0] - levels[oldN - 1]) >= 0.001f;
    const bool releaseMoved =
        std::fabs(list.getTime(list.segmentCount - 1) - stages.getTime(oldN - 1)) >= 0.001f;
    const float oldPosition = position;

    takeList(list);
    const int n = stages.segmentCount;
    loopStart = std::min(loopStart, n - 2);
    setupSegments(firstLevelFlag);
    segment = std::min(segment, n - 1);

    if (released != 0)
    {
        // An envelope already releasing gives up its old curve and fades out quickly from its
        // present level.
        startFastFade(n - 1);
        segment = std::max(n - 2, 0);
        position = n - 1 == 0 ? 0.0f : static_cast<float>(starts[n - 1] - 1);
    }
    else if (releaseMoved)
    {
        level = levels[segment];
        segment = std::max(n - 2, 0);
        // When the release point has moved, playback is placed one sample before the new loop end,
        // so that it soon wraps into the edited list.
        position = n - 1 == 0 ? 0.0f : static_cast<float>(starts[n - 1] - 1);
    }

    const int s = segment;
    progress = 0.0f;
    progressPerSample = speed / static_cast<float>(std::max(starts[s + 1] - starts[s], 1));
    progressPerTick = progressPerSample * tickSizeF;
    setSegmentCurvature(s);
    shaper.start(stages.shapes[s], stages.curves[s], stages.levels[s], stages.levels[s + 1]);
    // Otherwise playback resumes near its old place. seek reads the new starts, so it has to come
    // after setupSegments.
    if (released == 0 && !releaseMoved) seek(std::trunc(oldPosition), 1);
    refreshSegmentCopies();
}

void Stage8Envelope::refreshSegmentCopies()
{
    // The segment arrays hold one element more than kMaxSegments, so s + 1 stays in range after
    // this clamp.
    const int s = std::clamp(segment, 0, kMaxSegments - 1);
    segmentEnd = starts[s + 1];
    segmentShape = shapes[s];
    restLevel = levels[std::max(segmentCount - 1, 0)];
}
