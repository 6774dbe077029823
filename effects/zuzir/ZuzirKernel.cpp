/*
 * Supplies the time, range and decibel conversions of the kernels and the shared dynamics chain. A
 * sample passes through a per-channel envelope, a gain law above the threshold, the make-up factor
 * and, if switched on, the limiter core. Times are kept in milliseconds beside their coefficients,
 * so a rate change can derive the coefficients again. Envelopes belong to one channel each, while
 * the limiter gain is common to both.
 */
#include "effects/zuzir/ZuzirKernel.h"

#include <array>

namespace
{
/** 1000·ln 100: a one-pole covers 99 % of a step in the given time. */
constexpr double kNinetyNinePercent = 4605.170185988091;
} // namespace

double zuzirTimeCoefficient(int rate, double ms)
{
    // At 44100 Hz and 10 ms the exponent is -4605.17 / 441000, so the coefficient is about 0.9896;
    // over 441 samples that leaves 1 % of a step.
    const double product = double(zuzirRate(rate)) * ms;
    return product > 0.0 ? std::exp(-kNinetyNinePercent / product) : 0.0;
}

float zuzirRangedValue(float x, float lo, float hi, float curve)
{
    x = zuzirClamp01(x);
    // The negated comparisons also catch NaN, which would otherwise pass into the result.
    if (!(lo > 0.0f)) lo = 0.0f;
    if (!(curve > 1.0f)) curve = 1.0f;
    return std::pow(x, curve) * (hi - lo) + lo;
}

float zuzirDbToGain(float db)
{
    return db > -90.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
}

double zuzirPoleAtRate(double pole, int rate)
{
    rate = zuzirRate(rate);
    // A pole of 0 or below is returned as it is, because a negative base with a fractional
    // exponent gives NaN. A pole of 0.99 at 88200 Hz becomes its square root, about 0.995.
    if (rate == kZuzirReferenceRate || !(pole > 0.0)) return pole;
    return std::pow(pole, double(kZuzirReferenceRate) / double(rate));
}

//==============================================================================
ZuzirLimiterCore::ZuzirLimiterCore()
{
    reset();
    init(75.0, kZuzirReferenceRate);
}

void ZuzirLimiterCore::init(double ms, int rate)
{
    fs = zuzirRate(rate);
    const float product = float(fs) * float(ms);
    // The share of the gap to the target closed per sample, chosen so that 0.1 % is left after ms
    // milliseconds: about 0.0021 for 75 ms at 44100 Hz. A product of 0 gives 1, an immediate
    // release. The current gain is left alone, so a rate change causes no jump in it.
    release = product > 0.0f ? 1.0 - std::pow(0.001, 1000.0 / double(product)) : 1.0;
}

const float* ZuzirLimiterCore::gainTable()
{
    // Built once, on the first call, and shared by every limiter. The entries reach magnitudes
    // just below 8: entry 4096 holds 1 and entry 8192 holds 0.5.
    static const std::array<float, kTableSize> table = []
    {
        std::array<float, kTableSize> t{};
        for (int i = 0; i < kTableSize; ++i)
        {
            const float a = float(i) * (1.0f / 4096.0f);
            t[size_t(i)] = a >= 1.0f ? 1.0f / a : 1.0f;
        }
        return t;
    }();
    return table.data();
}

//==============================================================================
ZuzirDynamicsStage::ZuzirDynamicsStage(int rate) : fs(zuzirRate(rate))
{
    limiter.reset();
    limiter.init(75.0, fs);
}

void ZuzirDynamicsStage::setSampleRate(int rate)
{
    fs = zuzirRate(rate);
    attackCoef = zuzirTimeCoefficient(fs, attackMs);
    releaseCoef = zuzirTimeCoefficient(fs, releaseMs);
    limiter.init(75.0, fs);
}

float ZuzirDynamicsStage::setStageParameter(int kind, float lo, float hi, float x, float curve)
{
    x = zuzirClamp01(x);
    switch (kind)
    {
    case 3:
        attackMs = zuzirRangedValue(x, lo, hi, curve);
        attackCoef = zuzirTimeCoefficient(fs, attackMs);
        return float(attackCoef);
    case 4:
        releaseMs = zuzirRangedValue(x, lo, hi, curve);
        releaseCoef = zuzirTimeCoefficient(fs, releaseMs);
        return float(releaseCoef);
    case 5:
        // The factor applied later is 1 + M, so x = 0 is unity gain and x = 0.5 gives M = 6, a
        // gain of 7.
        makeUp = 24.0f * x * x;
        return makeUp;
    case 6:
        limiterSwitch = x;
        return x;
    default:
        return 0.0f;
    }
}

float ZuzirDynamicsStage::getStageParameter(int kind) const
{
    switch (kind)
    {
    case 3: return float(attackMs * 0.01);
    case 4: return float(releaseMs * 0.01);
    case 5: return makeUp;
    default: return 0.0f;
    }
}

//==============================================================================
ZuzirDynamicsKernel::ZuzirDynamicsKernel(int rate, Law gainLaw) : ZuzirDynamicsStage(rate), law(gainLaw) {}

float ZuzirDynamicsKernel::setParameter(int kind, float lo, float hi, float x, float curve)
{
    x = zuzirClamp01(x);
    switch (kind)
    {
    case 1:
        depth = 60.0f * x * x;
        // The threshold field starts at 0, where the brickwall law yields gain 0, so this kind has
        // to be set before processing.
        threshold = 1.0f / depth; // x = 0: an infinite threshold, never reached
        inverseThreshold = depth;
        return threshold;
    case 2:
        ratio = 9.0f * x * x + 1.0f;
        // R runs from 1 to 10 and the exponent from -0.1 to -1; at R = 10 the power law equals the
        // brickwall law.
        exponent = -0.1f * ratio;
        return ratio;
    default:
        return setStageParameter(kind, lo, hi, x, curve);
    }
}

float ZuzirDynamicsKernel::getParameter(int kind) const
{
    switch (kind)
    {
    case 1: return -depth;
    case 2: return ratio;
    default: return getStageParameter(kind);
    }
}

float ZuzirDynamicsKernel::process(int c, float mode, float x, float* y)
{
    c &= 1;
    const float u = x + kZuzirDenormalOffset;
    const bool rms = mode > 0.5f;
    const double d = rms ? double(u) * double(u) : std::fabs(double(u));
    // The coefficient is picked by comparing with the old envelope. With envelope 0.2, input 1 and
    // coefficient 0.9 the new envelope is 1 - 0.8 x 0.9 = 0.28.
    env[c] = d + (env[c] - d) * coefficient(d > env[c]);
    const double v = rms ? std::sqrt(env[c]) : env[c];

    float g = 1.0f;
    if (v >= double(threshold))
    {
        // With T = 0.1 and v = 0.4 the brickwall gain is 0.25; the power law at R = 5 gives 4^-0.5
        // = 0.5.
        g = law == Law::brickwall ? float(double(threshold) / v) : std::pow(inverseThreshold * float(v), exponent);
        // Written as a negated test so that NaN, for instance from 0 / 0, also becomes 0.
        if (!(g >= 0.0f)) g = 0.0f;
    }
    lastGain[c] = g;

    *y = finish(float(double(u) * double(g)));
    return g;
}
