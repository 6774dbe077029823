/*
 * Feeds signals of known shape through the delay lines and compares what comes out with values
 * computed directly in the tests. The ramp carries the sample number in its value, so an output
 * sample tells how far back it was read, and a feedback coefficient of zero turns the recursive
 * forms into plain delays. The tests build their own lines, set the delay, clear the buffer and
 * then feed consecutive blocks, because the expected values assume silence before sample 0 and an
 * unbroken ramp after it.
 */
#include "effects/models/DelayItem.h"
#include "effects/models/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Sample n of a test signal: a ramp, so that interpolation between neighbours is exact. */
float ramp (int n)
{
    // Multiples of 0.25 are exact in float here, which permits equality checks. The offset of 1
    // keeps sample 0 distinct from the silence of a cleared line.
    return n < 0 ? 0.0f : float (n) * 0.25f + 1.0f;
}

void fillRamp (float* block, int blockIndex)
{
    // Block indices must follow one another without gaps: block 1 continues at sample 32 where
    // block 0 ended at 31.
    for (int k = 0; k < kBlockSize; ++k)
        block[k] = ramp (blockIndex * kBlockSize + k);
}
} // namespace

TEST (DelayItem, SizesDelaysAndClamping)
{
    DelayItem line (1000);
    // 1000 is rounded up to the next power of two, and the initial delay is half of that size.
    EXPECT_EQ (line.getSize(), 1024);
    EXPECT_EQ (line.getDelay(), 512);
    EXPECT_EQ (nextPowerOfTwo (0), 1);
    EXPECT_EQ (nextPowerOfTwo (1), 1);
    EXPECT_EQ (nextPowerOfTwo (1025), 2048);

    line.clear();
    // A request beyond the buffer is limited to size - 1, here 1023.
    line.setDelay (5000);
    EXPECT_EQ (line.getDelay(), 1023);

    // While deferred is set, setDelay only records the request: the delay in force and the read
    // index stay put.
    line.deferred = true;
    const int read = line.getReadIndex();
    line.setDelay (300);
    EXPECT_EQ (line.getDelay(), 1023);
    EXPECT_EQ (line.getReadIndex(), read);
    EXPECT_EQ (line.getPendingDelay(), 300);
}

TEST (DelayItem, LengtheningSilencesOnlyTheSamplesItBringsBack)
{
    DelayItem line (1024);
    line.setDelay (600);
    line.clear();
    float* buffer = line.getBuffer();
    for (int i = 0; i < 1024; ++i)
        buffer[i] = 1.0f;
    // Shortening must leave the buffer alone; only the second call, back to 600, may zero samples,
    // and those number 600 - 100 = 500.
    line.setDelay (100);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (buffer[i], 1.0f) << "shortening touched " << i;
    line.setDelay (600);
    int zeroed = 0;
    for (int i = 0; i < 1024; ++i)
        zeroed += buffer[i] == 0.0f;
    EXPECT_EQ (zeroed, 500);
    // The mask undoes the wrap-around: the read index may be numerically above the write index,
    // and the distance modulo 1024 is still 600.
    EXPECT_EQ ((line.getWriteIndex() - line.getReadIndex()) & 1023, 600);
}

TEST (DelayItem, IntegerDelaysAreExact)
{
    // Plain read/write, the feedback forms with g = 0 and taps all delay by whole samples.
    for (int delay : {32, 45, 100, 777})
    {
        BasicDelay basic (1024);
        AllPass allPass (1024);
        Comb comb (1024);
        DelayItem tapped (2048);
        for (DelayItem* d : std::initializer_list<DelayItem*> {&basic, &allPass, &comb, &tapped})
        {
            d->setDelay (delay);
            d->clear();
            // With g = 0 the all-pass stores its bare input and outputs the stored value, as does
            // the comb, so both must equal the basic delay.
            d->coefficient = 0.0f;
        }
        SampleBlock in, out;
        // 40 blocks are 1280 samples, so the 1024-sample lines wrap and the longest delay, 777,
        // starts to deliver signal in block 24.
        for (int b = 0; b < 40; ++b)
        {
            fillRamp (in, b);
            // Before the delay has elapsed the ramp index is negative and silence is expected. An
            // extra of -delay cancels the delay for tap 0.
            const auto check = [&] (const char* name, int extra) {
                for (int k = 0; k < kBlockSize; ++k)
                    ASSERT_EQ (out[k], ramp (b * kBlockSize + k - delay - extra)) << name << " delay " << delay << " block " << b;
            };
            basic.process (out, in);
            check ("basic", 0);
            allPass.process (out, in);
            check ("all-pass", 0);
            comb.process (out, in);
            check ("comb", 0);
            // The write comes first, since taps are counted from the block just written: tap 0
            // returns that same block.
            tapped.writeBlock (in);
            tapped.readTap (out, delay);
            check ("tap", 0);
            tapped.readTap (out, 0);
            check ("tap 0", -delay);
        }
    }
}

TEST (DelayItem, FeedbackFormsFollowTheirEquations)
{
    // A direct sample-by-sample model of the all-pass and the comb with g = 0.6.
    const int delay = 37;
    const float g = 0.6f;
    // A delay of 37 exceeds the block of 32, so no output depends on a sample stored in the same
    // block; 640 samples wrap the 128-sample lines several times.
    AllPass allPass (128);
    Comb comb (128);
    allPass.setDelay (delay);
    comb.setDelay (delay);
    allPass.clear();
    comb.clear();
    allPass.coefficient = comb.coefficient = g;
    std::vector<float> apLine (4096, 0.0f), combLine (4096, 0.0f);
    SampleBlock in, apOut, combOut;
    for (int b = 0; b < 20; ++b)
    {
        for (int k = 0; k < kBlockSize; ++k)
            in[k] = b == 0 && k == 0 ? 1.0f : float (std::sin (0.1 * (b * 32 + k)));
        allPass.process (apOut, in);
        comb.process (combOut, in);
        for (int k = 0; k < kBlockSize; ++k)
        {
            const int n = b * kBlockSize + k;
            // For the opening impulse y = -0.6 and the line stores 1 - 0.36 = 0.64, which returns
            // 37 samples later.
            const float s = n >= delay ? apLine[size_t (n - delay)] : 0.0f;
            const float y = s - g * in[k];
            apLine[size_t (n)] = y * g + in[k];
            ASSERT_NEAR (apOut[k], y, 1e-6f) << n;
            // The comb outputs the stored value itself; g acts only on what is written back.
            const float c = n >= delay ? combLine[size_t (n - delay)] : 0.0f;
            combLine[size_t (n)] = c * g + in[k];
            ASSERT_NEAR (combOut[k], c, 1e-6f) << n;
        }
    }
}

TEST (DelayItem, InterpolatedTapsGiveTheFractionalDelay)
{
    // A ramp makes both interpolations exact: the cubic tap lies D + 3 samples back, the
    // linear one D samples back; a glide moves D linearly across the block.
    DelayItem line (1024);
    line.clear();
    SampleBlock in, out;
    struct Case
    {
        float start, target;
        bool cubic;
    };
    const Case cases[] = {{10.5f, 10.5f, true}, {7.25f, 7.25f, false}, {3.0f, 19.0f, true}, {40.0f, 8.0f, false}, {0.0f, 0.0f, false}};
    int blockIndex = 0;
    for (const Case& c : cases)
    {
        // The block index runs on across the cases to keep the ramp continuous, and 128 fresh
        // samples reach past the longest delay read.
        for (int warm = 0; warm < 4; ++warm, ++blockIndex)
        {
            fillRamp (in, blockIndex);
            line.writeBlock (in);
        }
        // Delays are fixed point with 8192 units per sample. Gliding from 3 to 19 gives a step of
        // 131072 / 32 = 4096, half a sample per output sample.
        const int start = int (c.start * 8192.0f);
        const int end = c.cubic ? line.readModulatedTap (out, start, c.target, 2.0f)
                                : line.readModulatedTapLinear (out, start, c.target, 2.0f);
        const int step = (int (c.target * 8192.0f) - start) / 32;
        EXPECT_EQ (end, start + 32 * step);
        for (int k = 0; k < kBlockSize; ++k)
        {
            const double d = (start + k * step) / 8192.0 + (c.cubic ? 3.0 : 0.0);
            const double expected = 2.0 * ((blockIndex - 1) * kBlockSize + k - d) * 0.25 + 2.0;
            ASSERT_NEAR (out[k], expected, 1e-3) << "case " << c.start << " sample " << k;
        }
        SampleBlock sum;
        // Starting from 1 instead of 0 shows that the add forms accumulate and do not overwrite.
        sum.fill (1);
        if (c.cubic)
            line.addModulatedTap (sum, start, c.target, 2.0f);
        else
            line.addModulatedTapLinear (sum, start, c.target, 2.0f);
        for (int k = 0; k < kBlockSize; ++k)
            ASSERT_NEAR (sum[k], out[k] + 1.0f, 1e-5f);
    }

    // The gliding comb measures its delay from the write index: 10.5 reads halfway between
    // the samples 10 and 11 behind.
    CombVariable comb (256);
    comb.clear();
    comb.coefficient = 0.0f;
    // This class counts 4096 units per sample. Starting at the target delay keeps the comb from
    // gliding.
    comb.current = int (10.5f * 4096.0f);
    for (int b = 0; b < 3; ++b)
    {
        fillRamp (in, b);
        comb.process (out, in, 10.5f);
    }
    for (int k = 0; k < kBlockSize; ++k)
        EXPECT_NEAR (out[k], ramp (2 * kBlockSize + k) - 10.5f * 0.25f, 1e-4f) << k;
}

TEST (DelayItem, ModulatedLinesStayWithinTheirDepth)
{
    // With depth 0 the LFO all-pass is the fixed all-pass of its delay.
    AllPassLFO modulated (512);
    AllPass fixed (512);
    modulated.setDelay (100);
    fixed.setDelay (100);
    modulated.reset (0.25f);
    fixed.clear();
    modulated.coefficient = fixed.coefficient = 0.5f;
    SampleBlock in, a, b;
    for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
    {
        fillRamp (in, blockIndex);
        modulated.process (a, in);
        fixed.process (b, in);
        for (int k = 0; k < kBlockSize; ++k)
            ASSERT_NEAR (a[k], b[k], 1e-4f) << blockIndex << ":" << k;
    }

    // A modulated comb with g = 0 on a ramp reads a delay between 100 - depth and 100 + depth.
    DelayItemLFO swept (512);
    swept.setDelay (100);
    swept.setModulation (8, 5.0f);
    swept.reset (0.0f);
    swept.coefficient = 0.0f;
    float lowest = 1e9f, highest = -1e9f;
    for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
    {
        fillRamp (in, blockIndex);
        swept.processComb (a, in);
        // The first 256 samples are skipped, as the line returns silence until the longest delay,
        // 108 samples, has passed.
        if (blockIndex < 8) continue;
        for (int k = 0; k < kBlockSize; ++k)
        {
            // The ramp rises 0.25 per sample, so a difference of 25 means a delay of 100 samples.
            const float delay = (ramp (blockIndex * kBlockSize + k) - a[k]) / 0.25f;
            lowest = std::fmin (lowest, delay);
            highest = std::fmax (highest, delay);
        }
    }
    EXPECT_GE (lowest, 100.0f - 8.01f);
    EXPECT_LE (highest, 100.0f + 8.01f);
    EXPECT_GT (highest - lowest, 15.0f);
}

TEST (DelayItem, LfoLinesAreTimedPerBlock)
{
    DelayItemLFO line (256);
    EXPECT_EQ (line.lfo.kind, 0);
    EXPECT_FLOAT_EQ (line.lfo.rate, 0.015f);
    line.setModulation (4, 1.0f);
    line.setSampleRate (44100.0f);
    // The phase advances once per block: 1 Hz gives 4294901760 * 32 / 44100 = 3116482.
    EXPECT_EQ (line.lfo.increment, 3116482);
    EXPECT_FLOAT_EQ (line.lfo.updateRate, 44100.0f / 32.0f);
    line.lfo.sync = true;
    line.lfo.syncLength = 1.0f;
    line.lfo.tempo = 120.0f;
    // The sync fields are assigned directly, so this call has to follow them for the increment to
    // reflect them.
    line.setSampleRate (48000.0f);
    // One bar of 4 beats at 120 BPM is 0.5 Hz.
    EXPECT_NEAR (line.lfo.increment, 0.5 * 4294901760.0 * 32.0 / 48000.0, 2.0);
}
