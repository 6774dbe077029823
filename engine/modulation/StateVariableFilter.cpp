#include "engine/modulation/StateVariableFilter.h"
#include "foundation/HotPath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <xmmintrin.h>

namespace
{

/** One pass of the update on a stage; returns nothing, leaves the three nodes. */
struct Pass
{
    float lp, hp, bp;
};

inline Pass runPass(float x, float& lp, float& bp, float f, float q, float cubic)
{
    const float bpOld = bp;
    lp = lp + f * bp;
    const float hp = x - q * bp - lp;
    bp = bp + f * hp - cubic * bpOld * bpOld * bpOld;
    return {lp, hp, bp};
}

/** Hard limit to -1..+1 as (|x + 1| - |x - 1|) / 2. */
inline float hardLimit(float x)
{
    return (std::fabs(x + 1.0f) - std::fabs(x - 1.0f)) * 0.5f;
}

} // namespace

StateVariableFilter::StateVariableFilter()
{
    setCutoffResonance(1000.0f, 0.0f, false);
    cubic = 0.03f * dampingResonance;
    lowpassWeight.target = lowpassWeight.current = -1.0f;
    highpassWeight.target = highpassWeight.current = -1.0f;
    lowpassWeight.setRate(0.001f);
    highpassWeight.setRate(0.001f);
}

void StateVariableFilter::setCutoffResonance(float fc, float res, bool nonlinear)
{
    dampingResonance = (nonlinear && res < 0.01f) ? 0.009f : 0.9f * res;
    cubic = nonlinear ? 0.03f * dampingResonance : 0.0f;
    cutoffHz = fc;
    const double pi = 3.14159265358979323846;
    f = float(std::fmin(2.0 * std::sin(pi * double(fc) / (2.0 * double(fs))), 0.9));
    const float fromResonance = 2.0f * (1.0f - std::pow(dampingResonance, 0.25f));
    q = std::fmin(std::fmin(fromResonance, 2.0f / f - f / 2.0f), 2.0f);
}

void StateVariableFilter::setVariant()
{
    const float v = variant < 0.0f ? 0.0f : (variant > 1.0f ? 1.0f : variant);
    const float wl = 1.0f - v * v * v;
    const float u = 1.0f - v;
    const float wh = 1.0f - u * u * u;
    auto retarget = [](LinearRamp& ramp, float target)
    {
        // A ramp that was never set jumps; later changes glide.
        if (ramp.current < 0.0f)
            ramp.target = ramp.current = target;
        else
            ramp.setTarget(target);
    };
    retarget(lowpassWeight, wl);
    retarget(highpassWeight, wh);
}

NIMBRA_HOT_PATH void StateVariableFilter::flushDenormals()
{
    auto bad = [](float x) { return !isFiniteNormal(x); };
    if (bad(bp1) || bad(lp1) || bad(bp2) || bad(lp2)) clearState();
}

bool StateVariableFilter::sameStateAs(const StateVariableFilter& o) const
{
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    auto sameRamp = [&same](const LinearRamp& a, const LinearRamp& b)
    {
        return same(a.target, b.target) && same(a.step, b.step) && same(a.current, b.current) &&
               same(a.rate, b.rate) && same(a.divisor, b.divisor) && a.useDivisor == b.useDivisor;
    };
    return same(fs, o.fs) && same(cutoffHz, o.cutoffHz) && same(dampingResonance, o.dampingResonance) &&
           same(cubic, o.cubic) && same(f, o.f) && same(q, o.q) && same(lp1, o.lp1) && same(bp1, o.bp1) &&
           same(lp2, o.lp2) && same(bp2, o.bp2) && same(variant, o.variant) &&
           sameRamp(lowpassWeight, o.lowpassWeight) && sameRamp(highpassWeight, o.highpassWeight);
}

void StateVariableFilter::setSampleRate(float rate)
{
    fs = rate;
    clearState();
}

namespace
{

/**
    The two linear passes of one sample folded into one step on the states' increments. With
    d = x - lp: lp += c1 d + c2 bp, bp += c2 d + c3 bp. The step's dependency chain is less than half
    as long as the two passes', and working on increments keeps the precision of the pass form.
*/
struct LinearStep
{
    float c1, c2, c3;
    /** Low-pass output: lp + e1 d + e2 bp (the mean of both passes' lp). */
    float e1, e2;
    /** High-pass output: h1 d - h2 bp (the mean of both passes' hp). */
    float h1, h2;

    LinearStep(float fIn, float qIn)
    {
        const double f = fIn, q = qIn;
        const double g = 1.0 - f * (q + f); // bp's own weight in one pass
        c1 = float(f * f);
        c2 = float(f * (1.0 + g));
        c3 = float(f * (f * (q + f) * (q + f) - 2.0 * (q + f) - f)); // g^2 - f^2 - 1
        e1 = float(0.5 * f * f);
        e2 = float(f * (1.0 + 0.5 * g));
        h1 = float(0.5 * (1.0 + g));
        h2 = float(0.5 * (q + 2.0 * f + g * (q + f)));
    }
};

/**
    The linear step advanced four samples at a time. A group's four outputs and the state after it are
    fixed weighted sums of the state before it and the group's inputs (the powers of the step's matrix),
    so the only serial work is one short state update per group; the rest runs in SSE lanes, one lane
    per output sample. The state moves by its increment, as in the single step, to keep the precision
    at deep cutoffs; the weights come in double from the single step's float coefficients.
*/
using GroupWeights = StateVariableFilter::GroupWeights;

void fillGroupWeights(GroupWeights& w, const LinearStep& k, bool high)
{
    // state' = A state + B x, output = C state + D x; P = A^p, input response CB[p] = C A^p B.
    const double a11 = 1.0 - double(k.c1), a12 = k.c2, a21 = -double(k.c2), a22 = 1.0 + double(k.c3);
    const double b1 = k.c1, b2 = k.c2;
    const double c1 = high ? -double(k.h1) : 1.0 - double(k.e1), c2 = high ? -double(k.h2) : double(k.e2);
    const double d = high ? k.h1 : k.e1;
    double p11 = 1.0, p12 = 0.0, p21 = 0.0, p22 = 1.0;
    double response[4];
    for (int p = 0; p < 4; ++p)
    {
        const double outLp = c1 * p11 + c2 * p21, outBp = c1 * p12 + c2 * p22;
        w.outFromLp[p] = float(outLp - (high ? 0.0 : 1.0));
        w.outFromBp[p] = float(outBp);
        response[p] = outLp * b1 + outBp * b2;
        // The increment's input weights: input i acts through A^(3 - i).
        w.stepFromInput[3 - p][0] = float(p11 * b1 + p12 * b2);
        w.stepFromInput[3 - p][1] = float(p21 * b1 + p22 * b2);
        w.stepFromInput[3 - p][2] = w.stepFromInput[3 - p][3] = 0.0f;
        const double n11 = a11 * p11 + a12 * p21, n12 = a11 * p12 + a12 * p22;
        const double n21 = a21 * p11 + a22 * p21, n22 = a21 * p12 + a22 * p22;
        p11 = n11, p12 = n12, p21 = n21, p22 = n22;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            w.outFromInput[i][j] = j < i ? 0.0f : (j == i ? float(d) : float(response[j - 1 - i]));
    w.stepFromLp[0] = float(p11 - 1.0);
    w.stepFromLp[1] = float(p21);
    w.stepFromBp[0] = float(p12);
    w.stepFromBp[1] = float(p22 - 1.0);
    w.stepFromLp[2] = w.stepFromLp[3] = w.stepFromBp[2] = w.stepFromBp[3] = 0.0f;
}

template <int lane> inline __m128 broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

/** One group of four samples in place; state holds (lp, bp, 0, 0). */
template <bool high> inline void runGroup(const GroupWeights& w, __m128& state, float* samples)
{
    auto weighted = [](__m128 v, const float* weights) { return _mm_mul_ps(v, _mm_load_ps(weights)); };
    const __m128 x = _mm_loadu_ps(samples);
    const __m128 x0 = broadcast<0>(x), x1 = broadcast<1>(x), x2 = broadcast<2>(x), x3 = broadcast<3>(x);
    // The inputs' share does not wait for the state.
    const __m128 outIn =
        _mm_add_ps(_mm_add_ps(weighted(x0, w.outFromInput[0]), weighted(x1, w.outFromInput[1])),
                   _mm_add_ps(weighted(x2, w.outFromInput[2]), weighted(x3, w.outFromInput[3])));
    const __m128 stepIn =
        _mm_add_ps(_mm_add_ps(weighted(x0, w.stepFromInput[0]), weighted(x1, w.stepFromInput[1])),
                   _mm_add_ps(weighted(x2, w.stepFromInput[2]), weighted(x3, w.stepFromInput[3])));
    const __m128 lp = broadcast<0>(state), bp = broadcast<1>(state);
    __m128 y = _mm_add_ps(_mm_add_ps(weighted(lp, w.outFromLp), weighted(bp, w.outFromBp)), outIn);
    if constexpr (!high) y = _mm_add_ps(lp, y);
    _mm_storeu_ps(samples, y);
    state = _mm_add_ps(state, _mm_add_ps(_mm_add_ps(weighted(lp, w.stepFromLp), weighted(bp, w.stepFromBp)), stepIn));
}

/** The single step on the samples past the last whole group. */
template <bool high> inline void runSingleSteps(const LinearStep& k, float& lp, float& bp, float* samples, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const float d = samples[j] - lp;
        if constexpr (high)
            samples[j] = k.h1 * d - k.h2 * bp;
        else
            samples[j] = lp + (k.e1 * d + k.e2 * bp);
        const float lpStep = k.c1 * d + k.c2 * bp;
        const float bpStep = k.c2 * d + k.c3 * bp;
        lp += lpStep;
        bp += bpStep;
    }
}

inline __m128 packState(float lp, float bp)
{
    return _mm_setr_ps(lp, bp, 0.0f, 0.0f);
}

inline void unpackState(__m128 state, float& lp, float& bp)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, state);
    lp = lanes[0];
    bp = lanes[1];
}

/** Short runs take the single step only: the group weights cost about as much as a few samples. */
constexpr int kShortestGrouped = 8;

} // namespace

NIMBRA_HOT_PATH const StateVariableFilter::GroupWeights& StateVariableFilter::groupWeights(bool high)
{
    if (f != weightsF || q != weightsQ || int(high) != weightsHigh)
    {
        fillGroupWeights(weights, LinearStep(f, q), high);
        weightsF = f;
        weightsQ = q;
        weightsHigh = int(high);
    }
    return weights;
}

template <StateVariableFilter::Node node> NIMBRA_HOT_PATH void StateVariableFilter::processLinear(float* samples, int n)
{
    constexpr bool high = node == kHigh;
    const LinearStep k(f, q);
    int done = 0;
    if (n >= kShortestGrouped)
    {
        const GroupWeights w = groupWeights(high); // a local copy: stores to samples cannot touch it
        __m128 state = packState(lp1, bp1);
        for (; done + 4 <= n; done += 4)
            runGroup<high>(w, state, samples + done);
        unpackState(state, lp1, bp1);
    }
    runSingleSteps<high>(k, lp1, bp1, samples + done, n - done);
}

template <StateVariableFilter::Node node>
void StateVariableFilter::processLinearPair(StateVariableFilter& other, float* left, float* right, int n)
{
    constexpr bool high = node == kHigh;
    flushDenormals();
    other.flushDenormals();
    if (n < kShortestGrouped)
    {
        processLinear<node>(left, n);
        other.processLinear<node>(right, n);
        return;
    }
    const LinearStep kl(f, q), kr(other.f, other.q);
    const GroupWeights wl = groupWeights(high), wr = other.groupWeights(high);
    __m128 stateL = packState(lp1, bp1), stateR = packState(other.lp1, other.bp1);
    int done = 0;
    // Two independent chains side by side keep the processor busy while each waits on its state.
    for (; done + 4 <= n; done += 4)
    {
        runGroup<high>(wl, stateL, left + done);
        runGroup<high>(wr, stateR, right + done);
    }
    unpackState(stateL, lp1, bp1);
    unpackState(stateR, other.lp1, other.bp1);
    runSingleSteps<high>(kl, lp1, bp1, left + done, n - done);
    runSingleSteps<high>(kr, other.lp1, other.bp1, right + done, n - done);
}

float StateVariableFilter::lowpassSample(float x)
{
    const Pass a = runPass(x, lp1, bp1, f, q, 0.0f);
    const Pass b = runPass(x, lp1, bp1, f, q, 0.0f);
    return (a.lp + b.lp) * 0.5f;
}

float StateVariableFilter::highpassSample(float x)
{
    const Pass a = runPass(x, lp1, bp1, f, q, 0.0f);
    const Pass b = runPass(x, lp1, bp1, f, q, 0.0f);
    return (a.hp + b.hp) * 0.5f;
}

NIMBRA_HOT_PATH void StateVariableFilter::processLowpass(float* s, int n)
{
    flushDenormals();
    processLinear<kLow>(s, n);
}

void StateVariableFilter::processHighpass(float* s, int n)
{
    flushDenormals();
    processLinear<kHigh>(s, n);
}

void StateVariableFilter::processLowpassPair(StateVariableFilter& other, float* left, float* right, int n)
{
    processLinearPair<kLow>(other, left, right, n);
}

void StateVariableFilter::processHighpassPair(StateVariableFilter& other, float* left, float* right, int n)
{
    processLinearPair<kHigh>(other, left, right, n);
}

namespace
{

using Form = StateVariableFilter::Form;

/** A unit's coefficients, states and morph weight ramps in locals for one run: stores to the samples
    cannot touch them. */
struct UnitLocals
{
    float f, q, c, lp1, bp1, lp2, bp2;
    LinearRamp lowWeight, highWeight;

    explicit UnitLocals(const StateVariableFilter& u)
        : f(u.f), q(u.q), c(u.cubic), lp1(u.lp1), bp1(u.bp1), lp2(u.lp2), bp2(u.bp2), lowWeight(u.lowpassWeight),
          highWeight(u.highpassWeight)
    {
    }

    void storeTo(StateVariableFilter& u) const
    {
        u.lp1 = lp1, u.bp1 = bp1, u.lp2 = lp2, u.bp2 = bp2;
        u.lowpassWeight = lowWeight;
        u.highpassWeight = highWeight;
    }

    /** Both passes of a stage; the mean of the chosen node (0 low, 1 high, 2 band). */
    template <int node> float stage(float x, float& lp, float& bp) const
    {
        const Pass a = runPass(x, lp, bp, f, q, c);
        const Pass b = runPass(x, lp, bp, f, q, c);
        if constexpr (node == 0)
            return (a.lp + b.lp) * 0.5f;
        else if constexpr (node == 1)
            return (a.hp + b.hp) * 0.5f;
        else
            return (a.bp + b.bp) * 0.5f;
    }

    /** Runaway guard: a band-pass state beyond 100 clears the filter. */
    bool runaway(const Pass& p)
    {
        if (std::fabs(p.bp) <= 100.0f) return false;
        lp1 = bp1 = lp2 = bp2 = 0.0f;
        return true;
    }

    /** One sample of a nonlinear form. */
    template <Form form> float step(float x)
    {
        if constexpr (form == Form::HighpassDriven)
            return stage<1>(x, lp1, bp1);
        else if constexpr (form == Form::BandpassDriven)
            return stage<2>(x, lp1, bp1);
        else if constexpr (form == Form::LowpassDriven24)
            return stage<0>(stage<0>(x, lp1, bp1), lp2, bp2);
        else if constexpr (form == Form::HighpassDriven24)
            return stage<1>(stage<1>(hardLimit(x), lp1, bp1), lp2, bp2);
        else if constexpr (form == Form::BandpassDriven24)
            return stage<2>(stage<2>(x, lp1, bp1), lp2, bp2);
        else if constexpr (form == Form::LowpassDriven)
        {
            // A runaway pass's half of the output is the input; a runaway second pass passes the input.
            const Pass a = runPass(x, lp1, bp1, f, q, c);
            const float first = runaway(a) ? x : a.lp;
            const Pass b = runPass(x, lp1, bp1, f, q, c);
            return runaway(b) ? x : (first + b.lp) * 0.5f;
        }
        else if constexpr (form == Form::Morph)
        {
            const float wl = lowWeight.advance(), wh = highWeight.advance();
            const Pass a = runPass(x, lp1, bp1, f, q, c);
            const bool firstReplaced = runaway(a);
            const Pass b = runPass(x, lp1, bp1, f, q, c);
            if (runaway(b)) return x;
            if (firstReplaced) return (x + b.hp * wh + b.lp * wl) * 0.5f;
            return ((a.hp + b.hp) * wh + (a.lp + b.lp) * wl) * 0.5f;
        }
        else
        {
            const float wl = lowWeight.advance(), wh = highWeight.advance();
            const float limited = hardLimit(x);
            const Pass a = runPass(limited, lp1, bp1, f, q, c);
            const Pass b = runPass(limited, lp1, bp1, f, q, c);
            const float y = ((a.hp + b.hp) * wh + (a.lp + b.lp) * wl) * 0.5f;
            const Pass d = runPass(y, lp2, bp2, f, q, c);
            const Pass e = runPass(y, lp2, bp2, f, q, c);
            return ((d.hp + e.hp) * wh + (d.lp + e.lp) * wl) * 0.5f;
        }
    }
};

/** A nonlinear form on one unit, or on two side by side (other not null): the two chains of updates
    are independent, so the processor overlaps them. */
template <Form form> void runForm(StateVariableFilter& unit, StateVariableFilter* other, float* left, float* right, int n)
{
    unit.flushDenormals();
    UnitLocals a(unit);
    if (other == nullptr)
    {
        for (int j = 0; j < n; ++j)
            left[j] = a.step<form>(left[j]);
        a.storeTo(unit);
        return;
    }
    other->flushDenormals();
    UnitLocals b(*other);
    for (int j = 0; j < n; ++j)
    {
        left[j] = a.step<form>(left[j]);
        right[j] = b.step<form>(right[j]);
    }
    a.storeTo(unit);
    b.storeTo(*other);
}

template <Form form> void runForm(StateVariableFilter& unit, float* samples, int n)
{
    runForm<form>(unit, nullptr, samples, nullptr, n);
}

} // namespace

void StateVariableFilter::processLowpassDriven(float* s, int n)
{
    runForm<Form::LowpassDriven>(*this, s, n);
}

void StateVariableFilter::processHighpassDriven(float* s, int n)
{
    runForm<Form::HighpassDriven>(*this, s, n);
}

void StateVariableFilter::processBandpassDriven(float* s, int n)
{
    runForm<Form::BandpassDriven>(*this, s, n);
}

void StateVariableFilter::processLowpassDriven24(float* s, int n)
{
    runForm<Form::LowpassDriven24>(*this, s, n);
}

void StateVariableFilter::processHighpassDriven24(float* s, int n)
{
    runForm<Form::HighpassDriven24>(*this, s, n);
}

void StateVariableFilter::processBandpassDriven24(float* s, int n)
{
    runForm<Form::BandpassDriven24>(*this, s, n);
}

void StateVariableFilter::processMorph(float* s, int n)
{
    runForm<Form::Morph>(*this, s, n);
}

void StateVariableFilter::processMorph24(float* s, int n)
{
    runForm<Form::Morph24>(*this, s, n);
}

void StateVariableFilter::processPair(Form form, StateVariableFilter& other, float* left, float* right, int n)
{
    switch (form)
    {
    case Form::LowpassDriven:
        return runForm<Form::LowpassDriven>(*this, &other, left, right, n);
    case Form::HighpassDriven:
        return runForm<Form::HighpassDriven>(*this, &other, left, right, n);
    case Form::BandpassDriven:
        return runForm<Form::BandpassDriven>(*this, &other, left, right, n);
    case Form::LowpassDriven24:
        return runForm<Form::LowpassDriven24>(*this, &other, left, right, n);
    case Form::HighpassDriven24:
        return runForm<Form::HighpassDriven24>(*this, &other, left, right, n);
    case Form::BandpassDriven24:
        return runForm<Form::BandpassDriven24>(*this, &other, left, right, n);
    case Form::Morph:
        return runForm<Form::Morph>(*this, &other, left, right, n);
    case Form::Morph24:
        return runForm<Form::Morph24>(*this, &other, left, right, n);
    }
}
