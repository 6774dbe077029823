/*
 * Computes the spring sound with recirculating delay lines and then sets its stereo width. In
 * CSVerb::process a sample passes an optional equaliser and feeds four parallel damped loops,
 * whose sum is blended with the input. Filters and lines are kept per channel, but the dry and wet
 * ramps are shared, so they advance on every call, twice per stereo frame. CVERB_IMAGER works on a
 * finished left/right pair and advances its smoothing once per frame.
 */
#include "effects/zuzir/ZuzirSpringVerbKernel.h"

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;
// Channel 1's lines are all slightly longer than channel 0's, so equal inputs still give different
// left and right tails. At 44100 Hz the first pair is 1115 and 1137 samples.
constexpr double kCombSeconds[2][CSVerb::kCombs] = {{0.0253, 0.0276, 0.0338, 0.0367},
                                                    {0.0258, 0.0295, 0.0343, 0.0372}};

/** Zero and denormal values (all exponent bits clear) read as 0. */
inline float flushTiny(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0 ? 0.0f : v;
}

/** Sends a ramp to a target over 128 advances. */
void aimRamp(LinearRamp& ramp, float target)
{
    ramp.target = target;
    ramp.step = (target - ramp.current) / 128.0f;
}
} // namespace

CSVerb::CSVerb(int rate)
{
    setSampleRate(rate > 0 ? rate : 44100);
}

void CSVerb::setSampleRate(int rate)
{
    if (rate <= 0) return;
    fs = rate;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kCombs; ++k)
        {
            combs[c][k].resize(std::max(1, int(double(fs) * kCombSeconds[c][k])));
            damping[c][k] = 0.0f;
        }
    designEqualiser();
}

void CSVerb::setParameter(int k, float x)
{
    x = zuzirClamp01(x);
    switch (k)
    {
    case 0:
        mix = x;
        // Square roots keep the sum of the squared gains at 1: mix 0.5 gives about 0.707 for both.
        aimRamp(dryRamp, std::sqrt(1.0f - x));
        aimRamp(wetRamp, std::sqrt(x));
        break;
    case 1:
        time = x;
        break;
    case 2:
        dampingCoefficient = 0.4f * (1.0f - x);
        break;
    case 3:
        insert = x;
        break;
    case 4:
        bassDb = 30.0f * x - 15.0f;
        designEqualiser();
        break;
    case 5:
        trebleDb = 30.0f * x - 15.0f;
        designEqualiser();
        break;
    case 6:
        equaliserSwitch = x;
        break;
    default:
        break;
    }
}

float CSVerb::getParameter(int k) const
{
    const float values[] = {mix, time, dampingCoefficient, insert, bassDb, trebleDb, equaliserSwitch};
    return k >= 0 && k < 7 ? values[k] : 0.0f;
}

void CSVerb::designEqualiser()
{
    for (int c = 0; c < 2; ++c)
    {
        zuzir::designCookbook(shelves[c][0], zuzir::CookbookKind::lowShelf, 270.0, fs, 1.0, bassDb);
        zuzir::designCookbook(shelves[c][1], zuzir::CookbookKind::highShelf, 4700.0, fs, 1.0, trebleDb);
    }
}

float CSVerb::equalise(int ch, float v)
{
    const float low = shelves[ch][0].processSample(v + kOffset);
    return shelves[ch][1].processSample(low + kOffset);
}

void CSVerb::clear()
{
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < kCombs; ++k)
        {
            combs[c][k].clear();
            damping[c][k] = 0.0f;
        }
        shelves[c][0].clearState();
        shelves[c][1].clearState();
    }
}

float CSVerb::process(int ch, float x)
{
    ch &= 1;
    const float in = x + kOffset;
    const bool equalising = equaliserSwitch > 0.5f;
    // The two insert tests exclude each other, so a sample runs through the channel's shelves at
    // most once and their state follows a single signal.
    float c = equalising && insert < 0.5f ? equalise(ch, in) : in;
    c *= 0.25f;

    // Runs from 0.7 to 0.98. The damping low-pass has unity gain at DC, so the loop gain stays
    // below 1 and the tail decays.
    const float loopGain = 0.7f + 0.28f * time;
    const float d = dampingCoefficient;
    float sum = 0.0f;
    for (int k = 0; k < kCombs; ++k)
    {
        DelayBuffer& line = combs[ch][k];
        if (line.samples == nullptr) continue;
        // Reading before overwriting the same slot makes the delay equal the line length. The
        // undamped r goes to the output; damping acts only on what is fed back.
        const float r = flushTiny(line.samples[line.position]);
        float& s = damping[ch][k];
        s = flushTiny((1.0f - d) * r + d * s);
        line.samples[line.position] = loopGain * s + c;
        if (++line.position >= line.length) line.position = 0;
        sum += r;
    }
    if (equalising && insert > 0.5f) sum = equalise(ch, sum);

    const float dry = dryRamp.advance();
    const float wet = wetRamp.advance();
    return wet * sum + dry * in;
}

void CVERB_IMAGER::setParameter(int index, float x)
{
    if (index != 0) return;
    x = zuzirClamp01(x);
    position = int(220.0f * x);
    panGains(position);
    if (position == 110)
        outputGain = 1.2f;
    else if (position > 110)
        outputGain = 1.2f + 4.0f * (x - 0.5f) * (x - 0.5f);
    else
        outputGain = float(1.2000000477 - (0.2 - 0.2 * (2.0 * x) * (2.0 * x)));
}

void CVERB_IMAGER::panGains(int p)
{
    // Position 0 gives c = -0.5, hence side about 0 and mid about 1; 220, the highest that
    // setParameter sends, gives side 0.96 and mid 0.24.
    const float c = float(p % 256) / 256.0f - 0.5f;
    const float q = 0.8284271f * c * c;
    sideTarget = 0.70710677f - q + c;
    midTarget = 0.70710677f - q - c;
}

void CVERB_IMAGER::process(float& l, float& r)
{
    // Each gain settles at its target divided by 0.9, the fixed point of g = 0.1 g + t, so a mid
    // target of 1 ends at about 1.11.
    side = 0.1f * side + sideTarget;
    mid = 0.1f * mid + midTarget;
    const float left = (l + kOffset) * outputGain;
    const float right = (r + kOffset) * outputGain;
    const float s = 0.5f * (left - right) * side;
    const float m = 0.5f * (left + right) * mid;
    l = m + s;
    r = m - s;
}
