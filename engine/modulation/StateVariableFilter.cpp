#include "engine/modulation/StateVariableFilter.h"

#include <cmath>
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

void StateVariableFilter::setSampleRate(float rate)
{
    fs = rate;
    clearState();
}

template <StateVariableFilter::Node node, bool driven>
void StateVariableFilter::processStage(float* samples, int n, float& lp, float& bp)
{
    const float c = driven ? cubic : 0.0f;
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
    processStage<kLow, false>(s, n, lp1, bp1);
}

void StateVariableFilter::processHighpass(float* s, int n)
{
    flushDenormals();
    processStage<kHigh, false>(s, n, lp1, bp1);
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
    processStage<kHigh, true>(s, n, lp1, bp1);
}

void StateVariableFilter::processBandpassDriven(float* s, int n)
{
    flushDenormals();
    processStage<kBand, true>(s, n, lp1, bp1);
}

void StateVariableFilter::processLowpassDriven24(float* s, int n)
{
    flushDenormals();
    processStage<kLow, true>(s, n, lp1, bp1);
    processStage<kLow, true>(s, n, lp2, bp2);
}

void StateVariableFilter::processHighpassDriven24(float* s, int n)
{
    flushDenormals();
    for (int j = 0; j < n; ++j)
        s[j] = hardLimit(s[j]);
    processStage<kHigh, true>(s, n, lp1, bp1);
    processStage<kHigh, true>(s, n, lp2, bp2);
}

void StateVariableFilter::processBandpassDriven24(float* s, int n)
{
    flushDenormals();
    processStage<kBand, true>(s, n, lp1, bp1);
    processStage<kBand, true>(s, n, lp2, bp2);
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
