/*
 * Turns a mono or stereo input into a reverb tail and mixes it with the dry signal. Each sample
 * enters its channel's predelay line, is read back predelayFrames later and runs through the chain
 * in Channel::run, after which process applies gliding wet and dry gains and the level.
 * setParameter keeps the raw knob value in values and derives the working settings from it.
 * Settings that depend on the sample rate are derived again in reset, which setSampleRate calls
 * once it has stored a usable rate.
 */
#include "effects/rack/units/EZVerbUnit.h"

#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The right channel's longest comb is 1617 + 23 = 1640 samples and its longest all-pass 556 + 23 =
// 579, exactly the kMaxLength of the two buffers, so a longer entry or a wider spread needs larger
// buffers. The lengths do not follow the sample rate: at twice the rate the echoes come twice as
// fast.
const int EZVerb::kCombLengths[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int EZVerb::kAllpassLengths[kAllpasses] = {225, 341, 441, 556};

namespace
{
constexpr float kDefaults[EZVerb::kParameters] = {0.2f, 0.525f, 0.245f, 0.295f, 0.245f, 1.0f};
const char* const kNames[EZVerb::kParameters] = {"Mix", "Time", "Predelay", "Hi Freq Damp", "Low Freq Damp", "Level"};
constexpr float kSmallestNormal = 1.1754944e-38f;

/** A value whose exponent bits are all 0 (zero or subnormal) becomes 0. */
float flushed(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return (bits & 0x7f800000u) == 0 ? 0.0f : x;
}

float stepToward(float current, float target)
{
    // The min and max stop the last step at the target, so the gain lands on it exactly. A sweep
    // from 0 to 1 takes about 1000 samples.
    if (current < target) return std::min(current + 0.001f, target);
    return std::max(current - 0.001f, target);
}
} // namespace

float EZVerb::Comb::run(float x)
{
    const float b = flushed(buffer[position]);
    // The weights add up to 1, so at low frequencies the loop gain is feedback itself.
    // setParameter holds that to at most 0.8 + 0.2 * 0.98 = 0.996; at 1 or more the comb would not
    // die away.
    store = flushed(store * 0.2f + b * 0.8f);
    buffer[position] = x * 0.1f + store * feedback;
    if (++position >= length) position = 0;
    return b;
}

float EZVerb::Allpass::run(float x)
{
    const float b = flushed(buffer[position]);
    buffer[position] = x + 0.5f * b;
    if (++position >= length) position = 0;
    // Equals b - 0.5 * (x + 0.5 * b), an all-pass with coefficient 0.5. The 0.75 is 1 - 0.5 * 0.5,
    // so it has to change together with the 0.5 in the buffer write.
    return 0.75f * b - 0.5f * x;
}

float EZVerb::Channel::run(float x)
{
    float s = 0.0f;
    for (Comb& comb : combs)
        s += comb.run(x);
    for (Allpass& allpass : allpasses)
        s = allpass.run(s);
    // The tiny offsets keep the filters from sinking into slow subnormal arithmetic once the tail
    // has faded.
    const float low = lowpass.lowpassSample(s + 1e-24f);
    return highpass.highpassSample(low + 1e-24f);
}

//==============================================================================
EZVerb::EZVerb() : EffModule(kParameters)
{
    for (int c = 0; c < 2; ++c)
    {
        Channel& channel = channels[c];
        for (int k = 0; k < kCombs; ++k)
            channel.combs[k].length = kCombLengths[k] + c * kStereoSpread;
        for (int k = 0; k < kAllpasses; ++k)
            channel.allpasses[k].length = kAllpassLengths[k] + c * kStereoSpread;
        channel.predelay.resize(kPredelaySamples);
        channel.lowpass.setSampleRate(sampleRate);
        channel.highpass.setSampleRate(sampleRate);
    }
    // Uses setParameter so that the derived settings are filled as well. wetGain and dryGain still
    // start at 0, so a new unit fades in.
    for (int k = 0; k < kParameters; ++k)
        setParameter(k, kDefaults[k]);
}

void EZVerb::setSampleRate(float hz)
{
    // A refused rate leaves the old rate and the ringing tail as they were.
    if (!std::isfinite(hz) || hz <= 0.0f) return;
    EffModule::setSampleRate(hz);
    reset();
}

void EZVerb::reset()
{
    for (Channel& channel : channels)
    {
        for (Comb& comb : channel.combs)
        {
            std::fill(comb.buffer, comb.buffer + comb.length, 0.0f);
            comb.position = 0;
            comb.store = 0.0f;
        }
        for (Allpass& allpass : channel.allpasses)
        {
            std::fill(allpass.buffer, allpass.buffer + allpass.length, 0.0f);
            allpass.position = 0;
        }
        channel.lowpass.setSampleRate(sampleRate);
        channel.highpass.setSampleRate(sampleRate);
        channel.predelay.clear();
        channel.predelay.position = 0;
    }
    // The cutoffs are coefficients of the rate: a new rate needs them again.
    applyDamping();
    // The predelay is a time, so its sample count is derived again for the rate: a knob at 0.245
    // means 24.5 ms, which is 1080 samples at 44100 Hz.
    predelayFrames = std::clamp(int(values[2] * sampleRate * 0.1f), 0, kPredelaySamples - 1);
}

void EZVerb::applyDamping()
{
    for (Channel& channel : channels)
    {
        channel.lowpass.setCutoffResonance(highDamp * 20000.0f + 10.0f, 0.1f, false);
        channel.highpass.setCutoffResonance(lowDamp * 20000.0f + 10.0f, 0.1f, false);
    }
}

void EZVerb::setParameter(int index, float x)
{
    // NaN has to be refused before the clamp, because std::clamp would pass it through.
    if (index < 0 || index >= kParameters || std::isnan(x)) return;
    x = std::clamp(x, 0.0f, 1.0f);
    // The value is kept as given so that it reads back and saves exactly; the derived settings live beside it.
    values[index] = x;
    switch (index)
    {
        case 0:
            wetTarget = x;
            dryTarget = 1.0f - x;
            if (x > 0.0f) tailFlag = 1;
            break;
        case 1:
            for (Channel& channel : channels)
                for (Comb& comb : channel.combs)
                    comb.feedback = 0.8f + 0.2f * std::min(x, 0.98f);
            break;
        case 2: predelayFrames = std::clamp(int(x * sampleRate * 0.1f), 0, kPredelaySamples - 1); break;
        case 3:
            // More damping lowers the low-pass cutoff: x = 0 gives 1 and 20010 Hz, x = 1 gives
            // 0.24 cubed = 0.013824 and about 286 Hz.
            highDamp = (1.0f - 0.76f * x) * (1.0f - 0.76f * x) * (1.0f - 0.76f * x);
            applyDamping();
            break;
        case 4:
            // Here more damping raises the high-pass cutoff, from 10 Hz at x = 0 to about 6580 Hz
            // at x = 1.
            lowDamp = 0.328509f * x * x * x;
            applyDamping();
            break;
        default: break;
    }
}

void EZVerb::process(float* const* in, float* const* out, int frames)
{
    const float* inL = in[0];
    const float* inR = in[1] != nullptr ? in[1] : in[0];
    const float level = values[5] * 4.0f / 3.0f;
    for (int i = 0; i < frames; ++i)
    {
        wetGain = stepToward(wetGain, wetTarget);
        dryGain = stepToward(dryGain, dryTarget);
        // Both inputs are copied before either output is written, so out may point to the same
        // buffers as in.
        const float dry[2] = {inL[i], inR[i]};
        float wet[2];
        for (int c = 0; c < 2; ++c)
        {
            // A NaN stored in a comb would keep circulating in its loop, so it enters the wet path
            // as silence.
            const float x = std::fabs(dry[c]) < kSmallestNormal || std::isnan(dry[c]) ? 0.0f : dry[c];
            DelayBuffer& line = channels[c].predelay;
            if (++line.position >= line.length) line.position = 0;
            line.samples[line.position] = x;
            // The new sample is already stored, so a predelay of 0 reads it straight back.
            // predelayFrames stays below kPredelaySamples, so a single wrap is enough.
            int read = line.position - predelayFrames;
            if (read < 0) read += line.length;
            wet[c] = channels[c].run(line.samples[read]);
        }
        for (int c = 0; c < 2; ++c)
        {
            float* o = out[c];
            if (o != nullptr) o[i] = (wet[c] * wetGain + dry[c] * dryGain) * level;
        }
    }
    for (Channel& channel : channels)
    {
        channel.lowpass.flushDenormals();
        channel.highpass.flushDenormals();
    }
}

void EZVerb::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    if (index < 0 || index >= kParameters) return;
    // The text describes the stored state and not the value passed in; the two damping entries
    // show the derived factor instead of the knob.
    const float x = values[index];
    switch (index)
    {
        case 1: std::snprintf(text, 32, "%f ", double(std::min(x, 0.98f))); break;
        case 2: std::snprintf(text, 32, "%.1f ms", double(x * 100.0f)); break;
        case 3: formatDecimal(highDamp, text, 3); break;
        case 4: formatDecimal(lowDamp, text, 3); break;
        default: std::snprintf(text, 32, "%f", double(x)); break;
    }
}

bool EZVerb::getEffectName(char* text)
{
    std::strcpy(text, "EZ-Verb");
    return true;
}

void EZVerb::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < kParameters ? kNames[index] : "");
}

float EZVerb::paramDefault(int k)
{
    return k >= 0 && k < kParameters ? kDefaults[k] : 0.0f;
}
