/*
 * Tests the block routines against plain per-sample arithmetic. The arithmetic ones run from one
 * table, where each entry pairs a call with the formula it must match, both fed from identical
 * fixed data. The other tests pin known results for peaks, energy, fills, integer conversions and
 * a ramp, and check where a block's samples lie in memory. The expected sums and ramps take
 * kBlockSize as 32.
 */
#include "effects/models/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace
{
/** Three blocks of varied data, with negative values, zeros and a large sample. */
struct Blocks
{
    // a swings within 1.5 of zero, b is 0 at every fifth sample, and out climbs from -1 to 2.1, so
    // routines that read their destination see both signs.
    SampleBlock a, b, out;
    Blocks()
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            a[i] = float (std::sin (0.7 * i) * 1.5);
            b[i] = i % 5 == 0 ? 0.0f : float (std::cos (1.3 * i) - 0.2);
            out[i] = float (i) * 0.1f - 1.0f;
        }
        b[7] = 40.0f;
    }
};
} // namespace

TEST (BlockMath, EveryOperationMatchesItsPerSampleFormula)
{
    struct Case
    {
        std::string name;
        std::function<void (Blocks&)> run;
        std::function<float (float a, float b, float out, int i)> expected;
    };
    const float g = 0.37f;
    // The ramp entries also fix the argument order. rampGainBlock takes the end gain first: (0.5,
    // 2.0) starts at 2.0, is 2.0 - 16 x 1.5 / 32 = 1.25 at sample 16 and would reach 0.5 at sample
    // 32, the start of the next block. rampGainBlockPairs takes the start gain first, so (2.0,
    // 0.5) has the same formula.
    const Case cases[] = {
        {"add", [] (Blocks& k) { addBlocks (k.out, k.a, k.b); }, [] (float a, float b, float, int) { return a + b; }},
        {"subtract", [] (Blocks& k) { subtractBlocks (k.out, k.a, k.b); }, [] (float a, float b, float, int) { return a - b; }},
        {"multiply", [] (Blocks& k) { multiplyBlocks (k.out, k.a, k.b); }, [] (float a, float b, float, int) { return a * b; }},
        {"accumulate", [] (Blocks& k) { accumulateBlock (k.out, k.a); }, [] (float a, float, float o, int) { return o + a; }},
        {"subtract from", [] (Blocks& k) { subtractFromBlock (k.out, k.a); }, [] (float a, float, float o, int) { return o - a; }},
        {"multiply into", [] (Blocks& k) { multiplyIntoBlock (k.out, k.a); }, [] (float a, float, float o, int) { return o * a; }},
        {"scale", [=] (Blocks& k) { scaleBlock (k.out, g); }, [=] (float, float, float o, int) { return o * g; }},
        {"copy scaled", [=] (Blocks& k) { copyScaledBlock (k.out, k.a, g); }, [=] (float a, float, float, int) { return a * g; }},
        {"accumulate scaled", [=] (Blocks& k) { accumulateScaledBlock (k.out, k.a, g); },
         [=] (float a, float, float o, int) { return o + a * g; }},
        {"mix scaled", [=] (Blocks& k) { mixScaledBlock (k.out, k.a, k.b, g); }, [=] (float a, float b, float, int) { return a + b * g; }},
        {"crossfade", [=] (Blocks& k) { crossfadeIntoBlock (k.out, k.a, g); },
         [=] (float a, float, float o, int) { return o + (a - o) * g; }},
        {"ramp", [] (Blocks& k) { rampGainBlock (k.out, 1.0f, 0.0f); }, [] (float, float, float o, int i) { return o * float (i) / 32.0f; }},
        {"ramp down", [] (Blocks& k) { rampGainBlock (k.out, 0.5f, 2.0f); },
         [] (float, float, float o, int i) { return o * (2.0f + float (i) * (0.5f - 2.0f) / 32.0f); }},
        {"ramp pairs", [] (Blocks& k) { rampGainBlockPairs (k.out, 2.0f, 0.5f); },
         [] (float, float, float o, int i) { return o * (2.0f + float (i) * (0.5f - 2.0f) / 32.0f); }},
        {"add constant", [] (Blocks& k) { addConstantToBlock (k.out, -0.25f); }, [] (float, float, float o, int) { return o - 0.25f; }},
        {"abs", [] (Blocks& k) { absBlock (k.out); }, [] (float, float, float o, int) { return std::fabs (o); }},
        {"clamp near unity", [] (Blocks& k) { clampBlockNearUnity (k.b); },
         [] (float, float b, float, int) { return std::fmin (std::fmax (b, -0.99995f), 0.99995f); }},
        {"max abs", [] (Blocks& k) { maxAbsBlocks (k.out, k.a, k.b); },
         [] (float a, float b, float, int) { return std::fmax (std::fabs (a), std::fabs (b)); }},
        {"max abs into", [] (Blocks& k) { maxAbsIntoBlock (k.out, k.a); },
         [] (float a, float, float o, int) { return std::fmax (std::fabs (a), std::fabs (o)); }},
    };
    for (const Case& c : cases)
    {
        // Both are built alike, so before keeps the inputs that run overwrites in k.
        Blocks before, k;
        c.run (k);
        // This case works in place on b. It is picked out by name, so renaming the table entry
        // means changing this line too.
        const bool writesB = c.name == "clamp near unity";
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float actual = writesB ? k.b[i] : k.out[i];
            // At sample 7 the product is about -58.9, where neighbouring floats are 3.8e-6 apart,
            // so this tolerance asks for the identical float there.
            ASSERT_NEAR (actual, c.expected (before.a[i], before.b[i], before.out[i], i), 1e-6f) << c.name << " sample " << i;
        }
    }
}

TEST (BlockMath, ReductionsFillsAndConversions)
{
    Blocks k;
    float peak = 0.0f, energy = 0.0f;
    for (int i = 0; i < kBlockSize; ++i)
    {
        peak = std::fmax (peak, std::fabs (k.a[i]));
        energy += k.a[i] * k.a[i];
    }
    EXPECT_EQ (blockPeak (k.a), peak);
    EXPECT_NEAR (blockEnergy (k.a), energy, 1e-5f);

    SampleBlock s;
    s.fill (0);
    s[4] = -0.8f;
    s[20] = 0.5f;
    EXPECT_EQ (blockPeak (s), 0.8f);
    s.fill (0);
    EXPECT_EQ (blockPeak (s), 0.0f);

    for (int kind : {0, 3, -1, 99})
    {
        // Filling with ones first shows that these kinds really write zeros rather than leave the
        // block alone.
        s.fill (1);
        s.fill (kind);
        EXPECT_EQ (blockEnergy (s), 0.0f) << kind;
    }
    s.fill (1);
    EXPECT_EQ (blockEnergy (s), 32.0f);

    // The shared generator: seed 1 advanced once gives about -0.94452; fills differ.
    noiseSeed() = 1;
    SampleBlock first, second;
    first.fill (2);
    second.fill (2);
    EXPECT_NEAR (first[0], -0.94452f, 1e-5f);
    EXPECT_NE (std::memcmp (first.data(), second.data(), sizeof (float) * kBlockSize), 0);
    for (int i = 0; i < kBlockSize; ++i)
    {
        EXPECT_GE (first[i], -1.0f);
        EXPECT_LT (first[i], 1.0f);
    }

    // Subnormals are found; zero, normal numbers and NaN are not.
    s.fill (0);
    s[3] = std::nanf ("");
    // Small but still normal, as the smallest normal float is about 1.2e-38. The -1e-40 below is
    // subnormal and must be found although a NaN stands in the same block.
    s[9] = 1e-30f;
    EXPECT_FALSE (blockHasDenormal (s));
    s[17] = -1e-40f;
    EXPECT_TRUE (blockHasDenormal (s));

    int16_t words[kBlockSize];
    SampleBlock converted;
    for (int i = 0; i < kBlockSize; ++i)
        words[i] = int16_t (i * 2048 - 32768);
    int16BlockToFloat (converted, words);
    EXPECT_EQ (converted[0], -1.0f);
    EXPECT_EQ (converted[31], 30720.0f / 32768.0f);

    for (int i = 0; i < kBlockSize; ++i)
    {
        // The integers are put bit for bit into the block's own float storage. Dividing by 32768
        // gives sample 0 as -1048576 / 32768 = -32 and sample 18 as 131072 / 32768 = 4.
        const int32_t word = (i - 16) * 65536;
        std::memcpy (converted.data() + i, &word, sizeof (word));
    }
    int32BlockToFloatInPlace (converted);
    EXPECT_EQ (converted[0], -32.0f);
    EXPECT_EQ (converted[18], 4.0f);

    SampleBlock rampBuffer;
    RampRecord ramp {1.0f, rampBuffer.data()};
    // Sample 16 is 1 + 16 x (3 - 1) / 32 = 2; current ends at the target, ready for the next block
    // to start from.
    fillRampBlock (ramp, 3.0f);
    EXPECT_EQ (rampBuffer[0], 1.0f);
    EXPECT_NEAR (rampBuffer[16], 2.0f, 1e-6f);
    EXPECT_EQ (ramp.current, 3.0f);
}

TEST (BlockMath, SamplesAreAlignedWhereverTheRecordLies)
{
    alignas (16) unsigned char memory[sizeof (SampleBlock) + 32]; // the record needs 8-byte alignment
    // Offsets 8 and 24 put the record 8 bytes off a 16-byte boundary, so aligned samples have to
    // begin at a different place inside it.
    for (size_t offset : {0, 8, 16, 24})
    {
        SampleBlock* block = new (memory + offset) SampleBlock();
        EXPECT_EQ (reinterpret_cast<uintptr_t> (block->data()) % 16, 0u) << offset;
        EXPECT_GE (reinterpret_cast<unsigned char*> (block->data()), memory + offset);
        EXPECT_LE (reinterpret_cast<unsigned char*> (block->data() + kBlockSize), memory + offset + sizeof (SampleBlock));
        block->fill (1);
        // A copy must use its own sample storage; one pointing into the source would pass the
        // energy check but fail the address check.
        SampleBlock copy (*block);
        EXPECT_NE (copy.data(), block->data());
        EXPECT_EQ (blockEnergy (copy), 32.0f);
        block->~SampleBlock();
    }
}
