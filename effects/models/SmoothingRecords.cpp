/*
 * Turns times, gains and targets into per-sample smoothing data that an owner runs. The shelf
 * setters reduce to three gains for design(), or to setIdentity() where the input leaves no step
 * to shape. A glide needs start() before step(), and floatA() and floatB() decode the bit patterns
 * that step() moves.
 */
#include "effects/models/SmoothingRecords.h"

#include <cmath>
#include <cstring>

namespace
{
// After ms * fs / 1000 samples the remainder (1 - c)^n is 0.01. For 50 ms at 44100 Hz that is 2205
// samples, so c is about 0.00209.
float decayCoefficient (float ms, float fs)
{
    return 1.0f - std::pow (0.01f, 1000.0f / (ms * fs));
}

int32_t bitsOf (float value)
{
    int32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOf (int32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

void TimeConstantPair::init()
{
    fs = 44100.0f;
    timeA = timeB = 50.0f;
    coefficientA = coefficientB = decayCoefficient (50.0f, fs);
    state = 1e-30f;
}

void TimeConstantPair::setTimeA (float ms)
{
    ms = std::fmax (ms, 0.0001f);
    if (ms == timeA) return;
    timeA = ms;
    coefficientA = decayCoefficient (ms, fs);
}

void TimeConstantPair::setTimeB (float ms)
{
    ms = std::fmax (ms, 0.0001f);
    if (ms == timeB) return;
    timeB = ms;
    coefficientB = decayCoefficient (ms, fs);
}

//==============================================================================
void FirstOrderShelf::setIdentity()
{
    gain = 1.0f;
    pole = zero = 0.0f;
}

void FirstOrderShelf::design (double dcGain, double frequency, double midGain, double nyquistGain)
{
    const double pi = 3.141592653589793;
    const double e = std::tan (std::fmin (frequency, 0.49) * pi);
    // Solves for magnitude midGain at frequency, given midGain between the other two gains. The
    // 1e-30 terms avoid 0/0 when all three are equal: f becomes 1 and pole cancels zero, leaving a
    // flat gain.
    const double f = std::sqrt ((std::fabs (midGain * midGain - dcGain * dcGain) + 1e-30)
                                / (std::fabs (nyquistGain * nyquistGain - midGain * midGain) + 1e-30));
    gain = float ((f * nyquistGain + e * dcGain) / (f + e));
    pole = float ((f - e) / (f + e));
    zero = float ((e * dcGain - f * nyquistGain) / (f * nyquistGain + e * dcGain));
}

void FirstOrderShelf::setHighDamping (float frequency, float nyquistGain)
{
    const float root = std::sqrt (nyquistGain);
    // True for gains 0 and 1, so a gain of 0 also yields the identity.
    if (nyquistGain == root)
        setIdentity();
    else
        design (1.0, frequency, root, nyquistGain);
}

void FirstOrderShelf::setLowDamping (float frequency, float dcGain)
{
    if (dcGain == 0.0f || dcGain == 1.0f)
        setIdentity();
    else
        design (dcGain, frequency, std::sqrt (dcGain), 1.0);
}

void FirstOrderShelf::setFromDecay (float dcRate, float frequency, float midRate, float nyquistRate, float length)
{
    // A band falls to 0.001 after 1 / rate seconds: rate 0.5 over 0.1 s gives 0.001^0.05, about
    // 0.708.
    design (std::pow (0.001, double (dcRate) * length), frequency, std::pow (0.001, double (midRate) * length),
            std::pow (0.001, double (nyquistRate) * length));
}

void FirstOrderShelf::setTiltPower (float frequency, float exponent)
{
    const double fr = std::fmin (double (frequency), 0.49);
    // Exponents within 0.01 of zero become 0.01, which keeps the three gains distinct.
    const double e = std::fabs (exponent) < 0.01f ? 0.01 : -double (exponent);
    design (1.0, fr, std::pow (0.7071067811865476, e), std::pow (fr / std::sqrt (fr * fr + 0.25), e));
}

void setUnityTriple (float* triple)
{
    triple[0] = triple[1] = triple[2] = 1.0f;
}

//==============================================================================
void ParameterGlide::start (const GlideTarget& target, int steps)
{
    stepsRemaining = steps > 1 ? steps : 1;
    // Integer division drops the remainder: 0 to 10 in 4 steps adds 2 each and ends at 8.
    incrementValue = (target.value - value) / stepsRemaining;
    // The offset keeps the float positive at a = 1, so its bit pattern still rises with its value.
    incrementA = (bitsOf (1.000002f - target.a) - patternA) / stepsRemaining;
    incrementB = (bitsOf (target.b + 1.000002f) - patternB) / stepsRemaining;
}

void ParameterGlide::step()
{
    if (stepsRemaining <= 0) return;
    value += incrementValue;
    patternA += incrementA;
    patternB += incrementB;
    --stepsRemaining;
}

float ParameterGlide::floatA() const
{
    return 1.000002f - floatOf (patternA);
}

float ParameterGlide::floatB() const
{
    return floatOf (patternB) - 1.000002f;
}
