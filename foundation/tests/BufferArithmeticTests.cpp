/*
 * Compares stereo mixing, gain and panning routines with plain double formulas, and checks sample
 * reading and PCM conversion against worked values. A table pairs each buffer routine with its
 * formula; the table-driven tests fill buffers from a seed, run a routine in place and look at
 * pair 0, where the results land. A path value chooses between the general entry point and the
 * scalar and vector versions. The later tests use small hand-made arrays whose results can be
 * worked out by hand.
 */
#include "foundation/BufferArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// One more than the longest length tested (67), so at least one frame past the end is there to
// show a write that goes too far.
constexpr int kMaxFrames = 68;
constexpr int kPairs = 3;

// Which version NIMBRA_PATH_CALL runs: dispatch is the function in the global namespace, the
// others come from the scalar and vector namespaces.
enum class Path
{
    dispatch,
    scalar,
    vector
};

// kPairs stereo pairs of float buffers, 16-byte aligned plus a chosen offset in floats.
struct Buffers
{
    // A row is 68 + 8 = 76 floats, or 304 bytes, a multiple of 16, so each row starts aligned like
    // the first one. The 8 spare floats leave room for the offset: 3 + 68 = 71 still fits.
    // Changing kMaxFrames to a number that is not a multiple of 4 would break the alignment of the
    // later rows.
    alignas(16) float storage[2 * kPairs][kMaxFrames + 8];
    float* lefts[kPairs];
    float* rights[kPairs];

    // The same seed and offset give identical contents, which lets two instances be run through
    // different paths and compared. The offset must be from 0 to 8, or the last frames fall
    // outside the row.
    Buffers(int offset, unsigned seed)
    {
        for (int b = 0; b < 2 * kPairs; ++b)
            for (int i = 0; i < kMaxFrames + 8; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and
                // taking 1 away gives values from -1 up to just below 1.
                storage[b][i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            }
        // Rows alternate left and right, so pair 1 uses rows 2 and 3.
        for (int k = 0; k < kPairs; ++k)
        {
            lefts[k] = storage[2 * k] + offset;
            rights[k] = storage[2 * k + 1] + offset;
        }
    }
};

// A double copy of the same buffers for the reference formulas.
struct Reference
{
    std::vector<std::vector<double>> left, right;

    // Copies from the shifted pointers, so index 0 here is frame 0 of the buffers whatever their
    // offset. It must be built before the routine runs, because the routines overwrite their
    // input.
    explicit Reference(const Buffers& b)
    {
        for (int k = 0; k < kPairs; ++k)
        {
            left.emplace_back(b.lefts[k], b.lefts[k] + kMaxFrames);
            right.emplace_back(b.rights[k], b.rights[k] + kMaxFrames);
        }
    }
};

// Gains named source first, then destination: rl is how much of the right input goes into the left
// output.
struct PanCoeffs
{
    double ll, rl, rr, lr;
};

// Position 0 is hard left, 0.5 the centre and 1 hard right. At 0.5 both c and d are 1, so each
// side keeps its own signal at the full gain. At 0.3 with gain 0.8, c is 0.6 and d is 1: ll = 0.8,
// rl = 0.32, rr = 0.48 and lr = 0, so part of the right side folds into the left.
PanCoeffs pan(double p, double gain)
{
    const double c = std::min(2.0 * p, 1.0), d = std::min(2.0 - 2.0 * p, 1.0);
    return {gain * d, gain * (1.0 - c), gain * c, gain * (1.0 - d)};
}

// A routine under test with its constants bound in, and the formula that must give the same
// result; the name goes into failure messages.
struct Operation
{
    std::string name;
    std::function<void(Path, Buffers&, int)> run;
    std::function<void(Reference&, int)> reference;
};

// Needs a variable called path in the calling scope. Scalar and vector are picked by name and
// anything else falls through to the global function, so the three versions must accept the same
// arguments.
#define NIMBRA_PATH_CALL(fn, ...)                                                                            \
    (path == Path::scalar   ? BufferArithmetic::scalar::fn(__VA_ARGS__)                                      \
     : path == Path::vector ? BufferArithmetic::vector::fn(__VA_ARGS__)                                      \
                            : ::fn(__VA_ARGS__))

// A new routine is covered by both table-driven tests once it is added here. Its run and reference
// lambdas must use the same constants and leave their result in pair 0, as nothing else is
// compared.
std::vector<Operation> operations()
{
    using R = Reference;
    return {
        {"mixAddStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(mixAddStereo, b.lefts[0], b.rights[0], b.lefts[1], b.rights[1], n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
                 r.left[0][i] += r.left[1][i], r.right[0][i] += r.right[1][i];
         }},
        {"mixAddScaledStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(mixAddScaledStereo, b.lefts[0], b.rights[0], b.lefts[1], b.rights[1], 0.7f, n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
                 r.left[0][i] += 0.7f * r.left[1][i], r.right[0][i] += 0.7f * r.right[1][i];
         }},
        {"mixAddRampStereo",
         [](Path path, Buffers& b, int n) {
             NIMBRA_PATH_CALL(mixAddRampStereo, b.lefts[0], b.rights[0], b.lefts[1], b.rights[1], 0.25f, 1.5f,
                              n);
         },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 // The ramp divides by n, not n - 1, so the end gain is approached but not
                 // reached: with n = 4 the gains are 0.25, 0.5625, 0.875 and 1.1875, and 1.5 would
                 // belong to the next block's first frame.
                 const double g = 0.25 + i * (1.5 - 0.25) / n;
                 r.left[0][i] += g * r.left[1][i], r.right[0][i] += g * r.right[1][i];
             }
         }},
        {"applyGainStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(applyGainStereo, b.lefts[0], b.rights[0], -0.3f, n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
                 r.left[0][i] *= -0.3f, r.right[0][i] *= -0.3f;
         }},
        {"applyGainsStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(applyGainsStereo, b.lefts[0], b.rights[0], 0.5f, 2.0f, n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
                 r.left[0][i] *= 0.5, r.right[0][i] *= 2.0;
         }},
        {"applyGainRampStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(applyGainRampStereo, b.lefts[0], b.rights[0], 1.0f, 0.0f, n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 // Starts at exactly 1 and stops one step short of 0. With n = 0 the loop body
                 // does not run, so there is no division by zero.
                 const double g = 1.0 - double(i) / n;
                 r.left[0][i] *= g, r.right[0][i] *= g;
             }
         }},
        {"applyGainRampsStereo",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(applyGainRampsStereo, b.lefts[0], b.rights[0], 0.0f, 1.0f, 2.0f, -1.0f, n); },
         [](R& r, int n)
         {
             // The sides ramp independently: left from 0 towards 1, right from 2 through zero
             // towards -1.
             for (int i = 0; i < n; ++i)
                 r.left[0][i] *= double(i) / n, r.right[0][i] *= 2.0 - 3.0 * i / n;
         }},
        {"sumPairsScaled",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(sumPairsScaled, b.lefts, b.rights, kPairs, 0.5f, n); },
         [](R& r, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 // Pair 0 is both an input and the output, so the sums are gathered in locals and
                 // stored after the last pair has been read.
                 double l = 0, rr = 0;
                 for (int k = 0; k < kPairs; ++k)
                     l += r.left[k][i], rr += r.right[k][i];
                 r.left[0][i] = 0.5 * l, r.right[0][i] = 0.5 * rr;
             }
         }},
        {"panSumPairs",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(panSumPairs, b.lefts, b.rights, kPairs, 0.3f, 0.8f, n); },
         [](R& r, int n)
         {
             const PanCoeffs p = pan(0.3f, 0.8f);
             for (int i = 0; i < n; ++i)
             {
                 double l = 0, rr = 0;
                 for (int k = 0; k < kPairs; ++k)
                 {
                     l += r.left[k][i] * p.ll + r.right[k][i] * p.rl;
                     rr += r.right[k][i] * p.rr + r.left[k][i] * p.lr;
                 }
                 r.left[0][i] = l, r.right[0][i] = rr;
             }
         }},
        {"panSumPairsRamp",
         [](Path path, Buffers& b, int n)
         { NIMBRA_PATH_CALL(panSumPairsRamp, b.lefts, b.rights, kPairs, 0.1f, 0.9f, 1.0f, 0.5f, n); },
         [](R& r, int n)
         {
             // The four gains are interpolated, not the position. From (0.1, gain 1) to (0.9, gain
             // 0.5), ll runs from 1 to 0.1 and is 0.55 halfway, whereas panning to 0.5 with gain
             // 0.75 would give 0.75.
             const PanCoeffs a = pan(0.1f, 1.0f), e = pan(0.9f, 0.5f);
             for (int i = 0; i < n; ++i)
             {
                 const double t = double(i) / n;
                 const PanCoeffs p{a.ll + t * (e.ll - a.ll), a.rl + t * (e.rl - a.rl),
                                   a.rr + t * (e.rr - a.rr), a.lr + t * (e.lr - a.lr)};
                 double l = 0, rr = 0;
                 for (int k = 0; k < kPairs; ++k)
                 {
                     l += r.left[k][i] * p.ll + r.right[k][i] * p.rl;
                     rr += r.right[k][i] * p.rr + r.left[k][i] * p.lr;
                 }
                 r.left[0][i] = l, r.right[0][i] = rr;
             }
         }},
    };
}

// An ASSERT in a helper returns from the helper alone, so the caller's loops go on with the next
// case after a failure. The tolerance allows for float arithmetic against double.
void expectPairZeroNear(const Buffers& b, const Reference& r, int n, const std::string& what)
{
    for (int i = 0; i < kMaxFrames; ++i)
    {
        // Frames past n must be untouched; the reference leaves them as they were.
        ASSERT_NEAR(b.lefts[0][i], r.left[0][i], 1e-5) << what << " frame " << i;
        ASSERT_NEAR(b.rights[0][i], r.right[0][i], 1e-5) << what << " frame " << i;
    }
    (void)n;
}
} // namespace

TEST(BufferArithmetic, EveryOperationMatchesItsFormulaForAllLengthsAndMisalignments)
{
    // Offsets 0 to 3 put the start 0, 4, 8 or 12 bytes past a 16-byte boundary, and lengths from 0
    // to 67 cover each remainder that a loop over four frames can leave.
    for (const Operation& op : operations())
        for (int offset = 0; offset < 4; ++offset)
            for (int n = 0; n <= 67; ++n)
            {
                Buffers b(offset, 1234u + n);
                Reference r(b);
                op.run(Path::dispatch, b, n);
                op.reference(r, n);
                expectPairZeroNear(b, r, n,
                                   op.name + " n=" + std::to_string(n) + " offset=" + std::to_string(offset));
            }
}

// The vector version is called directly here, so the buffers use offset 0 and the lengths are
// multiples of 4.
TEST(BufferArithmetic, VectorAndScalarPathsAgreeOnAlignedBlocks)
{
    for (const Operation& op : operations())
        for (int n = 0; n <= 64; n += 4)
        {
            // Equal seeds make equal inputs, so a difference in the results comes from the path
            // alone.
            Buffers a(0, 99u + n), s(0, 99u + n);
            op.run(Path::vector, a, n);
            op.run(Path::scalar, s, n);
            for (int i = 0; i < kMaxFrames; ++i)
            {
                ASSERT_FLOAT_EQ(a.lefts[0][i], s.lefts[0][i]) << op.name << " n=" << n << " frame " << i;
                ASSERT_FLOAT_EQ(a.rights[0][i], s.rights[0][i]) << op.name << " n=" << n << " frame " << i;
            }
        }
}

// Exact comparisons work at the centre because the gains are exactly 1 and 0.
TEST(BufferArithmetic, PanSumOfOnePairAtCentreIsUnchangedAndHardLeftFoldsRight)
{
    alignas(16) float l[8] = {0.1f, -0.2f, 0.3f, 0.4f, 0.5f, -0.6f, 0.7f, 0.8f};
    alignas(16) float r[8] = {-0.5f, 0.25f, 0.125f, 0.0f, 1.0f, -1.0f, 0.5f, 0.75f};
    float lc[8], rc[8];
    std::copy(l, l + 8, lc);
    std::copy(r, r + 8, rc);
    float* lefts[1] = {l};
    float* rights[1] = {r};

    panSumPairs(lefts, rights, 1, 0.5f, 1.0f, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(l[i], lc[i]);
        EXPECT_EQ(r[i], rc[i]);
    }

    // The first call left the samples unchanged, so lc and rc still describe the input. At
    // position 0 the left output is l + r, for example 0.1 - 0.5 = -0.4 in frame 0, and the right
    // output is zero.
    panSumPairs(lefts, rights, 1, 0.0f, 1.0f, 6); // scalar path
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(l[i], lc[i] + rc[i]);
        EXPECT_EQ(r[i], 0.0f);
    }
}

TEST(BufferArithmetic, RampFromZeroToOneNeverExceedsOneOnEitherPath)
{
    for (Path path : {Path::scalar, Path::vector})
    {
        // Adding a source of ones to a silent destination makes each output sample equal to the
        // gain used, so the ramp can be read straight from the buffer.
        alignas(16) float dstL[128] = {}, dstR[128] = {}, src[128];
        std::fill(src, src + 128, 1.0f);
        NIMBRA_PATH_CALL(mixAddRampStereo, dstL, dstR, src, src, 0.0f, 1.0f, 128);
        EXPECT_EQ(dstL[0], 0.0f);
        for (int i = 1; i < 128; ++i)
        {
            // The step is 1/128, so the last gain is 127/128; a vector version that let rounding
            // pile up could reach 1 or repeat a value.
            EXPECT_GT(dstL[i], dstL[i - 1]);
            EXPECT_LT(dstR[i], 1.0f);
        }
    }
}

// Results are whole sample values, not scaled to 1. A single byte is unsigned with 0x80 as
// silence, the wider ones are signed, and an unsupported width or a null pointer gives 0.
TEST(BufferArithmetic, ReadSampleHandlesEachWidth)
{
    const unsigned char b80[] = {0x80};
    const unsigned char b24[] = {0x00, 0x00, 0x80};
    const unsigned char le16[] = {0x01, 0x80};
    const unsigned char be24[] = {0xFF, 0xFF, 0xFE};
    EXPECT_EQ(readSampleLE(b80, 1), 0.0f);
    EXPECT_EQ(readSampleLE(b24, 3), -8388608.0f);
    // The same two bytes are 0x8001 (-32767) in little-endian order and 0x0180 (384) in big-endian
    // order.
    EXPECT_EQ(readSampleLE(le16, 2), -32767.0f);
    EXPECT_EQ(readSampleLE(b24, 4), 0.0f);
    EXPECT_EQ(readSampleBE(le16, 2), 384.0f);
    EXPECT_EQ(readSampleBE(be24, 3), -2.0f);
    EXPECT_EQ(readSampleBE(b80, 1), 0.0f);
    EXPECT_EQ(readSampleLE(nullptr, 2), 0.0f);
}

// The arguments are frames, data, mask, channels, bytes per sample, the byte order flag (true for
// little-endian) and one output pointer per channel.
TEST(BufferArithmetic, ConvertPcmToFloatScalesEveryWidthAndByteOrder)
{
    {
        unsigned char be16[] = {0x80, 0x00};
        float out[1];
        float* ch[] = {out};
        convertPcmToFloat(1, be16, 0, 1, 2, false, ch);
        EXPECT_EQ(out[0], -1.0f);
        EXPECT_EQ(be16[0], 0x00); // swapped in place
        EXPECT_EQ(be16[1], 0x80);
    }
    {
        // With one byte there is no order to choose, so the flag selects the number format: true
        // reads 0xFF as unsigned, (255 - 128) / 128, and false reads it as signed, -1 / 128.
        unsigned char u8[] = {0xFF};
        float out[1];
        float* ch[] = {out};
        convertPcmToFloat(1, u8, 0, 1, 1, true, ch);
        EXPECT_EQ(out[0], 127.0f / 128.0f);
        convertPcmToFloat(1, u8, 0, 1, 1, false, ch); // signed: -1
        EXPECT_EQ(out[0], -1.0f / 128.0f);
    }
    {
        // Two channels of 24-bit little-endian: 0x400000 (0.5) and 0xC00000 (-0.5); then big-endian.
        unsigned char le24[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
        unsigned char be24[] = {0x40, 0x00, 0x00, 0xC0, 0x00, 0x00};
        float l[1], r[1];
        float* ch[] = {l, r};
        convertPcmToFloat(1, le24, 0, 2, 3, true, ch);
        EXPECT_EQ(l[0], 0.5f);
        EXPECT_EQ(r[0], -0.5f);
        convertPcmToFloat(1, be24, 0, 2, 3, false, ch);
        EXPECT_EQ(l[0], 0.5f);
        EXPECT_EQ(r[0], -0.5f);
    }
    {
        // 0xC0000000 is -2^30 and 0x20000000 is 2^29; divided by 2^31 they give -0.5 and 0.25.
        unsigned char be32[] = {0xC0, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00};
        float out[2];
        float* ch[] = {out};
        convertPcmToFloat(2, be32, 0, 1, 4, false, ch);
        EXPECT_EQ(out[0], -0.5f);
        EXPECT_EQ(out[1], 0.25f);
    }
    {
        // Five interleaved channels of 16-bit little-endian, three frames.
        unsigned char pcm[30];
        // Sample s belongs to frame s / 5 and channel s % 5, and its value runs from -7000 to
        // 7000, so a swapped channel or frame shows up. Frame 1 of channel 2 is s = 7, which is 0.
        for (int s = 0; s < 15; ++s)
        {
            const int16_t v = static_cast<int16_t>((s - 7) * 1000);
            pcm[2 * s] = static_cast<unsigned char>(v & 0xFF);
            pcm[2 * s + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        }
        std::array<std::array<float, 3>, 5> out{};
        float* ch[5];
        for (int c = 0; c < 5; ++c)
            ch[c] = out[c].data();
        convertPcmToFloat(3, pcm, 0, 5, 2, true, ch);
        for (int c = 0; c < 5; ++c)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(out[c][i], ((i * 5 + c) - 7) * 1000 / 32768.0f);
    }
}

TEST(BufferArithmetic, ConvertPcmToFloatIgnoresBadArgumentsAndUnscramblesWithMask)
{
    unsigned char pcm[] = {0x00, 0x40};
    float out[1] = {7.0f};
    float* ch[] = {out};
    // Null data, null outputs, a width of 5 and zero frames must each leave the output alone; the
    // 7.0 put there beforehand shows whether something was written.
    convertPcmToFloat(1, nullptr, 0, 1, 2, true, ch);
    convertPcmToFloat(1, pcm, 0, 1, 2, true, nullptr);
    convertPcmToFloat(1, pcm, 0, 1, 5, true, ch);
    convertPcmToFloat(0, pcm, 0, 1, 2, true, ch);
    EXPECT_EQ(out[0], 7.0f);

    const uint32_t mask = 0xA55A3CC3u;
    // The sample is 0x4000, or 16384 / 32768 = 0.5. Scrambling must change the bytes, and
    // converting with the same mask must bring 0.5 back.
    scrambleSampleBytes(pcm, 2, mask);
    EXPECT_NE(pcm[1], 0x40);
    convertPcmToFloat(1, pcm, mask, 1, 2, true, ch);
    EXPECT_EQ(out[0], 0.5f);
}
