// The model base: parameter curves, the wet/dry step, and the holder that feeds a model in 32-frame blocks.

#include "effects/models/TPublicEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A stateful stereo model: y = x + 0.5 y[n-1] on the left, -x on the right; counts its blocks. */
class EchoingModel : public TEffect
{
public:
    // Clears the echo but not the block count, so blocks keeps counting across resets.
    void reset() override { state = 0.0f; ++resets; }
    float setParameter (int, float value, int) override { return value; }
    void process (SampleBlock* outputs, SampleBlock* inputs, int) override
    {
        ++blocks;
        for (int i = 0; i < kBlockSize; ++i)
        {
            // The echo runs on across block borders, so a lost, repeated or reordered block shows
            // in the later output. An input of 1, 0, 0 gives 1, 0.5, 0.25.
            state = inputs[0][i] + 0.5f * state;
            outputs[0][i] = state;
            outputs[1][i] = -inputs[1][i];
        }
    }
    float state = 0.0f;
    int blocks = 0;
    int resets = 0;
};

std::vector<float> noise (size_t n)
{
    std::vector<float> x (n);
    uint32_t seed = 7;
    for (float& v : x)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // run and platform.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so v
        // lies in [-1, 1).
        v = float (seed >> 8) / float (1u << 23) - 1.0f;
    }
    return x;
}

/** Runs input through a fresh holder in calls of the given frame counts (cycled); returns both outputs. */
std::vector<float> runHolder (const std::vector<float>& input, std::vector<int> calls, std::vector<float>* right = nullptr)
{
    // The holder is fresh for each run, so no echo or buffered frames leak from one case into the
    // next.
    TPublicEffect holder (new EchoingModel());
    holder.setSampleRate (44100.0f, 2, 2);
    std::vector<float> inR (input), outL (input.size()), outR (input.size());
    std::vector<float> inL (input);
    size_t at = 0;
    for (size_t c = 0; at < input.size(); ++c)
    {
        // The last call is cut to what remains. With 12000 frames and calls of 100, 20, 7 and 64,
        // 62 rounds use 11842 frames, and the last round ends with 31 frames instead of 64. Call
        // sizes must be above zero, or the loop would not advance.
        const int frames = int (std::min (size_t (calls[c % calls.size()]), input.size() - at));
        float* outs[2] = {outL.data() + at, outR.data() + at};
        float* ins[2] = {inL.data() + at, inR.data() + at};
        holder.process (outs, ins, frames);
        at += size_t (frames);
    }
    if (right != nullptr) *right = outR;
    return outL;
}

/** The model's response computed directly in double precision, delayed by delay frames. */
std::vector<double> reference (const std::vector<float>& input, int delay)
{
    std::vector<double> y (input.size(), 0.0);
    double state = 0.0;
    // The first delay frames stay zero. Adding delay on the left, rather than subtracting it from
    // the size, avoids unsigned wraparound when the input is shorter than the delay.
    for (size_t n = 0; n + size_t (delay) < input.size(); ++n)
    {
        state = input[n] + 0.5 * state;
        y[n + size_t (delay)] = state;
    }
    return y;
}
} // namespace

TEST (ParamRange, CurvesMapBothWaysAtTheirMarkedPoints)
{
    struct Case
    {
        ParamRange range;
        float x;
        float native;
    };
    // Type 0 is linear: -12 + 0.25 * 24 = -6. Type 1 is geometric: 5000 / 40 = 125, so the
    // midpoint is 40 * sqrt(125), about 447. Type 2 rounds 0.48 to 0. Type 42 has no curve of its
    // own and must come out linear. Types 3 and 9 give -1000 at the bottom instead of the range's
    // minimum.
    const Case cases[] = {
        {{0, -12.0f, 12.0f}, 0.25f, -6.0f},
        {{1, 40.0f, 5000.0f}, 0.5f, 40.0f * std::sqrt (125.0f)},
        {{2, -12.0f, 12.0f}, 0.52f, 0.0f},
        {{3, -40.0f, 12.0f}, 0.0f, -1000.0f},
        {{4, 1.0f, 100.0f}, 1.0f, 1000.0f},
        {{5, -10.0f, 20.0f}, 0.75f, 10.0f},
        {{6, 1.0f, 100.0f}, 0.75f, 10.0f},
        {{7, 1.0f, 100.0f}, 1.0f, 100.0f},
        {{8, 0.25f, 4.0f}, 0.25f, 0.5f},
        {{9, 0.0f, 3.0f}, 0.0f, -1000.0f},
        {{9, 0.0f, 3.0f}, 0.5f, 2.0f},
        {{10, -36.0f, 12.0f}, 7.0f / 9.0f, 0.0f},
        {{10, -36.0f, 12.0f}, 1.0f, 12.0f},
        {{42, 0.0f, 10.0f}, 0.3f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.range.type);
        // The tolerance is relative above 1 and absolute below: 0.1 for -1000, but 1e-4 for 0.
        EXPECT_NEAR (c.range.toNative (c.x), c.native, 1e-4f * std::max (1.0f, std::fabs (c.native)));
    }
    // Round trips away from the special points.
    for (int type = 0; type <= 10; ++type)
        for (float x : {0.1f, 0.3f, 0.62f, 0.9f})
        {
            // The lower bound is above zero except for types 5 and 10, since a geometric curve
            // needs a positive start.
            const ParamRange r {type, type == 5 ? -10.0f : type == 8 ? 0.25f : type == 10 ? -36.0f : 2.0f,
                                type == 10 ? 12.0f : 50.0f};
            if (type == 2) continue; // rounds to whole steps
            // Not const, because toNormalized takes the value by reference and may write the
            // clamped value back.
            float native = r.toNative (x);
            EXPECT_NEAR (r.toNormalized (native), x, 1e-4f) << "type " << type << " at " << x;
        }
}

TEST (ParamRange, ToNormalizedClampsTheCallersValue)
{
    const ParamRange nine {9, 0.0f, 3.0f};
    float v = 2.0f;
    EXPECT_NEAR (nine.toNormalized (v), 0.5f, 1e-6f);
    const ParamRange ten {10, -36.0f, 12.0f};
    v = 0.0f;
    EXPECT_FLOAT_EQ (ten.toNormalized (v), 0.7777778f);
    const ParamRange six {6, 1.0f, 100.0f};
    // -0.5 lies below the range, yet type 6 must leave the caller's variable alone, unlike type 1
    // below, which writes 5000 over 20000.
    v = -0.5f;
    EXPECT_EQ (six.toNormalized (v), 0.5f);
    EXPECT_EQ (v, -0.5f);
    const ParamRange one {1, 40.0f, 5000.0f};
    v = 20000.0f;
    EXPECT_FLOAT_EQ (one.toNormalized (v), 1.0f);
    EXPECT_EQ (v, 5000.0f);
}

TEST (TEffect, DryWetGainsAndActiveFlag)
{
    EchoingModel model;
    SampleBlock wet[2], dry[2];
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlockSize; ++i)
        {
            wet[ch][i] = 1.0f;
            dry[ch][i] = 2.0f;
        }
    model.processDryWet (wet, dry, 0, 1.0f, 2.0f, 0);
    EXPECT_EQ (wet[0][5], 1.0f);
    // The call before had its third argument at 0 and left wet at 1, so this one starts from 1 and
    // gives 0.75 + 1.5 = 2.25.
    model.processDryWet (wet, dry, 1, 1.0f, 2.0f, 0);
    EXPECT_FLOAT_EQ (wet[0][5], 0.75f * 1.0f + 0.75f * 2.0f);
    EXPECT_FLOAT_EQ (wet[1][31], 2.25f);
    SampleBlock lin[2];
    for (int i = 0; i < kBlockSize; ++i)
        lin[0][i] = lin[1][i] = 1.0f;
    model.processDryWet (lin, dry, 1, 1.5f, 1.0f, 1); // linear gains are not clamped
    EXPECT_FLOAT_EQ (lin[0][0], 1.5f * 1.0f - 0.5f * 2.0f);

    // Activating a new model does not reset it; switching off and on again must give exactly one
    // reset.
    model.setActive (1);
    EXPECT_EQ (model.resets, 0);
    model.setActive (0);
    model.setActive (1);
    EXPECT_EQ (model.resets, 1);
}

TEST (TPublicEffect, WholeSlicesPassWithoutDelay)
{
    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 1.0f;
    // Each call of 64 frames holds two whole blocks, so nothing has to be buffered and the impulse
    // comes out at frame 0.
    const std::vector<float> out = runHolder (impulse, {64});
    const std::vector<double> expected = reference (impulse, 0);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR (out[n], expected[n], 1e-8) << n;
}

TEST (TPublicEffect, AnyCallSizeGivesThe32FrameOutput)
{
    const std::vector<float> input = noise (12000);
    const std::vector<double> direct = reference (input, 0);
    const std::vector<double> delayed = reference (input, 32);
    struct Case
    {
        std::vector<int> calls;
        bool delayedBy32;
    };
    // Only call sizes that are multiples of 32 run without delay. The input is 375 whole blocks,
    // so the shortened last call of the 4096 case, 3808 frames, is a multiple too.
    const Case cases[] = {{{1}, true}, {{31}, true}, {{32}, false}, {{33}, true}, {{4096}, false},
                          {{100, 20, 7, 64}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.calls[0]);
        std::vector<float> right;
        const std::vector<float> out = runHolder (input, c.calls, &right);
        const std::vector<double>& expected = c.delayedBy32 ? delayed : direct;
        for (size_t n = 0; n < out.size(); ++n)
        {
            ASSERT_NEAR (out[n], expected[n], 1e-5) << "frame " << n;
            const double r = c.delayedBy32 ? (n >= 32 ? -input[n - 32] : 0.0) : -input[n];
            ASSERT_NEAR (right[n], r, 1e-6) << "right frame " << n;
        }
    }
}

TEST (TPublicEffect, BufferedCountersFollowThePart)
{
    // The pointer is kept so the model's block count can be read while the holder runs it.
    auto* model = new EchoingModel();
    TPublicEffect holder (model);
    std::vector<float> l (100, 0.0f), r (100, 0.0f);
    float* io[2] = {l.data(), r.data()};
    holder.process (io, io, 100);
    // Counting the 32 frames of delay, 132 frames make four blocks with 4 left over. The four
    // blocks yield 128 frames, of which 100 go out and 28 wait.
    EXPECT_EQ (holder.pending, 28);
    EXPECT_EQ (holder.fifoFill, 4);
    EXPECT_EQ (model->blocks, 4);
    // The 28 waiting frames cover these 20, and 4 + 20 input frames do not fill a block, so the
    // model does not run.
    holder.process (io, io, 20);
    EXPECT_EQ (model->blocks, 4);
    EXPECT_EQ (holder.pending, 8);
    // Once the holder is buffering, even a call of 64 frames has the delay; only the reset below
    // brings it back to zero.
    EXPECT_EQ (holder.getLatency (64), 32);
    holder.reset();
    EXPECT_EQ (holder.aligned, 1);
    EXPECT_EQ (holder.getLatency (64), 0);
}

TEST (TPublicEffect, CallsLongerThanTheFifoGoInPasses)
{
    // 30001 frames is more than the FIFO takes in one pass, and not a multiple of 32.
    const std::vector<float> input = noise (30001 + 7);
    // The short first call starts the buffering, so the long one must keep the same 32-frame delay
    // across its passes.
    const std::vector<float> out = runHolder (input, {7, 30001});
    const std::vector<double> expected = reference (input, 32);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR (out[n], expected[n], 1e-5) << n;
}

TEST (TPublicEffect, NoInputsWriteSilence)
{
    TPublicEffect holder (new EchoingModel());
    holder.setSampleRate (48000.0f, 0, 2);
    // Filled with ones, so the check fails unless silence is really written. 40 is not a multiple
    // of 32, so a partial block is covered as well.
    std::vector<float> l (40, 1.0f), r (40, 1.0f);
    float* io[2] = {l.data(), r.data()};
    holder.process (io, io, 40);
    for (size_t n = 0; n < l.size(); ++n)
        ASSERT_TRUE (l[n] == 0.0f && r[n] == 0.0f);
}
