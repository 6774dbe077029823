#include "engine/modulation/StateVariableFilter.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

constexpr float kSmallestNormal = std::numeric_limits<float>::min();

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

bool isFiniteNormal(float x)
{
    if (std::isnan(x)) return false;
    return x == 0.0f || std::fabs(x) > kSmallestNormal;
}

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

void StateVariableFilter::flushDenormals()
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

template <StateVariableFilter::Node node>
void StateVariableFilter::processStage(float* samples, int n, float& lp, float& bp)
{
    const float c = cubic;
    for (int j = 0; j < n; ++j)
    {
        const float x = samples[j];
        const Pass a = runPass(x, lp, bp, f, q, c);
        const Pass b = runPass(x, lp, bp, f, q, c);
        if constexpr (node == kLow)
            samples[j] = (a.lp + b.lp) * 0.5f;
        else if constexpr (node == kHigh)
            samples[j] = (a.hp + b.hp) * 0.5f;
        else
            samples[j] = (a.bp + b.bp) * 0.5f;
    }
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

} // namespace

template <StateVariableFilter::Node node> void StateVariableFilter::processLinear(float* samples, int n)
{
    const LinearStep k(f, q);
    float lp = lp1, bp = bp1;
    for (int j = 0; j < n; ++j)
    {
        const float d = samples[j] - lp;
        if constexpr (node == kLow)
            samples[j] = lp + (k.e1 * d + k.e2 * bp);
        else
            samples[j] = k.h1 * d - k.h2 * bp;
        const float lpStep = k.c1 * d + k.c2 * bp;
        const float bpStep = k.c2 * d + k.c3 * bp;
        lp += lpStep;
        bp += bpStep;
    }
    lp1 = lp;
    bp1 = bp;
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

void StateVariableFilter::processLowpass(float* s, int n)
{
    flushDenormals();
    processLinear<kLow>(s, n);
}

void StateVariableFilter::processHighpass(float* s, int n)
{
    flushDenormals();
    processLinear<kHigh>(s, n);
}

void StateVariableFilter::processLowpassDriven(float* s, int n)
{
    flushDenormals();
    // Runaway guard: a band-pass state beyond 100 clears the filter and passes the input.
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j];
        const Pass a = runPass(x, lp1, bp1, f, q, cubic);
        float first = a.lp;
        if (std::fabs(a.bp) > 100.0f)
        {
            lp1 = bp1 = lp2 = bp2 = 0.0f;
            first = x;
        }
        const Pass b = runPass(x, lp1, bp1, f, q, cubic);
        if (std::fabs(b.bp) > 100.0f)
        {
            lp1 = bp1 = lp2 = bp2 = 0.0f;
            s[j] = x;
        }
        else
            s[j] = (first + b.lp) * 0.5f;
    }
}

void StateVariableFilter::processHighpassDriven(float* s, int n)
{
    flushDenormals();
    processStage<kHigh>(s, n, lp1, bp1);
}

void StateVariableFilter::processBandpassDriven(float* s, int n)
{
    flushDenormals();
    processStage<kBand>(s, n, lp1, bp1);
}

void StateVariableFilter::processLowpassDriven24(float* s, int n)
{
    flushDenormals();
    processStage<kLow>(s, n, lp1, bp1);
    processStage<kLow>(s, n, lp2, bp2);
}

void StateVariableFilter::processHighpassDriven24(float* s, int n)
{
    flushDenormals();
    for (int j = 0; j < n; ++j)
        s[j] = hardLimit(s[j]);
    processStage<kHigh>(s, n, lp1, bp1);
    processStage<kHigh>(s, n, lp2, bp2);
}

void StateVariableFilter::processBandpassDriven24(float* s, int n)
{
    flushDenormals();
    processStage<kBand>(s, n, lp1, bp1);
    processStage<kBand>(s, n, lp2, bp2);
}

template <bool twoStage> void StateVariableFilter::processMorphStages(float* s, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const float wl = lowpassWeight.advance();
        const float wh = highpassWeight.advance();
        const float x = twoStage ? hardLimit(s[j]) : s[j];
        if (twoStage) s[j] = x;
        const Pass a = runPass(x, lp1, bp1, f, q, cubic);
        if constexpr (twoStage)
        {
            const Pass b = runPass(x, lp1, bp1, f, q, cubic);
            const float y = ((a.hp + b.hp) * wh + (a.lp + b.lp) * wl) * 0.5f;
            const Pass c = runPass(y, lp2, bp2, f, q, cubic);
            const Pass d = runPass(y, lp2, bp2, f, q, cubic);
            s[j] = ((c.hp + d.hp) * wh + (c.lp + d.lp) * wl) * 0.5f;
        }
        else
        {
            // Runaway guard as in the driven low-pass.
            float firstLp = a.lp, firstHp = a.hp;
            bool firstReplaced = false;
            if (std::fabs(a.bp) > 100.0f)
            {
                lp1 = bp1 = lp2 = bp2 = 0.0f;
                firstReplaced = true;
            }
            const Pass b = runPass(x, lp1, bp1, f, q, cubic);
            if (std::fabs(b.bp) > 100.0f)
            {
                lp1 = bp1 = lp2 = bp2 = 0.0f;
                s[j] = x;
            }
            else if (firstReplaced)
                s[j] = (x + b.hp * wh + b.lp * wl) * 0.5f;
            else
                s[j] = ((firstHp + b.hp) * wh + (firstLp + b.lp) * wl) * 0.5f;
        }
    }
}

void StateVariableFilter::processMorph(float* s, int n)
{
    flushDenormals();
    processMorphStages<false>(s, n);
}

void StateVariableFilter::processMorph24(float* s, int n)
{
    flushDenormals();
    processMorphStages<true>(s, n);
}
