// The block renderer's fast paths against the renderer they replaced, kept here as a plain copy:
// the same float operations in the same order, so the levels, done flags and events must be equal.

#include "EnvelopeTestLists.h"
#include "engine/modulation/GrooveEnvelope.h"
#include "engine/modulation/MultiModeEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** The envelope with its former block renderer, one tick per sample outside two fast paths. */
class ReferenceEnvelope : public GrooveEnvelope
{
public:
    // Handles one block by the first path that fits: a curved release, a rest, a held segment with
    // no boundary near, or one tick per sample. Levels and done flags are written per sample,
    // while the event, its index and the resting flag describe the whole block. A count of 0
    // clears those three and moves no state; a count above kBlockSize is cut to it.
    void renderBlockReference(int count, int mode, float* outLevels, int* outDone, int& outEvent,
                              int& outFirstEventIndex, int& outResting)
    {
        const int n = segmentCount;
        count = std::clamp(count, 0, kBlockSize);
        outEvent = 0;
        outFirstEventIndex = 0;
        outResting = 0;
        if (count == 0) return;

        // s is the release segment, the last of the n. The path below needs a released envelope,
        // shape 14 or 18 there, and curveFlipped set; other releases go to the tick loop at the
        // end.
        const int s = n - 1;
        if (released != 0 && (shapes[s] == 14 || shapes[s] == 18) && curveFlipped != 0)
        {
            // A forced release may arrive in the middle of a normal one. The test of fastRelease
            // keeps the fade from being set up again on later blocks, which would restart it each
            // time.
            if (mode == 2 && fastRelease == 0 && done == 0)
            {
                startFastFade(s);
                enterSegment(s, level, 1e-05f);
                delta = -level;
            }
            if (done != 0)
            {
                // A finished envelope repeats its level with the done flag set on each sample, and
                // leaves its state as it was.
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
                // Reads the curve from its far end: progress 0 asks for the curve at 1 and
                // progress 1 asks for it at 0. The result is scaled by delta and added to the
                // level at the start of the release.
                auto curveAt = [&](float p)
                {
                    const float v =
                        shapes[s] == 14 ? 1.0f - curve.valuePower(1.0f - p) : 1.0f - curve.valueExp(1.0f - p);
                    return levels[s] + v * delta;
                };
                const float from = curveAt(progress);
                progress += static_cast<float>(count) * progressPerTick;
                const float to = curveAt(progress);
                // Two curve values serve the whole block, joined by a straight line. Dividing by
                // count rather than count - 1 stops one step short of the end value, which the
                // next block starts with. From 0.8 to 0.4 in 4 samples gives 0.8, 0.7, 0.6, 0.5,
                // and the next block opens at 0.4.
                const float increment = (to - from) / static_cast<float>(count);
                for (int k = 0; k < count; ++k)
                {
                    outLevels[k] = std::clamp(from + increment * static_cast<float>(k), 0.0f, 1.0f);
                    outDone[k] = 0;
                }
            }
            else
            {
                // The fade multiplies a local copy sample by sample, so it depends on neither the
                // curve nor the tick size. From 0.8 the first two outputs are 0.796 and 0.79202.
                float v = level;
                for (int k = 0; k < count; ++k)
                {
                    v *= 0.995f;
                    outLevels[k] = std::clamp(v, 0.0f, 1.0f);
                    outDone[k] = 0;
                }
            }
            // The last level written becomes the start of the next block's fade. Reading index
            // count - 1 is valid because a count of 0 has already returned.
            level = envelopeSanitize(outLevels[count - 1]);
            // The end is tested once per block, after its flags were written as 0. With 50 left
            // and blocks of 31 at speed 1 and tick size 1, the remainder goes to 19 and then -12;
            // the second block still reports not done, and the third gives the end level with the
            // flag at 1.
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
            // A held envelope never plays its release segment: on reaching index n - 1 it stays at
            // that point's level. This is the one place where outResting becomes 1.
            if (segment >= n - 1)
            {
                for (int k = 0; k < count; ++k)
                {
                    outLevels[k] = levels[n - 1];
                    outDone[k] = 0;
                }
                outResting = 1;
                return;
            }

            const int shape = shapes[segment];
            const float blockEnd = position + static_cast<float>(count) * tickSizeF * speed;
            // A block counts as inside when it ends more than 10 positions before the next segment
            // starts, so no boundary can fall in it. With the next start at 300, speed 1, tick
            // size 1 and 128 samples, position 150 ends at 278 and qualifies, while 165 ends at
            // 293 and goes to the tick loop.
            const bool inside = static_cast<float>(starts[segment + 1]) - blockEnd > 10.0f;
            // Only the first and last samples are stepped through the curve, so at least 3 samples
            // are needed to have something between them.
            if (inside && (shape == 14 || shape == 18) && count >= 3)
            {
                int event = 0;
                stepState(0, outLevels[0], event);
                // Moves the state over the samples in between, so that the second stepState gives
                // the level of the block's last sample. For 128 samples that is a jump of 126.
                const float skipped = static_cast<float>(count - 2);
                position += skipped * tickSizeF * speed;
                progress += skipped * progressPerTick;
                stepState(0, outLevels[count - 1], event);
                // Here the divisor is count - 1, because the last sample is already known and the
                // line must meet it. From 0.2 to 0.6 in 5 samples the step is 0.1, which fills in
                // 0.3, 0.4 and 0.5.
                const float increment = (outLevels[count - 1] - outLevels[0]) / static_cast<float>(count - 1);
                for (int k = 1; k < count - 1; ++k)
                    outLevels[k] = outLevels[0] + increment * static_cast<float>(k);
                for (int k = 0; k < count; ++k)
                    outDone[k] = 0;
                return;
            }
            if (inside && shape == 0)
            {
                for (int k = 0; k < count; ++k)
                {
                    // The level is built by repeated addition, not as start plus k times step,
                    // since the two round differently and the test asks for equal floats. The
                    // smoother gives one value per sample, which is added to the output but kept
                    // out of level, so a glide does not alter the segment itself.
                    level += step;
                    outLevels[k] = std::clamp(level + outputSmoother.popSample(), 0.0f, 1.0f);
                    outDone[k] = 0;
                }
                level = envelopeSanitize(level);
                // Position takes the end computed before the loop in one step. Adding it up per
                // sample could round to another value, and the test compares position exactly.
                position = blockEnd;
                savedStep = step;
                savedProgressStep = progressStep;
                return;
            }
        }

        // The general path steps sample by sample, so segment changes, loop wraps and the end of a
        // release may fall anywhere in the block. The done flag is what tick returns; active is
        // not passed on.
        for (int k = 0; k < count; ++k)
        {
            int active = 0;
            int event = 0;
            outDone[k] = tick(mode, outLevels[k], active, event);
            if (event != 0)
            {
                // The two indices differ on purpose: outFirstEventIndex is the first event counted
                // from 1, leaving 0 for none, and eventIndex is the last event counted from 0.
                // Events at samples 4 and 9 give 5 and 9.
                if (outEvent == 0) outFirstEventIndex = k + 1;
                outEvent = 1;
                eventIndex = k;
            }
        }
    }

    /** advance as it was for blocks of at most kBlockSize (no start delay): through renderBlock. */
    int advanceReference(int mode, float& outLevel, int& outActive, int count, int& outEvent)
    {
        // These are set before the early return, so a count of 0 or less reports the current level
        // as active, without an event and without moving the envelope.
        outEvent = 0;
        outActive = 1;
        if (count <= 0)
        {
            outLevel = level;
            return done;
        }
        float block[kBlockSize];
        int flags[kBlockSize];
        // Rest is read on both sides of the block. A block that only arrives at the rest point was
        // moving for part of its length, and must still count as active.
        const bool restingBefore = released == 0 && segment >= segmentCount - 1;
        int firstEvent = 0;
        int resting = 0;
        renderBlock(count, mode, block, flags, outEvent, firstEvent, resting);
        // Takes the block's last sample, or the one at advanceEventIndex if that comes earlier.
        outLevel = block[std::min(count - 1, advanceEventIndex)];
        const bool restingAfter = released == 0 && segment >= segmentCount - 1;
        if (mode == 0 && restingBefore && restingAfter)
        {
            // The first block spent wholly at rest only sets restingReported and stays active, so
            // the caller receives the resting level once more. The next one returns inactive.
            if (restingReported != 0) outActive = 0;
            restingReported = 1;
        }
        return done;
    }
};

// One scenario for both tests. The table fills the fields by position, so their order must not
// change without changing the rows; fields left off the end of a row keep the defaults given here.
struct Case
{
    const char* name;
    /** Point levels, segment times in seconds and shapes; the last segment is the release. */
    std::vector<float> levels;
    // Its size sets the number of segments. levels needs one entry more, as n segments join n + 1
    // points, and shapes needs as many as seconds.
    std::vector<float> seconds;
    std::vector<int> shapes;
    float releaseCurve = 0.5f;
    int loop = 0;
    float speedKnob = 0.5f;
    float depth = 1.0f;
    /** Frame of the key release (-1 none) and of a forced release (-1 none). */
    int releaseAt = -1;
    // From this frame the mode is 2, whether or not a normal release came first.
    int forceAt = -1;
    /** Frame of a restart while playing (-1 none): the output smoother then glides. */
    int restartAt = -1;
    /** Start offset in samples (a seek at the start). */
    float startOffset = 0.0f;
    /** Frame at which a looping envelope takes over an edited list (its levels raised by 0.1; -1 none). */
    int reloadAt = -1;
    /** Frame of a jump to sample position seekTo (-1 none). */
    int seekAt = -1;
    float seekTo = 0.0f;
};

// Turns a case into a list for one sample rate. Lengths are rounded to the nearest sample, so the
// rate changes where boundaries fall: 0.0001 s is 4 samples at 44100 and 5 at 48000. The times
// stay in seconds, as a running sum.
MultiModeEnvelopeInitializer listFor(const Case& c, float rate)
{
    const int n = static_cast<int>(c.seconds.size());
    MultiModeEnvelopeInitializer list(n);
    for (int i = 0; i <= n; ++i)
        list.levels[i] = c.levels[static_cast<size_t>(i)];
    for (int i = 0; i < n; ++i)
    {
        list.lengths[i] = static_cast<int>(std::lround(c.seconds[static_cast<size_t>(i)] * rate));
        list.times[i + 1] = list.times[i] + c.seconds[static_cast<size_t>(i)];
        list.shapes[i] = c.shapes[static_cast<size_t>(i)];
        list.curves[i] = i == n - 1 ? c.releaseCurve : 0.5f;
    }
    list.loop = c.loop;
    return list;
}

/** Block lengths: a fixed one, or (0) a varied sequence from 1 to 128. */
int blockLength(int fixed, int index)
{
    // The varied lengths start 18, 71, 124, 49. As 53 is odd, 128 successive indices give each
    // length from 1 to 128 once, in mixed order.
    return fixed > 0 ? fixed : 1 + (index * 53 + 17) % 128;
}

// The rows are chosen to reach different paths. Segments of a few samples force the tick loop,
// long ones allow the fast paths, and a last shape of 14 or 18 suits the curved release. In the
// row that forces it, the release of 0.02 s is 882 samples at 44100, so at speed 1 the force 500
// frames later lands inside it.
const Case kCases[] = {
    {"attack decay sustain release", {0.0f, 1.0f, 0.7f, 0.7f, 0.0f}, {0.01f, 0.02f, 0.3f, 0.05f}, {14, 0, 0, 0},
     0.5f, 0, 0.5f, 1.0f, 9000},
    {"straight segments, short ones", {0.0f, 0.9f, 0.2f, 0.6f, 0.6f, 0.0f}, {0.0001f, 0.003f, 0.0007f, 0.01f, 0.02f},
     {0, 0, 0, 0, 0}, 0.5f, 0, 0.5f, 1.0f, 1500},
    {"fast release from the decay", {0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {0.002f, 0.3f, 0.1f, 0.2f}, {0, 0, 0, 0}, 0.5f, 0,
     0.5f, 1.0f, -1, 4000},
    {"release, then forced", {0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {0.002f, 0.3f, 0.1f, 0.3f}, {0, 0, 0, 0}, 0.5f, 0, 0.5f,
     1.0f, 3000, 7000},
    {"depth and speed", {0.0f, 1.0f, 0.4f, 0.4f, 0.0f}, {0.005f, 0.1f, 0.1f, 0.05f}, {0, 0, 0, 0}, 0.5f, 0, 0.8f,
     0.8f, 5000},
    {"restart glides", {0.2f, 1.0f, 0.3f, 0.3f, 0.0f}, {0.004f, 0.2f, 0.1f, 0.05f}, {0, 0, 0, 0}, 0.5f, 0, 0.5f, 1.0f,
     8000, -1, 3000},
    {"curved and stepped shapes", {0.0f, 0.8f, 0.3f, 0.9f, 0.1f, 0.6f, 0.5f, 0.0f},
     {0.003f, 0.004f, 0.002f, 0.005f, 0.003f, 0.004f, 0.02f}, {1, 2, 3, 7, 11, 18, 14}, 0.3f, 0, 0.5f, 1.0f, 2500},
    {"rise and decay patterns", {0.1f, 0.9f, 0.2f, 0.7f, 0.0f}, {0.004f, 0.006f, 0.005f, 0.01f}, {12, 13, 4, 12},
     0.5f, 0, 0.5f, 1.0f, 900},
    {"curved release", {0.0f, 1.0f, 0.6f, 0.6f, 0.0f}, {0.003f, 0.01f, 0.05f, 0.02f}, {14, 0, 0, 18}, 0.2f, 0, 0.5f,
     1.0f, 3000, 3500},
    {"loop", {0.0f, 1.0f, 0.3f, 0.8f, 0.0f}, {0.002f, 0.003f, 0.004f, 0.01f}, {0, 0, 1, 0}, 0.5f, 1, 0.6f, 1.0f, 6000},
    {"loop from an offset, edited", {0.0f, 0.9f, 0.3f, 0.5f, 0.0f}, {0.002f, 0.05f, 0.004f, 0.01f}, {0, 0, 0, 0},
     0.5f, 1, 0.5f, 1.0f, 9000, -1, -1, 700.0f, 4000},
    {"held from an offset", {0.0f, 1.0f, 0.6f, 0.6f, 0.0f}, {0.01f, 0.05f, 0.05f, 0.02f}, {0, 0, 0, 0}, 0.5f, 0,
     0.5f, 1.0f, 7000, -1, -1, 1500.0f, -1, 3000, 800.0f},
};
} // namespace

// Two envelopes of one class get the same calls, and differ only in which renderer fills the
// block, so a mismatch can only come from the renderers. Block lengths decide which path a block
// takes, which is why each case runs at seven settings and two rates.
TEST(Stage8EnvelopeBlocks, FastPathsMatchTheFormerRenderer)
{
    constexpr int kFrames = 12000;
    for (const Case& c : kCases)
        for (const float rate : {44100.0f, 48000.0f})
            for (const int fixed : {1, 31, 33, 64, 127, 128, 0})
            {
                const MultiModeEnvelopeInitializer list = listFor(c, rate);
                ReferenceEnvelope fast;
                ReferenceEnvelope reference;
                for (ReferenceEnvelope* e : {&fast, &reference})
                {
                    e->start(list, c.loop, 0, 120.0f, rate, c.startOffset, 0, 0, 120.0f);
                    e->setSpeed(c.speedKnob, false);
                    e->depth = c.depth;
                }
                const std::string where =
                    std::string(c.name) + " at " + std::to_string(rate) + ", blocks of " + std::to_string(fixed);
                int mode = 0;
                int frame = 0;
                for (int b = 0; frame < kFrames; ++b)
                {
                    const int n = blockLength(fixed, b);
                    // Changes take effect at the first block that starts at or after their frame.
                    // The mode only rises: the test for mode 0 keeps a forced release from falling
                    // back to a normal one.
                    if (c.releaseAt >= 0 && frame >= c.releaseAt && mode == 0) mode = 1;
                    if (c.forceAt >= 0 && frame >= c.forceAt) mode = 2;
                    // Picks the block in which the frame has just been passed. For frame 3000 and
                    // blocks of 64 that is the one at 3008, since 2944 is below 3000; at 3072 the
                    // difference is 3008 and the test fails.
                    if (c.restartAt >= 0 && frame >= c.restartAt && frame - n < c.restartAt)
                    {
                        fast.restart();
                        reference.restart();
                    }
                    if (c.reloadAt >= 0 && frame >= c.reloadAt && frame - n < c.reloadAt)
                    {
                        // The loop stops before the last point, so the end level of the release
                        // stays as it was. The others rise by 0.1 up to a limit of 1.
                        MultiModeEnvelopeInitializer edited = listFor(c, rate);
                        for (int i = 0; i < edited.segmentCount; ++i)
                            edited.levels[i] = std::min(edited.levels[i] + 0.1f, 1.0f);
                        fast.reloadWhilePlaying(edited);
                        reference.reloadWhilePlaying(edited);
                    }
                    if (c.seekAt >= 0 && frame >= c.seekAt && frame - n < c.seekAt)
                    {
                        fast.seek(c.seekTo, 1);
                        reference.seek(c.seekTo, 1);
                    }
                    float got[128], want[128];
                    int gotDone[128], wantDone[128];
                    int gotEvent = 0, gotFirst = 0, gotResting = 0;
                    int wantEvent = 0, wantFirst = 0, wantResting = 0;
                    fast.renderBlock(n, mode, got, gotDone, gotEvent, gotFirst, gotResting);
                    reference.renderBlockReference(n, mode, want, wantDone, wantEvent, wantFirst, wantResting);
                    for (int k = 0; k < n; ++k)
                    {
                        // Equality is exact, with no tolerance. The first mismatch ends the test,
                        // because both states carry over and later blocks would differ as well.
                        ASSERT_EQ(got[k], want[k]) << where << ", frame " << frame + k;
                        ASSERT_EQ(gotDone[k], wantDone[k]) << where << ", frame " << frame + k;
                    }
                    ASSERT_EQ(gotEvent, wantEvent) << where << ", frame " << frame;
                    ASSERT_EQ(gotFirst, wantFirst) << where << ", frame " << frame;
                    ASSERT_EQ(gotResting, wantResting) << where << ", frame " << frame;
                    // Comparing the state too catches a path that gives the right samples but
                    // leaves a wrong start for the next block.
                    ASSERT_EQ(fast.level, reference.level) << where << ", frame " << frame;
                    ASSERT_EQ(fast.position, reference.position) << where << ", frame " << frame;
                    frame += n;
                }
                EXPECT_EQ(fast.done, reference.done) << where;
            }
}

TEST(Stage8EnvelopeBlocks, RestingShortcutsMatchTheFullBlock)
{
    // advance and MultiModeEnvelope::restsAt skip the block of a resting envelope; across the release, the
    // forced release, restarts and edits of the cases, at odd block lengths, both must give what the full
    // block gives and leave the same state.
    constexpr int kFrames = 12000;
    int restedBlocks = 0;
    for (const Case& c : kCases)
        for (const float rate : {44100.0f, 48000.0f})
            for (const int fixed : {1, 31, 33, 127, 0})
            {
                const MultiModeEnvelopeInitializer list = listFor(c, rate);
                // Two separate pairs run side by side: fast and reference compare advance with the
                // full block, while skipping and full compare restsAt with it.
                ReferenceEnvelope fast, reference;
                MultiModeEnvelope skipping, full;
                for (ReferenceEnvelope* e : {&fast, &reference})
                {
                    e->start(list, c.loop, 0, 120.0f, rate, c.startOffset, 0, 0, 120.0f);
                    e->setSpeed(c.speedKnob, false);
                }
                for (MultiModeEnvelope* e : {&skipping, &full})
                {
                    e->start(list, c.loop, 0, 120.0f, rate, c.startOffset, 0, 0, 120.0f);
                    e->setSpeed(c.speedKnob);
                }
                const std::string where =
                    std::string(c.name) + " at " + std::to_string(rate) + ", blocks of " + std::to_string(fixed);
                int mode = 0;
                int frame = 0;
                int rested = 0;
                for (int b = 0; frame < kFrames; ++b)
                {
                    const int n = blockLength(fixed, b);
                    if (c.releaseAt >= 0 && frame >= c.releaseAt && mode == 0) mode = 1;
                    if (c.forceAt >= 0 && frame >= c.forceAt) mode = 2;
                    if (c.restartAt >= 0 && frame >= c.restartAt && frame - n < c.restartAt)
                    {
                        fast.restart();
                        reference.restart();
                        skipping.envelope.restart();
                        full.envelope.restart();
                    }
                    float got = 0.0f, want = 0.0f;
                    int gotActive = 0, wantActive = 0, gotEvent = 0, wantEvent = 0;
                    // The qualified name calls the base class's own advance, whatever the derived
                    // class declares under that name.
                    const int gotDone = fast.Stage8Envelope::advance(mode, got, gotActive, n, gotEvent);
                    const int wantDone = reference.advanceReference(mode, want, wantActive, n, wantEvent);
                    ASSERT_EQ(got, want) << where << ", frame " << frame;
                    ASSERT_EQ(gotDone, wantDone) << where << ", frame " << frame;
                    ASSERT_EQ(gotActive, wantActive) << where << ", frame " << frame;
                    ASSERT_EQ(gotEvent, wantEvent) << where << ", frame " << frame;
                    // This flag decides whether the next resting block is reported as inactive, so
                    // a difference here would show one block later.
                    ASSERT_EQ(fast.restingReported, reference.restingReported) << where << ", frame " << frame;

                    // The start value of -1 lies outside the range of levels, so a rest reported
                    // without a level would fail the comparison below.
                    float levels[128], restLevel = -1.0f;
                    int doneFlags[128], event = 0;
                    const bool rests = skipping.restsAt(mode, restLevel);
                    // The skipping envelope renders nothing while it rests. The full one renders
                    // last into the same arrays, so the values checked against restLevel are those
                    // of a real block.
                    if (!rests) skipping.renderBlock(n, mode, levels, doneFlags, event);
                    full.renderBlock(n, mode, levels, doneFlags, event);
                    if (rests)
                    {
                        ++rested;
                        for (int k = 0; k < n; ++k)
                        {
                            ASSERT_EQ(levels[k], restLevel) << where << ", frame " << frame + k;
                            ASSERT_EQ(doneFlags[k], 0) << where << ", frame " << frame + k;
                        }
                        ASSERT_EQ(event, 0) << where << ", frame " << frame;
                    }
                    // After a skipped block these still have to agree, which shows that rendering
                    // a resting block changes none of the four.
                    ASSERT_EQ(skipping.envelope.level, full.envelope.level) << where << ", frame " << frame;
                    ASSERT_EQ(skipping.envelope.position, full.envelope.position) << where << ", frame " << frame;
                    ASSERT_EQ(skipping.envelope.segment, full.envelope.segment) << where << ", frame " << frame;
                    ASSERT_EQ(skipping.envelope.done, full.envelope.done) << where << ", frame " << frame;
                    frame += n;
                }
                restedBlocks += rested;
            }
    // Without this the resting checks could pass by never running, if restsAt always said no.
    EXPECT_GT(restedBlocks, 1000);
}
