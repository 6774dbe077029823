/*
 * Checks the SSE dual filter against a plain scalar model and against properties that follow from
 * its arithmetic: exact silence, settled gain, ramp ends and output limits. A fixture supplies a
 * coefficient table, random input and one random control word per 64-sample block for two
 * channels, and presets the outputs to 7 so that untouched samples show. The model is compared
 * with exact float equality, so its order of operations is part of the test. The filter keeps its
 * state between calls: a fixture's first run starts from the pending reset, later runs continue
 * from there.
 */
#include "engine/modulation/DualFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

/** A scalar model of the dual filter written from its formulas: one cell per stage and
    channel, no pipelining, no vectors. */
struct ReferenceCell
{
    // The integrators a and v are stored with an offset of 0.528 * s; o is the band output, e the
    // part of the high-pass that the last clamp cut off. g and d are the running coefficients, gs
    // and ds their steps per sample.
    float a = 0, v = 0, o = 0, e = 0, g = 0, d = 0, gs = 0, ds = 0;
    // Scales every limit and offset of the cell. In a series kind, stage A hands over the sum of
    // two passes, about twice the input level, so stage B takes s = 2 to clip at the same relative
    // level.
    float s = 1;

    void reset(bool full)
    {
        if (full) g = d = 0;
        o = e = 0;
        // Starting at the offset K makes v - K and a - K exactly zero, so a reset cell stays
        // silent on zero input.
        a = v = 0.528f * s;
    }
    void setTargets(const float* table, uint32_t half)
    {
        // 0.015625 is 1/64: the step spreads the distance from the present value over one block.
        // The low byte picks the cutoff entry, the high byte the damping entry; 0x30A0 reads
        // table[0xA0] and table[256 + 0x30].
        gs = (table[half & 0xff] - g) * 0.015625f;
        ds = (table[256 + ((half >> 8) & 0xff)] - d) * 0.015625f;
    }
    /** Two passes; returns the sums of LP, BP, HP over both. */
    void sample(float x, float sums[3])
    {
        // The step comes before the passes, so the first sample of a block already moves 1/64 of
        // the way and the 64th lands on the target, up to rounding.
        g += gs;
        d += ds;
        sums[0] = sums[1] = sums[2] = 0;
        const float T = 0.28f * s, C1 = 1.7737601f * s, C2 = 1.72876f * s, K = 0.528f * s;
        const float N1 = -1.8181999f * s, N2 = -1.72332f * s;
        auto clamp = [](float x, float lo, float hi) { return std::max(std::min(x, hi), lo); };
        float nodes[2][3];
        for (int p = 0; p < 2; ++p)
        {
            const float q = e + o;
            // A dead zone: u is zero while q lies within -T to T, and beyond that grows by 0.182
            // of the excess. With s = 1, q = 0.38 gives (0.38 - 0.28) * 0.182 = 0.0182.
            const float u = (q - clamp(q, -T, T)) * 0.18200001f;
            // Uses the band output of the previous pass; o is renewed only at the end of the pass,
            // from the new high-pass value. Swapping these updates would change every later
            // sample.
            v = clamp(v + g * o, -C1, C1);
            // The upper limit comes from the clamp on v, C1 - K = 1.24576 for s = 1; N1 sets the
            // lower one, since v alone could reach -2.30176.
            const float lp = std::max(v - K, N1);
            const float y = (x - ((o - 1.25f * u) * d + u)) - lp;
            const float hp = clamp(y, -C2, C2);
            // What the clamp removed is carried into the next pass through q, where it can raise
            // the damping term.
            e = y - hp;
            a = clamp(a + g * hp, -C1, C1);
            o = std::max(a - K, N2);
            nodes[p][0] = lp;
            nodes[p][1] = o;
            nodes[p][2] = hp;
        }
        for (int n = 0; n < 3; ++n)
            sums[n] = nodes[0][n] + nodes[1][n];
    }
};

// Output node of each stage by kind: 0 low-pass, 1 band-pass, 2 high-pass. A -1 in kNodeB means
// stage A alone. Kind 9 has no node in either table, so reference() must not be called with it.
constexpr int kNodeA[16] = {0, 2, 2, 0, 1, 2, 0, 0, 1, -1, 0, 1, 2, 1, 2, 2};
constexpr int kNodeB[16] = {0, 0, 2, 0, 1, 2, 1, 2, 2, -1, -1, -1, -1, 0, 0, 1};

/** Runs the reference for channel c (0 or 1) over blocks, after a full reset. */
std::vector<float> reference(int kind, const float* table, const float* in, const uint32_t* words, int blocks)
{
    ReferenceCell A, B;
    B.s = kind <= 2 ? 2.0f : 1.0f;
    A.reset(true);
    B.reset(true);
    std::vector<float> out(size_t(blocks) * 64);
    for (int b = 0; b < blocks; ++b)
    {
        A.setTargets(table, words[b] & 0xffff);
        B.setTargets(table, words[b] >> 16);
        for (int j = b * 64; j < (b + 1) * 64; ++j)
        {
            float sa[3], sb[3];
            A.sample(in[j], sa);
            const float va = sa[kNodeA[kind]];
            if (kind <= 2)
            {
                B.sample(va, sb);
                out[size_t(j)] = sb[kNodeB[kind]];
            }
            else
            {
                B.sample(in[j], sb);
                // A single-stage kind doubles stage A, which gives the level of a parallel kind
                // whose two halves are equal.
                out[size_t(j)] = kNodeB[kind] < 0 ? va + va : va + sb[kNodeB[kind]];
            }
        }
    }
    return out;
}

struct Fixture
{
    alignas(16) float table[kDualFilterTableSize];
    std::vector<float> in1, in2, out1, out2;
    std::vector<uint32_t> words1, words2;
    DualFilterSseIntrinsic filter;

    explicit Fixture(int blocks, unsigned seed = 1, float amplitude = 1.0f)
        : in1(size_t(blocks) * 64), in2(size_t(blocks) * 64), out1(size_t(blocks) * 64, 7.0f),
          out2(size_t(blocks) * 64, 7.0f), words1(size_t(blocks)), words2(size_t(blocks))
    {
        fillCoefficientTable(table, 44100.0f);
        filter.setCoefficientTable(table);
        // One generator feeds inputs and control words in a fixed order, so two fixtures built
        // with the same arguments hold identical data.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-amplitude, amplitude);
        for (auto& x : in1)
            x = dist(rng);
        for (auto& x : in2)
            x = dist(rng);
        for (auto& w : words1)
            w = rng();
        for (auto& w : words2)
            w = rng();
    }
    void run(int select, int blocks, int kind)
    {
        // Input and output alternate per channel: in1, out1, in2, out2. Bit 0 of select runs the
        // first channel, bit 1 the second.
        float* buffers[4] = {in1.data(), out1.data(), in2.data(), out2.data()};
        const uint32_t* controls[2] = {words1.data(), words2.data()};
        filter.process(buffers, controls, select, blocks, kind);
    }
};

} // namespace

TEST(DualFilter, CoefficientTableFollowsFrequencyAndDampingLists)
{
    // Rows given for the lists; the rest is smooth and strictly increasing.
    const struct
    {
        int index;
        float hz, damping;
    } rows[] = {
        {0, 17.125f, 0.0018916003f},   {1, 17.764994f, 0.0019581851f}, {16, 30.846001f, 0.0032851012f},
        {32, 55.715f, 0.0057020234f},  {64, 174.974f, 0.017120784f},   {96, 524.21002f, 0.050839976f},
        {128, 1454.2f, 0.14663397f},   {160, 3509.3999f, 0.39325565f}, {192, 7033.3999f, 0.92188835f},
        {224, 11845.0f, 1.8147149f},   {240, 14593.0f, 2.3915389f},    {253, 16950.924f, 2.9153893f},
        {254, 17141.805f, 2.9576945f}, {255, 18318.0f, 3.0f}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(dualFilterFrequency(row.index), row.hz) << row.index;
        EXPECT_EQ(dualFilterDamping(row.index), row.damping) << row.index;
    }
    for (int i = 0; i < 255; ++i)
    {
        EXPECT_LT(dualFilterFrequency(i), dualFilterFrequency(i + 1));
        EXPECT_LT(dualFilterDamping(i), dualFilterDamping(i + 1));
        // The last step is left out because it is larger: 18318 / 17141.805 is about 1.069, above
        // the 1.04 bound.
        if (i < 254)
        {
            EXPECT_LT(dualFilterFrequency(i + 1) / dualFilterFrequency(i), 1.04f);
        }
    }
    float table[kDualFilterTableSize];
    fillCoefficientTable(table, 48000.0f);
    for (int i = 0; i < 256; ++i)
    {
        // Computed in double and rounded once, as the comparison is exact. Index 192 (7033.4 Hz)
        // gives about 0.2297 at 48 kHz.
        const double expected =
            2.0 * std::sin(3.14159265358979 * double(dualFilterFrequency(i)) / (4.0 * 48000.0));
        EXPECT_EQ(table[i], float(expected));
        EXPECT_EQ(table[256 + i], dualFilterDamping(i));
    }
}

TEST(DualFilter, EveryKernelMatchesTheScalarModel)
{
    constexpr int blocks = 5;
    for (int kind = 0; kind < 16; ++kind)
    {
        if (kind == 9) continue;
        for (int select = 1; select <= 3; ++select)
        {
            // Amplitude 2.5 exceeds the cell limits, so the clamps take part in the comparison,
            // and each pair of kind and select gets its own seed.
            Fixture f(blocks, unsigned(kind * 3 + select), 2.5f);
            f.run(select, blocks, kind);
            if (select & 1)
            {
                const auto expected = reference(kind, f.table, f.in1.data(), f.words1.data(), blocks);
                for (size_t j = 0; j < expected.size(); ++j)
                    ASSERT_EQ(f.out1[j], expected[j])
                        << "kind " << kind << " select " << select << " sample " << j;
            }
            else
                EXPECT_TRUE(std::all_of(f.out1.begin(), f.out1.end(), [](float x) { return x == 7.0f; }));
            if (select & 2)
            {
                const auto expected = reference(kind, f.table, f.in2.data(), f.words2.data(), blocks);
                for (size_t j = 0; j < expected.size(); ++j)
                    ASSERT_EQ(f.out2[j], expected[j])
                        << "kind " << kind << " select " << select << " sample " << j;
            }
            else
                EXPECT_TRUE(std::all_of(f.out2.begin(), f.out2.end(), [](float x) { return x == 7.0f; }));
        }
    }
}

TEST(DualFilter, SplittingACallDoesNotChangeTheOutput)
{
    for (int kind : {0, 2, 6})
    {
        Fixture whole(6, 9), parts(6, 9);
        whole.run(3, 6, kind);
        // 1 + 2 + 3 blocks.
        int done = 0;
        for (int count : {1, 2, 3})
        {
            // done counts blocks: audio pointers advance by 64 samples per block, control pointers
            // by one word.
            float* buffers[4] = {parts.in1.data() + done * 64, parts.out1.data() + done * 64,
                                 parts.in2.data() + done * 64, parts.out2.data() + done * 64};
            const uint32_t* controls[2] = {parts.words1.data() + done, parts.words2.data() + done};
            parts.filter.process(buffers, controls, 3, count, kind);
            done += count;
        }
        EXPECT_EQ(whole.out1, parts.out1) << kind;
        EXPECT_EQ(whole.out2, parts.out2) << kind;
    }
}

TEST(DualFilter, ZeroInputAfterResetGivesExactZero)
{
    for (int kind = 0; kind < 16; ++kind)
        for (int select = 1; select <= 3; ++select)
        {
            // The control words stay random: with zero input the band output is zero, so the
            // coefficients multiply nothing.
            Fixture f(3);
            std::fill(f.in1.begin(), f.in1.end(), 0.0f);
            std::fill(f.in2.begin(), f.in2.end(), 0.0f);
            f.run(select, 3, kind);
            if (kind == 9) continue;
            for (size_t j = 0; j < f.out1.size(); ++j)
            {
                if (select & 1)
                {
                    ASSERT_EQ(f.out1[j], 0.0f) << kind;
                }
                if (select & 2)
                {
                    ASSERT_EQ(f.out2[j], 0.0f) << kind;
                }
            }
        }
}

TEST(DualFilter, ConstantInputSettlesPerSeriesKind)
{
    // "LP 24" passes a small constant with gain 4 (two stages of gain 2); "BP 24" and "HP 24" block it.
    const float expected[3] = {4.0f, 0.0f, 0.0f};
    for (int kind = 0; kind < 3; ++kind)
    {
        Fixture f(200);
        std::fill(f.in1.begin(), f.in1.end(), 0.1f);
        std::fill(f.in2.begin(), f.in2.end(), -0.2f);
        // Both stages get cutoff entry 0x80 (1454.2 Hz) and damping entry 0xC0. At rest each
        // low-pass pass equals its input, so 0.1 becomes 0.2 after stage A and 0.4 after stage B.
        std::fill(f.words1.begin(), f.words1.end(), 0xC080C080u);
        std::fill(f.words2.begin(), f.words2.end(), 0xC080C080u);
        f.run(3, 200, kind);
        EXPECT_NEAR(f.out1.back(), expected[kind] * 0.1f, 1e-4f) << kind;
        EXPECT_NEAR(f.out2.back(), expected[kind] * -0.2f, 1e-4f) << kind;
    }
}

TEST(DualFilter, FullResetRampsCoefficientsUpFromZero)
{
    Fixture f(1);
    std::fill(f.words1.begin(), f.words1.end(), 0x30A030A0u);
    std::fill(f.words2.begin(), f.words2.end(), 0x50205020u);
    // One block is just enough for the ramp; the tolerance covers the rounding of 64 additions.
    // Lane 0 follows words1, lanes 1 and 3 follow words2.
    f.run(3, 1, 5);
    alignas(16) float g[4], d[4];
    _mm_store_ps(g, f.filter.cutoffCoef);
    _mm_store_ps(d, f.filter.dampingCoef);
    EXPECT_NEAR(g[0], f.table[0xA0], 1e-6f);
    EXPECT_NEAR(g[1], f.table[0x20], 1e-6f);
    EXPECT_NEAR(d[0], f.table[256 + 0x30], 1e-6f);
    EXPECT_NEAR(d[3], f.table[256 + 0x50], 1e-6f);
}

TEST(DualFilter, StageBHalfIsSilentInSingleStageKindsAndEqualHalvesMatchThem)
{
    for (int kind : {3, 4, 5})
    {
        Fixture both(4, 3), single(4, 3), otherB(4, 3);
        for (size_t b = 0; b < both.words1.size(); ++b)
        {
            const uint32_t half = both.words1[b] & 0xffff;
            // Equal halves make both stages compute the same values, so kinds 3 to 5 must match
            // kinds 10 to 12, which double stage A. otherB changes just the upper half, which must
            // not be heard.
            both.words1[b] = single.words1[b] = half | half << 16;
            both.words2[b] = single.words2[b] = half | half << 16;
            otherB.words1[b] = half | 0x1234u << 16;
            otherB.words2[b] = half | 0xff00u << 16;
        }
        both.run(3, 4, kind);
        single.run(3, 4, kind + 7);
        otherB.run(3, 4, kind + 7);
        EXPECT_EQ(both.out1, single.out1) << kind;
        EXPECT_EQ(single.out1, otherB.out1) << kind;
        EXPECT_EQ(single.out2, otherB.out2) << kind;
    }
}

TEST(DualFilter, OutputStaysWithinTheCellLimits)
{
    Fixture lp(20, 5, 50.0f), hp(20, 5, 50.0f);
    lp.run(3, 20, 3);
    hp.run(3, 20, 5);
    for (size_t j = 0; j < lp.out1.size(); ++j)
    {
        // Four clipped node values are summed, two passes in each of two stages, hence the factor
        // 4. The upper low-pass limit is 1.7737601 - 0.528 = 1.2457601.
        ASSERT_GE(lp.out1[j], 4 * -1.8181999f);
        ASSERT_LE(lp.out1[j], 4 * 1.2457601f);
        ASSERT_LE(std::fabs(hp.out1[j]), 4 * 1.72876f);
    }
}

TEST(DualFilter, KindNineAndEmptyCallsRunNothingButApplyThePendingReset)
{
    Fixture f(2);
    // A nonzero value planted here shows that the reset really clears the node even though no
    // audio is processed.
    f.filter.bandNode = _mm_set1_ps(1.0f);
    f.run(3, 2, 9);
    EXPECT_TRUE(std::all_of(f.out1.begin(), f.out1.end(), [](float x) { return x == 7.0f; }));
    EXPECT_EQ(f.filter.pendingReset, 0);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, f.filter.bandIntegrator);
    EXPECT_EQ(lanes[3], 0.528f);
    EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(f.filter.bandNode, _mm_setzero_ps())), 0xf);

    for (int kind : {0, 4})
    {
        Fixture empty(1);
        empty.run(3, 1, kind); // settle the reset
        // The first run has used up the pending reset, so a call with zero blocks must leave all
        // four lanes as they were.
        const __m128 before = empty.filter.lowIntegrator;
        std::fill(empty.out1.begin(), empty.out1.end(), 7.0f);
        empty.run(3, 0, kind);
        EXPECT_TRUE(std::all_of(empty.out1.begin(), empty.out1.end(), [](float x) { return x == 7.0f; }));
        EXPECT_EQ(_mm_movemask_ps(_mm_cmpeq_ps(before, empty.filter.lowIntegrator)), 0xf);
    }
}
