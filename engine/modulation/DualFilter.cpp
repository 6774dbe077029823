/*
 * Filters two channels through two state-variable cells each, all four side by side in one SSE
 * vector: lanes 0 and 1 are stage A of channels 1 and 2, lanes 2 and 3 their stage B. process()
 * applies a pending reset, then picks a kernel by kind and channel selection; the kernel loads the
 * state into a Cell, runs whole blocks and stores it back. One control word per block and channel
 * holds table indices, and the coefficients glide to those entries during the block.
 * sharedCoefficientTable() hands out such tables by sample rate, and coefficientTable must be set
 * before process() gives any output.
 */
#include "engine/modulation/DualFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

/** Cutoff frequencies in Hz of the 256 cutoff indices: smooth and strictly increasing. */
const float frequencyList[256] = {
    17.125f,    17.764994f, 18.429573f, 19.119126f, 19.834606f, 20.577006f, 21.347355f, 22.146725f,
    22.976228f, 23.837022f, 24.730309f, 25.657341f, 26.619416f, 27.617886f, 28.654156f, 29.729688f,
    30.846001f, 32.005788f, 33.211638f, 34.464963f, 35.767186f, 37.119728f, 38.524013f, 39.981459f,
    41.493472f, 43.061444f, 44.686747f, 46.370724f, 48.114685f, 49.919899f, 51.78759f,  53.718923f,
    55.715f,    57.780188f, 59.919826f, 62.136482f, 64.432804f, 66.81153f,  69.275481f, 71.827572f,
    74.470808f, 77.208291f, 80.043218f, 82.97889f,  86.01871f,  89.166188f, 92.424943f, 95.798705f,
    99.291322f, 102.90676f, 106.6491f,  110.52256f, 114.53147f, 118.68032f, 122.9737f,  127.41635f,
    132.01318f, 136.7692f,  141.6896f,  146.77972f, 152.04505f, 157.49124f, 163.1241f,  168.94964f,
    174.974f,   181.20717f, 187.6595f,  194.33801f, 201.24987f, 208.40244f, 215.80326f, 223.46003f,
    231.38065f, 239.57319f, 248.0459f,  256.80721f, 265.86572f, 275.23023f, 284.90971f, 294.91328f,
    305.25027f, 315.93016f, 326.96261f, 338.35744f, 350.12464f, 362.27435f, 374.81686f, 387.76263f,
    401.12224f, 414.90642f, 429.12603f, 443.79204f, 458.91556f, 474.50778f, 490.57999f, 507.14359f,
    524.21002f, 541.82078f, 560.01999f, 578.82322f, 598.24613f, 618.30448f, 639.01409f, 660.3908f,
    682.45049f, 705.20898f, 728.68204f, 752.88537f, 777.8345f,  803.54482f, 830.03149f, 857.30942f,
    885.39321f, 914.29711f, 944.03495f, 974.62012f, 1006.0655f, 1038.3833f, 1071.5852f, 1105.6822f,
    1140.6844f, 1176.6011f, 1213.4409f, 1251.211f,  1289.9179f, 1329.5669f, 1370.162f,  1411.7059f,
    1454.2f,    1497.7716f, 1542.5615f, 1588.5895f, 1635.8747f, 1684.4358f, 1734.2904f, 1785.4553f,
    1837.9464f, 1891.7784f, 1946.965f,  2003.5183f, 2061.4495f, 2120.768f,  2181.4817f, 2243.5968f,
    2307.1178f, 2372.047f,  2438.385f,  2506.1301f, 2575.2782f, 2645.8231f, 2717.7556f, 2791.0644f,
    2865.7351f, 2941.7504f, 3019.0902f, 3097.731f,  3177.6464f, 3258.8061f, 3341.177f,  3424.7218f,
    3509.3999f, 3595.4454f, 3683.1252f, 3772.4442f, 3863.406f,  3956.0124f, 4050.264f,  4146.1595f,
    4243.6963f, 4342.8696f, 4443.6731f, 4546.0985f, 4650.1356f, 4755.7721f, 4862.9937f, 4971.7839f,
    5082.1239f, 5193.9926f, 5307.3666f, 5422.2202f, 5538.5248f, 5656.2497f, 5775.3613f, 5895.8235f,
    6017.5973f, 6140.641f,  6264.9102f, 6390.3574f, 6516.9324f, 6644.5818f, 6773.2496f, 6902.8764f,
    7033.3999f, 7164.9795f, 7297.8136f, 7431.8962f, 7567.2217f, 7703.7843f, 7841.5786f, 7980.5992f,
    8120.841f,  8262.2989f, 8404.9683f, 8548.8447f, 8693.9239f, 8840.202f,  8987.6755f, 9136.341f,
    9286.1956f, 9437.237f,  9589.463f,  9742.8719f, 9897.4625f, 10053.234f, 10210.187f, 10368.32f,
    10527.635f, 10688.134f, 10849.818f, 11012.689f, 11176.752f, 11342.009f, 11508.466f, 11676.128f,
    11845.0f,   12014.438f, 12183.829f, 12353.227f, 12522.697f, 12692.305f, 12862.128f, 13032.245f,
    13202.744f, 13373.718f, 13545.266f, 13717.495f, 13890.516f, 14064.448f, 14239.417f, 14415.555f,
    14593.0f,   14770.96f,  14948.67f,  15126.325f, 15304.131f, 15482.305f, 15661.077f, 15840.687f,
    16021.387f, 16203.442f, 16387.129f, 16572.735f, 16760.562f, 16950.924f, 17141.805f, 18318.0f,
};

/** Damping values of the 256 damping indices: smooth and strictly increasing. */
const float dampingList[256] = {
    0.0018916003f, 0.0019581851f, 0.0020270241f, 0.0020982527f, 0.0021719559f, 0.0022482218f, 0.0023271418f,
    0.0024088108f, 0.0024933274f, 0.0025807937f, 0.002671316f,  0.0027650044f, 0.0028619733f, 0.0029623416f,
    0.0030662327f, 0.0031737749f, 0.0032851012f, 0.003400344f,  0.0035196351f, 0.0036431141f, 0.0037709252f,
    0.0039032174f, 0.0040401446f, 0.0041818658f, 0.004328545f,  0.004480352f,  0.0046374617f, 0.004800055f,
    0.0049683184f, 0.0051424449f, 0.0053226332f, 0.0055090887f, 0.0057020234f, 0.0059016961f, 0.0061083785f,
    0.0063223131f, 0.0065437504f, 0.0067729492f, 0.0070101772f, 0.0072557106f, 0.007509835f,  0.0077728455f,
    0.0080450469f, 0.0083267539f, 0.0086182918f, 0.0089199964f, 0.0092322146f, 0.0095553045f, 0.0098896361f,
    0.010235591f,  0.010593564f,  0.010963962f,  0.011347206f,  0.011743728f,  0.012153977f,  0.012578415f,
    0.013017519f,  0.013471781f,  0.013941709f,  0.014427826f,  0.014930674f,  0.015450809f,  0.015988807f,
    0.016545262f,  0.017120784f,  0.017716227f,  0.018332482f,  0.018970247f,  0.019630243f,  0.020313211f,
    0.021019916f,  0.021751146f,  0.022507711f,  0.023290446f,  0.02410021f,   0.024937887f,  0.025804388f,
    0.026700649f,  0.027627633f,  0.028586331f,  0.02957776f,   0.030602968f,  0.031663031f,  0.032759054f,
    0.033892172f,  0.035063552f,  0.036274393f,  0.037525922f,  0.038819402f,  0.040156128f,  0.041537427f,
    0.042964662f,  0.044439229f,  0.045962559f,  0.047536119f,  0.049161412f,  0.050839976f,  0.052575055f,
    0.054370066f,  0.056226861f,  0.058147338f,  0.060133432f,  0.062187122f,  0.064310424f,  0.066505398f,
    0.06877414f,   0.071118787f,  0.073541512f,  0.076044528f,  0.078630081f,  0.081300453f,  0.08405796f,
    0.08690495f,   0.089843801f,  0.092876918f,  0.096006736f,  0.099235713f,  0.10256633f,   0.10600108f,
    0.10954249f,   0.11319308f,   0.11695539f,   0.12083198f,   0.1248254f,    0.12893819f,   0.13317291f,
    0.1375321f,    0.14201828f,   0.14663397f,   0.1513909f,    0.15630171f,   0.16137026f,   0.16660045f,
    0.17199618f,   0.17756132f,   0.1832998f,    0.18921548f,   0.19531225f,   0.20159393f,   0.20806433f,
    0.21472722f,   0.22158628f,   0.22864515f,   0.23590738f,   0.24337643f,   0.25105565f,   0.25894829f,
    0.26705744f,   0.27538607f,   0.28393697f,   0.29271276f,   0.30171587f,   0.31094852f,   0.32041269f,
    0.33011014f,   0.34004234f,   0.35021049f,   0.36061549f,   0.37125792f,   0.38213801f,   0.39325565f,
    0.40464274f,   0.41633463f,   0.42833595f,   0.4406512f,    0.45328467f,   0.46624049f,   0.47952254f,
    0.49313449f,   0.50707974f,   0.5213614f,    0.53598232f,   0.55094498f,   0.56625154f,   0.58190379f,
    0.5979031f,    0.61425046f,   0.63094637f,   0.64799088f,   0.66538354f,   0.68312337f,   0.70120884f,
    0.71963784f,   0.73840764f,   0.7575149f,    0.77695559f,   0.79672503f,   0.81681777f,   0.83722768f,
    0.85794782f,   0.87897047f,   0.9002871f,    0.92188835f,   0.94381422f,   0.96611288f,   0.98878649f,
    1.0118371f,    1.0352666f,    1.0590768f,    1.0832695f,    1.1078463f,    1.1328086f,    1.1581577f,
    1.183895f,     1.2100214f,    1.236538f,     1.2634456f,    1.2907448f,    1.3184363f,    1.3465205f,
    1.3749975f,    1.4038676f,    1.4331307f,    1.4627866f,    1.4928349f,    1.5232753f,    1.554107f,
    1.5853291f,    1.6169408f,    1.6489409f,    1.6813281f,    1.7141008f,    1.7472574f,    1.7807961f,
    1.8147149f,    1.8489193f,    1.8833205f,    1.9179254f,    1.952742f,     1.9877793f,    2.0230477f,
    2.0585585f,    2.0943242f,    2.1303585f,    2.1666765f,    2.2032942f,    2.2402293f,    2.2775004f,
    2.3151278f,    2.353133f,     2.3915389f,    2.4302331f,    2.4691004f,    2.5081618f,    2.5474401f,
    2.5869599f,    2.6267478f,    2.6668319f,    2.7072426f,    2.7480119f,    2.789174f,     2.8307651f,
    2.8728234f,    2.9153893f,    2.9576945f,    3.0f,
};

using Kernel = void (*)(DualFilterSseIntrinsic&, float* const*, const uint32_t* const*, int);

// kNone for stage B means that the output is stage A's node alone, doubled; for stage A it marks
// kind 9, which has no kernel.
enum Node
{
    kNone = -1,
    kLP = 0,
    kBP = 1,
    kHP = 2
};

/** The node that each kind takes from stage A and stage B. */
constexpr int stageANode[16] = {kLP, kHP,   kHP, kLP, kBP, kHP, kLP, kLP,
                                kBP, kNone, kLP, kBP, kHP, kBP, kHP, kHP};
// Read by column with stageANode: kind 1 sends A's high-pass into B's low-pass, while kind 7 adds
// A's low-pass to B's high-pass. Whether a kind runs in series is not stored here; kindKernel()
// fixes that as kinds 0 to 2.
constexpr int stageBNode[16] = {kLP, kLP,   kHP,   kLP,   kBP,   kHP, kBP, kHP,
                                kHP, kNone, kNone, kNone, kNone, kLP, kLP, kBP};

inline __m128 clampPs(__m128 x, __m128 lo, __m128 hi)
{
    // The operand order matters: SSE min returns its second operand when either is NaN, so a NaN
    // in x comes out as hi instead of staying in the integrators.
    return _mm_max_ps(_mm_min_ps(x, hi), lo);
}

/** The cell's constants as four-lane vectors; the stage B lanes at scale s. */
struct CellConstants
{
    __m128 T, negT, C1, negC1, C2, negC2, K, N1, N2, excessScale, dampingBias;

    // Every threshold and the bias scale together, while the plain factors excessScale and
    // dampingBias do not, so a lane at s = 2 treats a signal of twice the level just as a lane at
    // s = 1 treats the original.
    explicit CellConstants(float s)
    {
        const __m128 scale = _mm_setr_ps(1.0f, 1.0f, s, s);
        T = _mm_mul_ps(_mm_set1_ps(0.28f), scale);
        C1 = _mm_mul_ps(_mm_set1_ps(1.7737601f), scale);
        C2 = _mm_mul_ps(_mm_set1_ps(1.72876f), scale);
        // K is the rest value of both integrators. Taking it off makes the symmetric clamp at C1
        // lopsided: the nodes reach 1.7738 - 0.528 = 1.2458 at the top, while N1 and N2 stop them
        // at -1.8182 and -1.7233, short of the -2.3018 that the clamp alone would allow.
        K = _mm_mul_ps(_mm_set1_ps(0.528f), scale);
        N1 = _mm_mul_ps(_mm_set1_ps(-1.8181999f), scale);
        N2 = _mm_mul_ps(_mm_set1_ps(-1.72332f), scale);
        const __m128 zero = _mm_setzero_ps();
        negT = _mm_sub_ps(zero, T);
        negC1 = _mm_sub_ps(zero, C1);
        negC2 = _mm_sub_ps(zero, C2);
        excessScale = _mm_set1_ps(0.18200001f);
        dampingBias = _mm_set1_ps(1.25f);
    }
};

/** The six running values of the four lanes. */
struct Cell
{
    __m128 a, v, o, e, g, d;
    // Ramp increments per sample. They are not saved with the state, because setSteps() works them
    // out again for each block.
    __m128 gStep, dStep;

    void load(const DualFilterSseIntrinsic& f)
    {
        a = f.bandIntegrator;
        v = f.lowIntegrator;
        o = f.bandNode;
        e = f.inputExcess;
        g = f.cutoffCoef;
        d = f.dampingCoef;
        gStep = dStep = _mm_setzero_ps();
    }
    void store(DualFilterSseIntrinsic& f) const
    {
        f.bandIntegrator = a;
        f.lowIntegrator = v;
        f.bandNode = o;
        f.inputExcess = e;
        f.cutoffCoef = g;
        f.dampingCoef = d;
    }
    /** Keeps this cell's lanes where mask is set and other's elsewhere. */
    void blend(const Cell& other, __m128 mask)
    {
        // A bitwise select: each mask lane must be all ones or all zeros. The steps are left out,
        // since the next setSteps() replaces them.
        auto pick = [mask](__m128 mine, __m128 theirs)
        { return _mm_or_ps(_mm_and_ps(mask, mine), _mm_andnot_ps(mask, theirs)); };
        a = pick(a, other.a);
        v = pick(v, other.v);
        o = pick(o, other.o);
        e = pick(e, other.e);
        g = pick(g, other.g);
        d = pick(d, other.d);
    }

    /** Steps that bring g and d onto the targets of four control-word halves in one block. */
    void setSteps(const float* table, uint32_t h0, uint32_t h1, uint32_t h2, uint32_t h3)
    {
        // In each 16-bit half the low byte is the cutoff index and the high byte the damping
        // index, whose values start at entry 256. The half 0x8010 thus reads table[16] and
        // table[256 + 128].
        const __m128 gTarget =
            _mm_setr_ps(table[h0 & 0xff], table[h1 & 0xff], table[h2 & 0xff], table[h3 & 0xff]);
        const __m128 dTarget = _mm_setr_ps(table[256 + ((h0 >> 8) & 0xff)], table[256 + ((h1 >> 8) & 0xff)],
                                           table[256 + ((h2 >> 8) & 0xff)], table[256 + ((h3 >> 8) & 0xff)]);
        // This is 1/64, for the 64 samples of a block. Steps start from the current g and d, so
        // rounding left over from one block is taken up in the next instead of adding up.
        const __m128 rate = _mm_set1_ps(0.015625f);
        gStep = _mm_mul_ps(_mm_sub_ps(gTarget, g), rate);
        dStep = _mm_mul_ps(_mm_sub_ps(dTarget, d), rate);
    }
};

struct Nodes
{
    __m128 lp, bp, hp;
};

/** One pass of the filter cell on all four lanes. */
inline Nodes cellPass(Cell& c, __m128 x, const CellConstants& k)
{
    // e and o still hold the results of the previous pass here. This one-pass delay is what lets
    // the feedback loop be computed without solving for the current output.
    const __m128 q = _mm_add_ps(c.e, c.o);
    // Zero while q lies within +-T, otherwise 0.182 of the part beyond it. At scale 1, q = 0.5
    // gives (0.5 - 0.28) x 0.182 = 0.04.
    const __m128 u = _mm_mul_ps(_mm_sub_ps(q, clampPs(q, k.negT, k.T)), k.excessScale);
    // The low integrator takes the old band node, so this line must stay ahead of the update of
    // c.o at the end of the pass.
    c.v = clampPs(_mm_add_ps(c.v, _mm_mul_ps(c.g, c.o)), k.negC1, k.C1);
    const __m128 lp = _mm_max_ps(_mm_sub_ps(c.v, k.K), k.N1);
    // For small signals this is just o x d. Once u is non-zero it adds damping that does not
    // depend on d: with o = 0.5, e = 0 and d near 0 it is still about 0.04, which holds back a
    // loud resonance.
    const __m128 damped = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(c.o, _mm_mul_ps(k.dampingBias, u)), c.d), u);
    const __m128 y = _mm_sub_ps(_mm_sub_ps(x, damped), lp);
    const __m128 hp = clampPs(y, k.negC2, k.C2);
    // What the clamp cut off is kept and enters q in the next pass, so overdriving the high-pass
    // node raises the damping.
    c.e = _mm_sub_ps(y, hp);
    c.a = clampPs(_mm_add_ps(c.a, _mm_mul_ps(c.g, hp)), k.negC1, k.C1);
    c.o = _mm_max_ps(_mm_sub_ps(c.a, k.K), k.N2);
    return {lp, c.o, hp};
}

template <int node> inline __m128 pickNode(const Nodes& n)
{
    // kNone would fall through to hp, so laneNodes() tests nodeB for it before it picks a node.
    if constexpr (node == kLP)
        return n.lp;
    else if constexpr (node == kBP)
        return n.bp;
    else
        return n.hp;
}

/** The stage A node in lanes 0 and 1, the stage B node in lanes 2 and 3. */
template <int nodeA, int nodeB> inline __m128 laneNodes(const Nodes& n)
{
    if constexpr (nodeA == nodeB || nodeB == kNone)
        return pickNode<nodeA>(n);
    else
    {
        // All-ones lanes pick stage A's node and zero lanes stage B's. Kinds that use one node
        // throughout skip the masking at compile time.
        const __m128 stageA = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
        return _mm_or_ps(_mm_and_ps(stageA, pickNode<nodeA>(n)), _mm_andnot_ps(stageA, pickNode<nodeB>(n)));
    }
}

/** One oversampled sample: ramp the coefficients, two passes, the sum of the selected nodes. */
template <int nodeA, int nodeB> inline __m128 cellSample(Cell& c, __m128 x, const CellConstants& k)
{
    // The step is added before the passes, so the 64th sample of a block already runs on the
    // target values.
    c.g = _mm_add_ps(c.g, c.gStep);
    c.d = _mm_add_ps(c.d, c.dStep);
    const Nodes first = cellPass(c, x, k);
    const __m128 v1 = laneNodes<nodeA, nodeB>(first);
    // The same x is held for both passes, which runs the cell at twice the sample rate. The
    // results are added, not averaged, so a steady small input of 0.1 leaves the low-pass node as
    // 0.2.
    const Nodes second = cellPass(c, x, k);
    return _mm_add_ps(v1, laneNodes<nodeA, nodeB>(second));
}

/** The buffers, words and lanes that a channel selection names. */
template <int channelSelect> struct Channels
{
    const float* in1;
    const float* in2;
    float* out1;
    float* out2;
    const uint32_t* words1;
    const uint32_t* words2;

    Channels(float* const* buffers, const uint32_t* const* controls)
    {
        // Bit 0 selects channel 1 and bit 1 channel 2; the buffers are ordered in 1, out 1, in 2,
        // out 2. With channelSelect 2, the entries buffers[0], buffers[1] and controls[0] are not
        // read, so the caller need not fill them.
        constexpr bool one = (channelSelect & 1) != 0, two = (channelSelect & 2) != 0;
        in1 = one ? buffers[0] : nullptr;
        out1 = one ? buffers[1] : nullptr;
        in2 = two ? buffers[2] : nullptr;
        out2 = two ? buffers[3] : nullptr;
        // A channel that is not processed runs on zero input with the other channel's words.
        words1 = controls[one ? 0 : 1];
        words2 = controls[two ? 1 : 0];
    }
    float input1(int i) const { return in1 ? in1[i] : 0.0f; }
    float input2(int i) const { return in2 ? in2[i] : 0.0f; }
    void write(int i, float ch1, float ch2) const
    {
        if (out1) out1[i] = ch1;
        if (out2) out2[i] = ch2;
    }
};

/** Kinds 0 to 2: stage B filters stage A's output, lagging one block inside the call. */
template <int kind, int channelSelect>
void seriesKernel(DualFilterSseIntrinsic& f, float* const* buffers, const uint32_t* const* controls,
                  int blockCount)
{
    constexpr int nodeA = stageANode[kind], nodeB = stageBNode[kind];
    const Channels<channelSelect> ch(buffers, controls);
    // Stage A's output is the sum of two passes, about twice its input level, so stage B's limits
    // and bias are doubled to match. applyReset() has to use the same factor for stage B's
    // integrators.
    const CellConstants k(2.0f);
    const float* table = f.coefficientTable;
    const __m128 stageAMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    const __m128 zero = _mm_setzero_ps();
    alignas(16) float lanes0[4], lanes1[4];
    Cell c;
    c.load(f);

    auto lowHalf = [](uint32_t w) { return w & 0xffffu; };
    auto highHalf = [](uint32_t w) { return w >> 16; };

    // Priming: stage A runs block 0 into the pipeline.
    Cell before = c;
    // Stage B has no input yet. Its lanes get zero input and index 0, and whatever they compute is
    // thrown away after the loop.
    c.setSteps(table, lowHalf(ch.words1[0]), lowHalf(ch.words2[0]), 0, 0);
    for (int i = 0; i < 32; ++i)
    {
        const __m128 x0 = _mm_setr_ps(ch.input1(2 * i), ch.input2(2 * i), 0.0f, 0.0f);
        const __m128 x1 = _mm_setr_ps(ch.input1(2 * i + 1), ch.input2(2 * i + 1), 0.0f, 0.0f);
        const __m128 r0 = cellSample<nodeA, nodeB>(c, x0, k);
        const __m128 r1 = cellSample<nodeA, nodeB>(c, x1, k);
        // Each entry packs two samples of stage A: channels 1 and 2 of the even sample in the low
        // half, of the odd sample in the high half. 32 entries therefore hold one block of 64
        // samples.
        f.pipeline[i] = _mm_movelh_ps(r0, r1);
    }
    // Keeps stage A's progress and puts stage B's lanes back to where they stood before priming.
    // Without this, stage B would have decayed through a block of silence at every call.
    c.blend(before, stageAMask);

    // Joint steps: stage A on block b, stage B on block b - 1 from the pipeline.
    for (int b = 1; b < blockCount; ++b)
    {
        // Stage B takes its settings from the word of block b - 1, the block it is filtering, so
        // both stages treat a given sample under the same control word.
        c.setSteps(table, lowHalf(ch.words1[b]), lowHalf(ch.words2[b]), highHalf(ch.words1[b - 1]),
                   highHalf(ch.words2[b - 1]));
        const int base = b * kDualFilterBlock, outBase = base - kDualFilterBlock;
        for (int i = 0; i < 32; ++i)
        {
            // The entry must be read before the store further down replaces it with stage A's
            // output for the current block.
            const __m128 pipe = f.pipeline[i];
            const __m128 x0 = _mm_movelh_ps(
                _mm_setr_ps(ch.input1(base + 2 * i), ch.input2(base + 2 * i), 0.0f, 0.0f), pipe);
            const __m128 x1 = _mm_movelh_ps(
                _mm_setr_ps(ch.input1(base + 2 * i + 1), ch.input2(base + 2 * i + 1), 0.0f, 0.0f),
                _mm_movehl_ps(pipe, pipe));
            const __m128 r0 = cellSample<nodeA, nodeB>(c, x0, k);
            const __m128 r1 = cellSample<nodeA, nodeB>(c, x1, k);
            f.pipeline[i] = _mm_movelh_ps(r0, r1);
            _mm_store_ps(lanes0, r0);
            _mm_store_ps(lanes1, r1);
            // Lanes 2 and 3 hold the finished output of the previous block, whose input has
            // already been read. The output thus lines up with the input sample for sample, and a
            // channel may use one buffer for both.
            ch.write(outBase + 2 * i, lanes0[2], lanes0[3]);
            ch.write(outBase + 2 * i + 1, lanes1[2], lanes1[3]);
        }
    }

    // Final: stage B runs the last block from the pipeline.
    before = c;
    const int last = blockCount - 1;
    // Now stage A's lanes idle on zero input. With blockCount 1 the joint loop is skipped and this
    // pass directly follows the priming.
    c.setSteps(table, 0, 0, highHalf(ch.words1[last]), highHalf(ch.words2[last]));
    for (int i = 0; i < 32; ++i)
    {
        const __m128 pipe = f.pipeline[i];
        const __m128 r0 = cellSample<nodeA, nodeB>(c, _mm_movelh_ps(zero, pipe), k);
        const __m128 r1 = cellSample<nodeA, nodeB>(c, _mm_movelh_ps(zero, _mm_movehl_ps(pipe, pipe)), k);
        _mm_store_ps(lanes0, r0);
        _mm_store_ps(lanes1, r1);
        ch.write(last * kDualFilterBlock + 2 * i, lanes0[2], lanes0[3]);
        ch.write(last * kDualFilterBlock + 2 * i + 1, lanes1[2], lanes1[3]);
    }
    // Takes stage A from before this pass and stage B from after it, so each stage has advanced by
    // exactly blockCount blocks. The pipeline needs no saving, as priming refills it at the next
    // call.
    before.blend(c, stageAMask);
    before.store(f);
}

/** Kinds 3 to 8 and 10 to 15: both stages on the same input, one node of each summed
    (or twice stage A's node for kinds 10 to 12). */
template <int kind, int channelSelect>
void sideBySideKernel(DualFilterSseIntrinsic& f, float* const* buffers, const uint32_t* const* controls,
                      int blockCount)
{
    constexpr int nodeA = stageANode[kind], nodeB = stageBNode[kind];
    const Channels<channelSelect> ch(buffers, controls);
    const CellConstants k(1.0f);
    const float* table = f.coefficientTable;
    alignas(16) float sums[4];
    Cell c;
    c.load(f);
    for (int b = 0; b < blockCount; ++b)
    {
        const uint32_t w1 = ch.words1[b], w2 = ch.words2[b];
        // Both stages work on the same block here, so all four halves come from the words of block
        // b, without the lag of the series kernels.
        c.setSteps(table, w1 & 0xffffu, w2 & 0xffffu, w1 >> 16, w2 >> 16);
        const int base = b * kDualFilterBlock;
        for (int j = base; j < base + kDualFilterBlock; ++j)
        {
            const float x1 = ch.input1(j), x2 = ch.input2(j);
            // Each channel's sample is copied to its stage B lane as well. Stage B runs and keeps
            // its state up to date even for kinds 10 to 12, which do not use its output.
            const __m128 r = cellSample<nodeA, nodeB>(c, _mm_setr_ps(x1, x2, x1, x2), k);
            // Lanes 0 and 1 become channel 1 and 2: stage A plus stage B, or twice stage A.
            const __m128 out = nodeB == kNone ? _mm_add_ps(r, r) : _mm_add_ps(r, _mm_movehl_ps(r, r));
            _mm_store_ps(sums, out);
            ch.write(j, sums[0], sums[1]);
        }
    }
    c.store(f);
}

template <int kind, int channelSelect>
void kindKernel(DualFilterSseIntrinsic& f, float* const* buffers, const uint32_t* const* controls,
                int blockCount)
{
    // The series kernel would otherwise prime from block 0 and then read word -1.
    if (blockCount <= 0) return;
    if constexpr (kind <= 2)
        seriesKernel<kind, channelSelect>(f, buffers, controls, blockCount);
    else
        sideBySideKernel<kind, channelSelect>(f, buffers, controls, blockCount);
}

struct KernelRow
{
    Kernel bySelection[3];
};

template <int kind> constexpr KernelRow kernelRow()
{
    // kind is known at compile time, so no kernel is instantiated for the missing nodes of kind 9.
    if constexpr (kind == 9)
        return {{nullptr, nullptr, nullptr}};
    else
        return {{&kindKernel<kind, 1>, &kindKernel<kind, 2>, &kindKernel<kind, 3>}};
}

/** The 45 kernels by kind (0..15) and channel selection (1..3); kind 9 runs nothing. */
const KernelRow kernelTable[16] = {kernelRow<0>(),  kernelRow<1>(),  kernelRow<2>(),  kernelRow<3>(),
                                   kernelRow<4>(),  kernelRow<5>(),  kernelRow<6>(),  kernelRow<7>(),
                                   kernelRow<8>(),  kernelRow<9>(),  kernelRow<10>(), kernelRow<11>(),
                                   kernelRow<12>(), kernelRow<13>(), kernelRow<14>(), kernelRow<15>()};

} // namespace

float dualFilterFrequency(int i)
{
    // Indices outside the list are held at its ends: -5 gives 17.125 Hz and 300 gives 18318 Hz.
    return frequencyList[i < 0 ? 0 : (i > 255 ? 255 : i)];
}

float dualFilterDamping(int i)
{
    return dampingList[i < 0 ? 0 : (i > 255 ? 255 : i)];
}

void fillCoefficientTable(float* table, float fs)
{
    // The integrator coefficient is 2 sin(pi f / (4 fs)). The 4 is two passes for each sample,
    // times samples that arrive at twice fs. At 44100 Hz the entry for 1006.07 Hz is about 0.0358
    // and the top one about 0.641.
    const double k = 3.14159265358979 / (4.0 * double(fs));
    for (int i = 0; i < 256; ++i)
        table[i] = float(2.0 * std::sin(double(frequencyList[i]) * k));
    // Damping does not depend on the rate, so it is copied as it is; table must have room for 512
    // floats.
    std::memcpy(table + 256, dampingList, sizeof(dampingList));
}

namespace
{
/** One rate's table; ready is set once its values and rate are written. */
struct SharedCoefficientTable
{
    // Values and rate may be read by other threads after they have seen this flag set, and they do
    // not change from then on.
    std::atomic<int> ready{0};
    float rate = 0.0f;
    alignas(16) float values[kDualFilterTableSize] = {};
};
/** Room for far more rates than a process meets; zero-initialized static storage, so a rate never used
    costs no memory and a filter made during another file's static set-up finds them ready. */
constexpr int kSharedTableCount = 64;
constinit SharedCoefficientTable sharedTables[kSharedTableCount];
// Counts the slots handed out, including those still being filled, so a slot below this count may
// not be ready yet.
constinit std::atomic<int> sharedTablesClaimed{0};
} // namespace

const float* sharedCoefficientTable(float fs)
{
    // The lookup takes no lock. The acquire load of ready pairs with the release store below, so a
    // thread that sees 1 also sees the rate and all the values; a slot still being filled is
    // passed over.
    const int claimed = std::min(sharedTablesClaimed.load(std::memory_order_acquire), kSharedTableCount);
    for (int i = 0; i < claimed; ++i)
        if (sharedTables[i].ready.load(std::memory_order_acquire) != 0 && sharedTables[i].rate == fs)
            return sharedTables[i].values;
    int slot = sharedTablesClaimed.load(std::memory_order_relaxed);
    // The bound is tested before the exchange, so the count stops at 64. A failed exchange reloads
    // slot with the current count, and the loop tries again with that.
    while (slot < kSharedTableCount &&
           !sharedTablesClaimed.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel))
    {
    }
    if (slot < kSharedTableCount)
    {
        // Two threads new to the same rate may each fill a slot: both tables are right.
        SharedCoefficientTable& table = sharedTables[slot];
        fillCoefficientTable(table.values, fs);
        table.rate = fs;
        // This store must come last, because it publishes the slot. The table returned lives in
        // static storage and its slot is not reused, so callers may keep the pointer and must not
        // free it.
        table.ready.store(1, std::memory_order_release);
        return table.values;
    }
    // Every slot taken by another rate: the nearest rate's table.
    const float* nearest = sharedTables[0].values;
    // A negative distance means that no table has been found yet. Cutoffs shift by the ratio of
    // the rates: a 48000 Hz table used at 44100 Hz turns 1000 Hz into about 919 Hz.
    float distance = -1.0f;
    for (SharedCoefficientTable& table : sharedTables)
        if (table.ready.load(std::memory_order_acquire) != 0 &&
            (distance < 0.0f || std::fabs(table.rate - fs) < distance))
        {
            distance = std::fabs(table.rate - fs);
            nearest = table.values;
        }
    return nearest;
}

DualFilterSseIntrinsic::DualFilterSseIntrinsic()
{
    bandIntegrator = lowIntegrator = bandNode = inputExcess = cutoffCoef = dampingCoef = _mm_setzero_ps();
    for (auto& entry : pipeline)
        entry = _mm_setzero_ps();
    // The integrators' rest values depend on the kind, which is not known here, so the first
    // process() call completes the set-up.
    requestReset(1);
}

void DualFilterSseIntrinsic::requestReset(int full)
{
    // 0 stands for no request, so full is stored one higher: 1 clears the signal state, 2 the
    // coefficients too.
    pendingReset = full + 1;
}

void DualFilterSseIntrinsic::applyReset(int kind)
{
    // A full reset makes the next block glide up from zero coefficients; a plain one carries on
    // from the present cutoff and damping.
    if (pendingReset > 1) cutoffCoef = dampingCoef = _mm_setzero_ps();
    bandNode = inputExcess = _mm_setzero_ps();
    // The integrators rest at the bias, where zero input keeps every node at zero.
    const bool series = kind >= 0 && kind <= 2;
    // Each value must equal K of its lane in the kernel that follows: 2 x 0.528 = 1.056 for stage
    // B in series. A reset taken under the other kind of routing would leave stage B 0.528 away
    // from rest and start it with a jump.
    bandIntegrator = lowIntegrator =
        _mm_setr_ps(0.528f, 0.528f, series ? 1.056f : 0.528f, series ? 1.056f : 0.528f);
    pendingReset = 0;
}

void DualFilterSseIntrinsic::process(float* const* buffers, const uint32_t* const* controls,
                                     int channelSelect, int blockCount, int kind)
{
    // This comes before the argument checks, so a request is used up even by a call that filters
    // nothing.
    if (pendingReset != 0) applyReset(kind);
    if (kind < 0 || kind > 15 || channelSelect < 1 || channelSelect > 3 || blockCount <= 0) return;
    if (coefficientTable == nullptr) return;
    // For kind 9 the entry is null, so the output buffers and the filter state stay as they were.
    if (const Kernel kernel = kernelTable[kind].bySelection[channelSelect - 1])
        kernel(*this, buffers, controls, blockCount);
}
