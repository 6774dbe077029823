/*
 * Checks the block-based audio containers and the gain code that runs on them, using inputs simple
 * enough to work out the expected samples by hand. A bundle splits a longer stretch of stereo
 * audio into blocks of up to 128 frames, and frameCount says how much of a block is in use.
 * Mixing, shifting, fading and level measurement are then tried on single blocks, with short, mono
 * and out-of-range cases. GainRampState and ParamSmoother carry gain from one call or frame to the
 * next, so the order of calls inside their tests matters.
 */
#include "engine/voice/BlockLevel.h"
#include "dsp/GainRampState.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Writes all kMaxFrames frames whatever b.frameCount says, so a test can see whether an operation
// touched frames past the block's end. It writes both channels, so it is used here on stereo
// blocks only.
void fill(XjAudioBuffer& b, float left, float right)
{
    for (int k = 0; k < XjAudioBuffer::kMaxFrames; ++k)
    {
        b.channels[0][k] = left;
        b.channels[1][k] = right;
    }
}

// Gives every sample a value that names its own position, so a misplaced block or an off-by-one
// shift shows up as a wrong number. The values are small whole numbers, which float holds exactly.
void fillRamp(float* x, int n, float offset)
{
    for (int k = 0; k < n; ++k)
        x[k] = offset + float(k);
}

} // namespace

TEST(AudioBlock, BundleLayoutFollowsResize)
{
    XjAudioBufferStereoBundle bundle;
    EXPECT_EQ(bundle.blockCount(), 2);

    // 300 frames split as 128 + 128 + 44: every block is full except the last, which takes the
    // remainder.
    bundle.resize(300);
    ASSERT_EQ(bundle.blockCount(), 3);
    EXPECT_EQ(bundle.block(0)->frameCount, 128u);
    EXPECT_EQ(bundle.block(1)->frameCount, 128u);
    EXPECT_EQ(bundle.block(2)->frameCount, 44u);

    // Shrinking keeps the spare blocks but sets their frameCount to 0, so blockCount() (blocks in
    // use) and blocks.count (blocks held) part ways here.
    bundle.resize(100);
    EXPECT_EQ(bundle.blockCount(), 1);
    EXPECT_EQ(bundle.block(0)->frameCount, 100u);
    EXPECT_EQ(bundle.block(1)->frameCount, 0u);
    EXPECT_EQ(bundle.block(2)->frameCount, 0u);
    EXPECT_EQ(bundle.blocks.count, 3); // never shrinks

    bundle.resize(512);
    EXPECT_EQ(bundle.blockCount(), 4);
    EXPECT_EQ(bundle.block(3)->frameCount, 128u);
    EXPECT_EQ(bundle.blocks.count, 4); // no partial block for an exact multiple
}

// Growing from the initial 2 blocks to 32 must not cost one allocation per block, and growing
// again must leave the samples already held intact.
TEST(AudioBlock, ABundleMakesTheBlocksOfAGrowthTogether)
{
    XjAudioBufferStereoBundle bundle;
    long allocations = 0;
    {
        // The counter lives in its own scope around the resize, and its value is copied out before
        // the scope closes, so the checks below cannot add to the count.
        AllocationCounter counter;
        bundle.resize(4096);
        allocations = counter.allocations();
    }
    // The 30 added blocks, their place in the storage list and the pointer list's growth; not one each.
    EXPECT_LE(allocations, 4);
    ASSERT_EQ(bundle.blockCount(), 32);
    for (int i = 0; i < 32; ++i)
    {
        XjAudioBuffer& block = *bundle.block(i);
        EXPECT_EQ(block.frameCount, 128u);
        EXPECT_EQ(block.left()[127], 0.0f) << "a new block is cleared";
        EXPECT_NE(block.left(), block.right());
        // Tags each block with i on the left and -i on the right; storage shared between blocks
        // would be overwritten by a later tag and fail the second loop.
        std::fill(block.left(), block.left() + 128, float(i));
        std::fill(block.right(), block.right() + 128, float(-i));
    }
    // Every block keeps its own samples after growing again.
    bundle.resize(8192);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(bundle.block(i)->left()[0], float(i));
        EXPECT_EQ(bundle.block(i)->right()[127], float(-i));
    }
    // Block 40 exists only since the second growth (8192 / 128 = 64 blocks), so it must be cleared
    // as the first batch was.
    EXPECT_EQ(bundle.block(40)->left()[5], 0.0f);
}

TEST(AudioBlock, BundleChannelRoundTrip)
{
    float left[300], right[300], outLeft[300] = {}, outRight[300] = {};
    fillRamp(left, 300, 0.0f);
    fillRamp(right, 300, 1000.0f);
    const float* in[2] = {left, right};
    float* out[2] = {outLeft, outRight};

    XjAudioBufferStereoBundle bundle;
    bundle.fillFromChannels(in, 2, 300, false);
    EXPECT_EQ(bundle.blockCount(), 3);
    // Block 2 starts at frame 2 x 128 = 256, where the right ramp holds 1000 + 256.
    EXPECT_EQ(bundle.block(2)->channels[1][0], 1256.0f);

    int channels = 0, frames = 0;
    bundle.copyToChannels(out, &channels, &frames);
    EXPECT_EQ(channels, 2);
    // The reported frame count is that of the last block, 300 - 256 = 44, not the total copied;
    // the loop below shows that all 300 frames arrive.
    EXPECT_EQ(frames, 44);
    for (int k = 0; k < 300; ++k)
    {
        ASSERT_EQ(outLeft[k], left[k]);
        ASSERT_EQ(outRight[k], right[k]);
    }

    XjAudioBufferStereoBundle twice;
    twice.fillFromChannels(in, 2, 300, false);
    twice.addScaledFrom(bundle, 2.0f);
    // Frame 5 of block 1 is frame 128 + 5 = 133 overall; its own 133 plus twice the other bundle's
    // 133 gives 399.
    EXPECT_EQ(twice.block(1)->channels[0][5], 3.0f * 133.0f);
}

// The source's frameCount sets how far a mix reaches. The source holds non-zero samples in all 128
// frames, so a mix that ran past the count would leave them in the cleared destination.
TEST(AudioBlock, MixingTakesTheSourceBlocksFrames)
{
    for (const int frames : {1, 31, 33, 128})
    {
        XjAudioBuffer source;
        fillRamp(source.channels[0], 128, 1.0f);
        fillRamp(source.channels[1], 128, 2.0f);
        source.frameCount = uint32_t(frames);
        XjAudioBuffer plain, scaled;
        plain.addFrom(source);
        scaled.addScaledFrom(source, 0.5f);
        for (int k = 0; k < 128; ++k)
        {
            const bool inside = k < frames;
            ASSERT_EQ(plain.channels[0][k], inside ? 1.0f + float(k) : 0.0f) << frames << " " << k;
            ASSERT_EQ(plain.channels[1][k], inside ? 2.0f + float(k) : 0.0f) << frames << " " << k;
            ASSERT_EQ(scaled.channels[1][k], inside ? 0.5f * (2.0f + float(k)) : 0.0f) << frames << " " << k;
        }
    }
}

TEST(AudioBlock, ShiftFramesDropsAndInserts)
{
    XjAudioBuffer b;
    fillRamp(b.channels[0], 128, 0.0f);
    // A positive shift drops frames from the front: 128 - 30 leaves 98, and old frame 127 lands at
    // 97.
    b.shiftFrames(30);
    EXPECT_EQ(b.frameCount, 98u);
    EXPECT_EQ(b.channels[0][0], 30.0f);
    EXPECT_EQ(b.channels[0][97], 127.0f);

    XjAudioBuffer c;
    fillRamp(c.channels[0], 128, 1.0f);
    c.frameCount = 100;
    // A negative shift inserts silence in front, but only as far as the block has room: 100 + 30
    // would be 130, so 28 zeros go in and the last old sample, 100, ends up at frame 127.
    c.shiftFrames(-30);
    EXPECT_EQ(c.frameCount, 128u);
    for (int k = 0; k < 28; ++k)
        ASSERT_EQ(c.channels[0][k], 0.0f);
    EXPECT_EQ(c.channels[0][28], 1.0f);
    EXPECT_EQ(c.channels[0][127], 100.0f);

    // Dropping more frames than the block holds empties it; the unsigned frameCount must stop at 0
    // and not wrap round.
    c.shiftFrames(500);
    EXPECT_EQ(c.frameCount, 0u);
}

// The two weights do not sum to 1: at mix 0.5 each is 0.75, so the left channel gives 0.75 + 3 =
// 3.75.
TEST(AudioBlock, CrossfadeAtHalfWeightsBothByThreeQuarters)
{
    XjAudioBuffer a, b;
    fill(a, 1.0f, 2.0f);
    fill(b, 4.0f, 8.0f);
    a.crossfadeFrom(b, 0.5f);
    EXPECT_FLOAT_EQ(a.channels[0][7], 0.75f * 1.0f + 0.75f * 4.0f);
    EXPECT_FLOAT_EQ(a.channels[1][7], 0.75f * 2.0f + 0.75f * 8.0f);

    XjAudioBuffer c, d;
    fill(c, 1.0f, 1.0f);
    fill(d, 4.0f, 4.0f);
    c.crossfadeFrom(d, 0.0f); // mix 0 keeps the other block's content
    EXPECT_FLOAT_EQ(c.channels[0][0], 4.0f);
}

// In a mono block right() is the same memory as left(), so code that handles both sides in turn
// would apply the gain twice and give 0.25 instead of 0.5.
TEST(AudioBlock, MonoBlockIsScaledOnce)
{
    XjAudioBuffer mono(1);
    EXPECT_EQ(mono.right(), mono.left());
    for (int k = 0; k < 128; ++k)
        mono.channels[0][k] = 1.0f;
    mono.applyGain(0.5f);
    EXPECT_EQ(mono.channels[0][3], 0.5f);
    // The ramp from 1 to 0 is at 0.5 on frame 64, which turns 0.5 into 0.25; a second pass over
    // the shared channel would give 0.125.
    mono.applyChannelGainRamps(1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(mono.channels[0][64], 0.25f);
}

TEST(AudioBlock, RampedMixSpansTheBlocksFrames)
{
    // A short block's ramp meets its end gain at its own end, as the gain ramp of the same block does,
    // and the frames past the block keep their content.
    for (int frames : {1, 33, 128})
    {
        SCOPED_TRACE(frames);
        XjAudioBuffer sum, ramped, other;
        fill(sum, 0.0f, 0.0f);
        fill(ramped, 1.0f, 1.0f);
        fill(other, 1.0f, 1.0f);
        // The source block stays at its full length, so here the destination's frameCount sets the
        // span of the ramp, unlike addFrom, which goes by the source's.
        sum.frameCount = ramped.frameCount = uint32_t(frames);
        sum.addRampedFrom(other, 0.25f, 1.0f);
        ramped.applyGainRamp(0.25f, 1.0f);
        for (int j = 0; j < XjAudioBuffer::kMaxFrames; ++j)
        {
            ASSERT_FLOAT_EQ(sum.left()[j], j < frames ? ramped.left()[j] : 0.0f) << j;
            ASSERT_FLOAT_EQ(sum.right()[j], j < frames ? ramped.right()[j] : 0.0f) << j;
        }
        // The end gain belongs to the frame just after the block. With 33 frames the last one gets
        // 0.25 + 0.75 x 32/33, about 0.977; with a single frame the gain is just the start value.
        EXPECT_NEAR(sum.left()[frames - 1], 0.25f + 0.75f * float(frames - 1) / float(frames), 1e-6f);
    }
}

TEST(AudioBlock, AddFramesFromMixesOnlyTheFramesAsked)
{
    // The frames past the count keep their content: a part mixes only the sub-block it renders.
    for (int frames : {-3, 0, 1, 37, 128, 500})
    {
        SCOPED_TRACE(frames);
        XjAudioBuffer sum, other;
        for (int j = 0; j < XjAudioBuffer::kMaxFrames; ++j)
        {
            sum.left()[j] = 1.0f;
            sum.right()[j] = 2.0f;
            other.left()[j] = float(j);
            other.right()[j] = -float(j);
        }
        sum.addFramesFrom(other, frames);
        // Counts outside the block are limited, not rejected: -3 mixes nothing and 500 mixes all
        // 128 frames.
        const int mixed = std::clamp(frames, 0, XjAudioBuffer::kMaxFrames);
        for (int j = 0; j < XjAudioBuffer::kMaxFrames; ++j)
        {
            ASSERT_EQ(sum.left()[j], j < mixed ? 1.0f + float(j) : 1.0f) << j;
            ASSERT_EQ(sum.right()[j], j < mixed ? 2.0f - float(j) : 2.0f) << j;
        }
    }
}

TEST(GainRamp, FirstGainIsConstantThenSmallChangesStayConstant)
{
    float left[64], right[64];
    GainRampState state;

    for (float& v : left)
        v = 1.0f;
    for (float& v : right)
        v = 1.0f;
    state.applyGain(left, right, 0.5f, 64);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[63], 0.5f);

    for (float& v : left)
        v = 1.0f;
    state.applyGain(left, right, 0.5005f, 64); // below 0.001: constant
    EXPECT_EQ(left[0], 0.5005f);
    EXPECT_EQ(left[63], 0.5005f);

    for (float& v : left)
        v = 1.0f;
    // The ramp starts at 0.5005, so the constant step before it must have stored its gain. At
    // frame 32 it is halfway, at 0.5015.
    state.applyGain(left, right, 0.5025f, 64); // 0.002: ramp from the previous gain
    EXPECT_FLOAT_EQ(left[0], 0.5005f);
    EXPECT_FLOAT_EQ(left[32], 0.5005f + 32.0f * 0.002f / 64.0f);

    // After the reset the next gain counts as a first one, so there is no ramp from 0.5025.
    state.reset();
    for (float& v : left)
        v = 1.0f;
    state.applyGain(left, right, 1.0005f, 64); // near unity after a reset: skipped
    EXPECT_EQ(left[10], 1.0f);
}

TEST(GainRamp, BalanceLaw)
{
    XjAudioBuffer b;
    fill(b, 0.25f, 0.5f);
    GainRampState centred;
    centred.applyBalance(b, 0.5f, 1.0f);
    EXPECT_EQ(b.channels[0][9], 0.25f);
    EXPECT_EQ(b.channels[1][9], 0.5f);

    GainRampState hardLeft;
    fill(b, 0.25f, 0.5f);
    // Panning fully left folds the right channel into the left instead of dropping it: (0.25 +
    // 0.5) x 2 = 1.5.
    hardLeft.applyBalance(b, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(b.channels[0][9], (0.25f + 0.5f) * 2.0f);
    EXPECT_EQ(b.channels[1][9], 0.0f);

    // Moving pan ramps each weight from its old value: frame 0 still uses pan 0.
    fill(b, 0.25f, 0.5f);
    hardLeft.applyBalance(b, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(b.channels[0][0], (0.25f + 0.5f) * 2.0f);
    EXPECT_NEAR(b.channels[1][127], 1.5f * 127.0f / 128.0f, 1e-5f);

    // Several pairs at unity and centre are summed unscaled into the first.
    float l0[8] = {1, 1, 1, 1, 1, 1, 1, 1}, r0[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    float l1[8] = {3, 3, 3, 3, 3, 3, 3, 3}, r1[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    float* lefts[2] = {l0, l1};
    float* rights[2] = {r0, r1};
    GainRampState pairs;
    pairs.applyBalance(lefts, rights, 2, 0.5f, 1.0f, 8);
    EXPECT_EQ(l0[3], 4.0f);
    EXPECT_EQ(r0[3], 6.0f);
}

TEST(GainRamp, MixWithChannelGains)
{
    float srcL[16], srcR[16], dstL[16], dstR[16];
    for (int k = 0; k < 16; ++k)
    {
        srcL[k] = 1.0f;
        srcR[k] = 2.0f;
        dstL[k] = 10.0f;
        dstR[k] = 10.0f;
    }
    GainRampState state;
    state.mixWithChannelGains(dstL, dstR, srcL, srcR, true, 1.0f, 1.0f, 16);
    EXPECT_EQ(dstL[0], 11.0f);
    EXPECT_EQ(dstR[0], 12.0f);

    // With the flag false the result replaces the destination: dstL[0] becomes 1 x 1 = 1 instead
    // of being added to 11. At frame 8 of 16 the gains are halfway, 0.5 and 0.75.
    state.mixWithChannelGains(dstL, dstR, srcL, srcR, false, 0.0f, 0.5f, 16);
    EXPECT_EQ(dstL[0], 1.0f); // ramps from the previous gains
    EXPECT_FLOAT_EQ(dstL[8], 0.5f);
    EXPECT_FLOAT_EQ(dstR[8], 2.0f * 0.75f);

    state.mixWithChannelGains(dstL, dstR, srcL, srcR, false, 0.0f, 0.5f, 16);
    EXPECT_EQ(dstL[8], 0.0f);
    EXPECT_EQ(dstR[8], 1.0f);
}

TEST(GainRamp, ParamSmootherCrossfade)
{
    ParamSmoother smoother;
    EXPECT_TRUE(smoother.isAtUnity());
    smoother.target = 0.0f;
    smoother.coefficient = 0.5f;
    XjAudioBuffer wet, dry;
    fill(wet, 1.0f, 1.0f);
    fill(dry, 0.0f, 0.0f);
    // The result goes into the second block. The smoothed value moves before it is used, so frame
    // 0 already has 0.5, and the wet signal is weighted by 1 - s.
    smoother.crossfade(wet, dry);
    EXPECT_FLOAT_EQ(dry.channels[0][0], 0.5f);  // s = 0.5
    EXPECT_FLOAT_EQ(dry.channels[1][1], 0.75f); // s = 0.25
    EXPECT_FALSE(smoother.isAtUnity());
}

TEST(BlockLevel, Measurements)
{
    XjAudioBuffer b;
    fill(b, 1.0f, -1.0f);
    EXPECT_EQ(blockMeanAbsLevel(b), 1.0f);
    // With 2 channels the samples are summed before squaring, so 1 and -1 cancel; the mean level
    // takes absolute values first and does not.
    EXPECT_EQ(blockRmsLevel(b, 2), 0.0f);
    EXPECT_EQ(blockRmsLevel(b, 1), 1.0f);

    XjAudioBuffer mono(1);
    for (int k = 0; k < 128; ++k)
        mono.channels[0][k] = -1.0f;
    // A mono block at full level measures half of what the stereo one does.
    EXPECT_EQ(blockMeanAbsLevel(mono), 0.5f);

    b.frameCount = 0;
    // An empty block must give 0 and not the NaN of a division by zero frames.
    EXPECT_EQ(blockRmsLevel(b, 2), 0.0f);
}
