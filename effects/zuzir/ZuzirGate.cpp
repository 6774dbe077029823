/*
 * Gates each channel on its own: a one-pole follower of the input magnitude is compared with the
 * threshold at every sample, and the outcome moves a gain between 0 and 1 along straight ramps
 * counted in samples. The unit sends its five values to kernel kinds and its audio through
 * process. Ramp and hold state stays put when a setting or the rate changes, and lengths are
 * worked out per sample, so new times act from the next sample on.
 */
#include "effects/zuzir/ZuzirGate.h"

#include <algorithm>

CNoiseGate201::CNoiseGate201(int rate)
{
    setSampleRate(rate);
}

void CNoiseGate201::setSampleRate(int rate)
{
    fs = zuzirRate(rate);
    followerPole = zuzirPoleAtRate(0.99, fs);
}

void CNoiseGate201::setParameter(int kind, float x)
{
    x = zuzirClamp01(x);
    switch (kind)
    {
    case 0: threshold = x * x * (x * 0.35f); break;
    case 1: attackMs = 0.1f + 399.9f * x * x; break;
    case 2: releaseMs = 0.1f + 3999.9f * x * x; break;
    case 3: holdMs = 2000.0f * x * x; break;
    case 4:
        rangeDb = 90.0f * x * x - 90.0f;
        rangeGain = zuzirDbToGain(rangeDb);
        break;
    default: break;
    }
}

float CNoiseGate201::getParameter(int kind) const
{
    switch (kind)
    {
    case 0: return threshold;
    case 1: return attackMs * 0.01f;
    case 2: return releaseMs * 0.01f;
    case 3: return holdMs * 0.01f;
    case 4: return rangeDb * 0.01f;
    default: return 0.0f;
    }
}

float CNoiseGate201::process(int c, float x, float* y)
{
    c &= 1;
    const float u = x + kZuzirDenormalOffset;
    // At 44100 Hz a steady 0.1 lifts the level from 0 to 0.001 after one sample and to about 0.063
    // after 100, so a single short peak hardly opens the gate.
    level[c] = float(followerPole * double(level[c]) + (1.0 - followerPole) * std::fabs(double(u)));
    float& g = gain[c];

    if (level[c] >= threshold)
    {
        holdCount[c] = 0;
        if (closing[c])
        {
            const double length = samplesFor(attackMs);
            if (!attackRamp[c])
            {
                // The attack ramp starts at the point that matches the present gain.
                attackRamp[c] = true;
                // With a 441-sample attack and g at 0.25 the count starts at 110; the next step
                // gives 111/441, about 0.252, so the gain doesn't jump.
                attackCount[c] = int(length * double(g));
            }
            // The closing flag stays set during the whole attack and clears one sample after the
            // count has passed the length, when g is already 1.
            if (double(attackCount[c]) > length)
            {
                closing[c] = false;
                attackCount[c] = 0;
            }
            else // the last step would pass 1 and leave the open gate above unity
                g = float(std::min(1.0, double(++attackCount[c]) / length));
        }
    }
    else if (!closing[c])
    {
        // A sample back at the threshold zeroes this count, so dips shorter than the hold leave
        // the gain at 1. A hold of 0 starts closing at the first low sample.
        if (double(++holdCount[c]) > samplesFor(holdMs))
        {
            closing[c] = true;
            holdCount[c] = releaseCount[c] = attackCount[c] = 0;
            attackRamp[c] = false;
            g = 1.0f;
        }
    }
    else
    {
        const double length = samplesFor(releaseMs);
        // The flag still being set means the level fell during or after an attack ramp. With g at
        // 0.75 and a 1000-sample release the count resumes at 250.
        if (attackRamp[c])
        {
            attackRamp[c] = false;
            releaseCount[c] = int(length * (1.0 - double(g)));
        }
        if (double(releaseCount[c]) <= length) g = float(1.0 - double(++releaseCount[c]) / length);
    }
    // The last release step can carry the count past the length and g just below 0, which would
    // push the mix under the range floor.
    if (g < 0.0f) g = 0.0f;

    *y = ((1.0f - g) * rangeGain + g) * u;
    return g;
}

//==============================================================================
namespace
{
const ZuzirParam kParams[] = {
    {"Threshold", kZuzirKnob, 0.64f, "dB"},
    {"Attack", kZuzirKnob, 0.0488f, "ms"},
    {"Hold", kZuzirKnob, 0.1f, "ms"},
    {"Release", kZuzirKnob, 0.1149f, "ms"},
    {"Range", kZuzirKnob, 0.0f, "dB"},
};
/** The kernel kind behind each parameter. */
constexpr int kKernelKind[] = {0, 1, 3, 2, 4};
const ZuzirDescription kDescription{"Gate Ezuvazaz", "Zuzir Noise Gate", 7, 5, kParams};

// A threshold of 0 holds an open gate open, as the level can't fall below 0. The other values
// decode to an attack of 2.28 ms, a release of 250 ms and a floor of 0 dB; the next table differs
// in its floor, -90 dB.
const float kNoiseGate[5] = {0, 0.073833346f, 0, 0.24995312f, 1};
const float kGate[5] = {0, 0.073833346f, 0, 0.24995312f, 0};
const ZuzirUnit::FactoryProgram kFactory[] = {{1, "Gate", kGate}};
} // namespace

CZuzir_Gate201::CZuzir_Gate201() : ZuzirUnit(kDescription)
{
    loadBank(kNoiseGate, "Noise Gate", kFactory, 1);
}

const ZuzirDescription& CZuzir_Gate201::description()
{
    return kDescription;
}

void CZuzir_Gate201::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    forEachSample(in, out, frames, channels, replacing, [this](int c, float x)
    {
        float y = 0.0f;
        kernel.process(c, x, &y);
        return y;
    });
}

void CZuzir_Gate201::applyParameter(int index, float x)
{
    // Hold comes before Release in the parameter list but after it in the kernel, so index 2 must
    // reach kind 3 and index 3 kind 2.
    kernel.setParameter(kKernelKind[index], x);
}

void CZuzir_Gate201::displayText(int index, char* text)
{
    // The factor undoes the 0.01 in getParameter: a release of 250 ms prints as "250.00".
    zuzirFormat(text, "%.2f", kernel.getParameter(kKernelKind[index]) * 100.0f);
}
