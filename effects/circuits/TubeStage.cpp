/*
 * Simulates tube gain stages sample by sample and derives gains and voltages from the resistances
 * of a triode circuit. setTransfer fits a shared piecewise cubic curve to the low, idle and high
 * voltages, setBiasAndCoupling sets the bias and coupling filters, and processChannel runs all of
 * them, keeping three states per channel between blocks. The filter settings depend on the sample
 * rate, so setBiasAndCoupling has to follow setSampleRate and be repeated after a rate change.
 */
#include "effects/circuits/TubeStage.h"

#include <algorithm>
#include <cmath>

const int tubeIdleSegmentTable[32] = {47, 53, 55, 57, 58, 59, 59, 60, 61, 61, 62, 62, 63, 63, 64, 65,
                                      65, 66, 66, 67, 67, 68, 69, 69, 70, 71, 71, 72, 73, 74, 76, 76};

void TubeStageCore::init()
{
    setSampleRate (44100.0f, 2);
    idleLevel = 0.0f;
}

void TubeStageCore::setSampleRate (float rate, int channels)
{
    sampleRate = rate;
    // The state arrays have two entries, which bounds the channel count.
    channelCount = std::clamp (channels, 1, 2);
}

void TubeStageCore::reset()
{
    for (int c = 0; c < 2; ++c)
        biasState[c] = previousShaped[c] = couplingState[c] = 0.0f;
}

bool TubeStageCore::setTransfer (float low, float idle, float high)
{
    const float span = high - low;
    // Refusal comes before the first member is written, so a bad set of voltages leaves the
    // previous curve working.
    if (! std::isfinite (low) || ! std::isfinite (idle) || ! std::isfinite (span) || ! (span > 0.0f))
        return false;
    const float f = (idle - low) * (1.0f / span);
    const int i = std::clamp (int (std::clamp (f, 0.0f, 1.0f) * 32.0f), 0, 31);
    // An idle point halfway between low and high gives f = 0.5, i = 16 and table entry 65, so no
    // shift at all.
    const int shift = tubeIdleSegmentTable[i] - 65;
    segmentShift = shift;
    // 0.115 is the width of one segment in u, the reciprocal of the 8.695652 in processChannel.
    // The loop expands each cubic around u + g, so that u = 0 lands on the idle point.
    const float g = float (shift) * 0.115f;
    for (int k = 0; k < 128; ++k)
    {
        const float* s = tubeTransferTable[k];
        float* d = segments[k];
        d[0] = s[0];
        d[1] = s[0] * 3.0f * g + s[1];
        d[2] = (s[0] * 3.0f * g + 2.0f * s[1]) * g + s[2];
        d[3] = ((g * s[0] + s[1]) * g + s[2]) * g + s[3];
    }
    // Zero input selects segment 64 + shift, where the constant term is the output. Subtracting it
    // from all segments makes silence in give silence out.
    idleLevel = segments[64 + shift][3];
    for (auto& segment : segments)
        segment[3] -= idleLevel;
    // The negative sign inverts the signal, as a plate does, and scales the curve back to volts.
    outputScale = -span;
    inputScale = 1.0f / span;
    return true;
}

void TubeStageCore::setBiasAndCoupling (float shiftResistance, float stageGain, float couplingCapacitance,
                                        float couplingResistance)
{
    biasChargeRate = 1.0f / ((shiftResistance * 4.5454547e-9f + 0.001f) * (sampleRate * stageGain));
    if (! std::isfinite (biasChargeRate)) biasChargeRate = 0.0f;
    // The bias falls to 1 % in 10 ms, which is 441 samples at 44100 Hz.
    biasDecay = std::pow (0.01f, 100.0f / sampleRate);
    const float tau = couplingCapacitance * couplingResistance;
    if (tau != 0.0f)
    {
        const double x = 2.0 * double (sampleRate) * double (tau);
        // Bilinear form of a first-order high-pass: 0.01 s at 44100 Hz gives x = 882 and a pole of
        // 881 / 883 = 0.9977. A zero time constant would give -1, so it is handled apart.
        couplingPole = float ((x - 1.0) / (x + 1.0));
    }
    else
    {
        couplingPole = 0.0f;
    }
}

void TubeStageCore::process (float* channel0, float* channel1, int frames)
{
    processChannel (0, channel0, frames);
    if (channelCount > 1 && channel1 != nullptr) processChannel (1, channel1, frames);
}

void TubeStageCore::processChannel (int c, float* samples, int frames)
{
    float b = biasState[c];
    float shaped = previousShaped[c];
    float coupled = couplingState[c];
    const float rest = -idleLevel;
    const float top = 1.0f - idleLevel;
    for (int n = 0; n < frames; ++n)
    {
        // The bias gathered up to the previous sample offsets this one; it charges only while the
        // difference exceeds 150.
        const float d = samples[n] - b;
        const float u = 2.0f * d * inputScale;
        // Bounded, so that an infinite input cannot leave an infinite bias behind.
        const float bNext = std::fmin ((b + biasChargeRate * std::fmax (d - 150.0f, 0.0f)) * biasDecay, 1e9f);
        // fmax/fmin keep huge values and NaN (sent to the cut-off end) out of the integer conversion.
        const int k = int (std::fmin (std::fmax (u * 8.695652f + 64.0f, -256.0f), 256.0f)) + segmentShift;
        float v;
        // Outside the 128 segments the curve is flat, at its 0 and 1 ends less the idle level.
        if (k < 0)
            v = rest;
        else if (k > 127)
            v = top;
        else
        {
            const float* s = segments[k];
            v = ((s[0] * u + s[1]) * u + s[2]) * u + s[3];
        }
        const float y = v * outputScale;
        // The difference of successive outputs plus the decaying pole term blocks the constant
        // part of the plate signal.
        coupled = y - shaped + couplingPole * coupled;
        shaped = y;
        samples[n] = coupled;
        b = bNext;
    }
    biasState[c] = std::fabs (b) < 1e-8f ? 0.0f : b;
    previousShaped[c] = shaped;
    couplingState[c] = coupled;
}

void TriodeCircuit::set (float rk, float rl, float ck, float b)
{
    cathodeResistance = rk;
    plateResistance = rl;
    cathodeCapacitance = ck;
    supplyVoltage = b;
    mu = 100.0f;
    internalResistance = 62500.0f;
    // A positive cathode capacitance removes the cathode resistor's feedback: with rl = 100000 and
    // rk = 1500 the gain is 61.5, against 31.8 without it.
    gain = ck > 0.0f ? mu * rl / (rl + internalResistance) : mu * rl / ((mu + 1.0f) * rk + rl + internalResistance);
}

void TriodeCircuit::operatingPoints (float& low, float& idle, float& high) const
{
    const float rk = cathodeResistance, rl = plateResistance, b = supplyVoltage;
    high = b;
    low = rk * b / (rk + rl);
    idle = (internalResistance + (mu + 1.0f) * rk) * b / ((mu + 1.0f) * rk + rl + internalResistance);
    // A negative capacitance also serves as a marker: with a large cathode resistor, low is placed
    // 2.2 times as far below the supply as idle.
    if (rk >= 33000.0f && cathodeCapacitance < 0.0f) low = b - (b - idle) * 2.2f;
}

void LoadedTriodeCircuit::set (float rk, float rl, float ck, float b, float rload)
{
    cathodeResistance = rk;
    plateResistance = rl;
    cathodeCapacitance = ck;
    supplyVoltage = b;
    loadResistance = rload;
    mu = 96.0f;
    internalResistance = 34000.0f;
    const float d = (rl + rload) * 97.0f * rk + rl * rload + (rl + rload) * 34000.0f;
    gain = 96.0f * rl * rload / d;
    // The tube path and the load in parallel, which then form a divider with the plate resistor.
    const float h = (rk + 34000.0f) * rload / (rload + 34000.0f + rk);
    low = h * b / (h + rl);
    idle = (97.0f * rk + 34000.0f) * b * rload / d - b * 0.0066666668f;
    // With no tube current, the plate and load resistors alone divide the supply: 300 V with equal
    // resistors gives 150 V.
    high = b * rload / (rl + rload);
}

void LoadedTriodeCircuit::operatingPoints (float& outLow, float& outIdle, float& outHigh) const
{
    outLow = low;
    outIdle = idle;
    outHigh = high;
}
