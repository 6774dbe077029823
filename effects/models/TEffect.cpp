/*
 * Maps parameters between 0..1 and native values and supplies the shared behaviour of the models.
 * setParameterByTable() cleans the value, converts it with toNative() and hands the result to the
 * virtual setNativeParameter(), so a derived model applies it in one place. toNormalized() inverts
 * the same curves, and a change to one switch needs the matching change in the other.
 * processDryWet() finishes a block in place, tone stage first and mix second.
 */
#include "effects/models/TEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kOff = -1000.0f;
constexpr float kInfinite = 1000.0f;

float roundHalfAway (float v)
{
    return v >= 0.0f ? std::trunc (v + 0.5f) : std::trunc (v - 0.5f);
}
} // namespace

float ParamRange::toNative (float x) const
{
    const float a = min, b = max;
    switch (type)
    {
        // Equal steps of x give equal ratios: 20 to 20000 at x = 0.5 gives about 632. Both limits
        // must be non-zero and of one sign.
        case 1: return a * std::pow (b / a, x);
        case 2: return roundHalfAway (a + (b - a) * x);
        case 3: return x <= 0.0f ? kOff : a + (b - a) * x;
        case 4:
            if (x == 0.0f) return 0.0f;
            // The ends are special values; toNormalized() clamps 1000 to b (when b is below it)
            // and 0 to a, which map back to 1 and 0.
            if (x == 1.0f) return kInfinite;
            return a * std::pow (b / a, x);
        case 5:
            if (x == 0.5f) return 0.0f;
            // Each half is linear from 0 to its own limit: with -12 and 6, x = 0.25 gives -6 and x
            // = 0.75 gives 3.
            return x > 0.5f ? 2.0f * b * (x - 0.5f) : 2.0f * a * (0.5f - x);
        case 6:
            if (x == 0.5f) return 0.0f;
            // Here a and b are magnitudes: with 1 and 100, x = 0.75 gives 10 and x = 0.25 gives
            // -10. Values between -a and a are not produced, except 0 at the centre.
            return x > 0.5f ? a * std::pow (b / a, 2.0f * x - 1.0f) : -a * std::pow (b / a, 1.0f - 2.0f * x);
        // The exponential curve mirrored, finest near b: 1 to 100 at x = 0.5 gives 101 - 10 = 91.
        case 7: return a + b - a * std::pow (b / a, 1.0f - x);
        case 8:
            if (x == 0.5f) return 1.0f;
            // The centre is 1, so a must lie below 1 and b above: with 0.25 and 4, x = 0.25 gives
            // 0.5 and x = 0.75 gives 2.
            return x < 0.5f ? a * std::pow (1.0f / a, 2.0f * x) : std::pow (b, 2.0f * x - 1.0f);
        case 9:
            if (x == 0.0f) return kOff;
            // The two lines meet at x = 0.5, two thirds up the range: -60 to 0 gives -20 there.
            return x <= 0.5f ? a + 1.3333334f * x * (b - a) : a + (0.6666667f * x + 0.33333334f) * (b - a);
        case 10:
            if (x <= 0.0f) return kOff;
            // Runs from a up to 0 at x = 7/9, then from 0 to b.
            return x < 0.7777778f ? (1.0f - 1.2857143f * x) * a : (x - 0.7777778f) * 4.5f * b;
        default: return a + (b - a) * x;
    }
}

float ParamRange::toNormalized (float& v) const
{
    const float a = min, b = max;
    switch (type)
    {
        case 3:
        case 9:
        case 10:
            // No lower clamp: an "off" value of -1000 stays in v and maps to 0 below.
            if (v > b) v = b;
            break;
        case 6: v = std::clamp (v, -b, b); break;
        case 1:
        case 2:
        case 4:
        case 7:
        case 8:
            if (v < a) v = a;
            else if (v > b) v = b;
            break;
        // Ordering the limits lets a reversed range (min above max) work, as std::clamp needs low
        // <= high.
        default: v = std::clamp (v, std::min (a, b), std::max (a, b)); break;
    }
    switch (type)
    {
        case 1:
        case 4: return std::log (v / a) / std::log (b / a);
        case 3: return v >= a ? (v - a) / (b - a) : 0.0f;
        case 5: return v >= 0.0f ? 0.5f + 0.5f * v / b : 0.5f - 0.5f * v / a;
        case 6:
        {
            if (-a < v && v < a) return 0.5f;
            const float L = std::log (b / a);
            return v > 0.0f ? 0.5f * (1.0f + std::log (v / a) / L) : 0.5f - 0.5f * std::log (-v / a) / L;
        }
        case 7: return 1.0f - std::log ((a + b - v) / a) / std::log (b / a);
        case 8:
            if (v == 1.0f) return 0.5f;
            return v > 1.0f ? 0.5f + 0.5f * std::log (v) / std::log (b) : 0.5f * std::log (v / a) / std::log (1.0f / a);
        case 9:
        {
            if (v < a) return 0.0f;
            const float d = b - a;
            return v > a + 0.6666667f * d ? 1.5f * (v - a) / d - 0.5f : 0.75f * (v - a) / d;
        }
        case 10:
            if (v < a) return 0.0f;
            return v > 0.0f ? 0.7777778f + 0.22222222f * v / b : 0.7777778f * (1.0f - v / a);
        default: return (v - a) / (b - a);
    }
}

TEffect::~TEffect()
{
    // Released with free(), so a model must allocate workBuffer with malloc or its relatives, not
    // with new.
    if (workBuffer != nullptr) std::free (workBuffer);
}

void TEffect::setSampleRate (float, int, int) {}
void TEffect::getInfo (ModelInfo&) {}
float TEffect::setNativeParameter (int, float, int) { return -1.0f; }

float TEffect::setParameterByTable (const ParamDesc* params, int count, int index, float value, int convertOnly)
{
    if (params == nullptr || index < 0 || index >= count) return 0.0f;
    // NaN is tested first because its comparisons are false and std::clamp would pass it through.
    const float native = params[index].range.toNative (std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f));
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}
void TEffect::loadImpulse (int, const float*, int) {}
int TEffect::getDisplayData (int, float*, int) { return 0; }
void TEffect::setSongPosition (double) {}
void TEffect::setTempo (float) {}
float TEffect::getMeterValue (int) { return 0.0f; }
float TEffect::getMeterValueOfKind (int, int, int) { return 0.0f; }
void TEffect::decayMeters (int) {}

void TEffect::setActive (int isActive)
{
    // Repeating the current flag must not reset, or it would cut off running tails.
    if (isActive == active) return;
    active = isActive;
    if (isActive == 1) reset();
}

void TEffect::setMono (int isMono) { mono = isMono; }
void TEffect::setOversampling (int factor) { oversampling = factor; }

void TEffect::processDryWet (SampleBlock* wet, const SampleBlock* dry, int mix, float amount, float full, int linear)
{
    if (toneStage != nullptr)
    {
        float* channels[2] = {wet[0].data(), wet[1].data()};
        toneStage->processWetBlock (channels, kBlockSize);
    }
    if (mix == 0) return;
    // full must be non-zero whenever mix is set.
    const float x = amount / full;
    float wetGain, dryGain;
    if (linear != 0)
    {
        wetGain = x;
        dryGain = 1.0f - x;
    }
    else
    {
        const float c = std::clamp (x, 0.0f, 1.0f);
        // At x = 0.5 both gains are 0.75; at the ends one is exactly 1 and the other 0. Unlike the
        // linear branch, x is clamped here.
        wetGain = 1.0f - (1.0f - c) * (1.0f - c);
        dryGain = 1.0f - c * c;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        scaleBlock (wet[ch].data(), wetGain);
        // wet is already scaled at this point, so dry has to be a separate buffer.
        accumulateScaledBlock (wet[ch].data(), dry[ch].data(), dryGain);
    }
}

const SampleBlock& antiDenormalNoise()
{
    static const SampleBlock noise = [] {
        SampleBlock block;
        block.fill (2);
        scaleBlock (block.data(), 1e-10f);
        return block;
    }();
    return noise;
}
