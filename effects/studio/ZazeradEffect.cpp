/*
 * Distorts two channels by sending each through pre gain, pre filter, a transfer curve, post
 * filter and a dry/wet mix. Settings are stored as 0..1 values and turned into gains and table
 * indexes at the start of each chunk, so a change takes effect at a chunk boundary. Both public
 * process calls split their frames into chunks and share processChunk(), which keeps filter and
 * oversampler states per channel but reuses the work buffers. prepare() has to run before audio,
 * as it fills the noise and sets the ramps to fully dry.
 */
#include "effects/studio/ZazeradEffect.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

float zazeradGainCurve(float x)
{
    // The branches yield a base-10 exponent, worth 20 dB per unit, and meet at their borders. For
    // x = 0.76, u is 24 and a is 0, giving unity gain; x = 0.04 gives -60 dB. At x = 0 the gain is
    // 1e-10, not zero.
    const float u = 100.0f - 100.0f * x;
    float a;
    if (u <= 0.0f)
        a = 0.5f;
    else if (u < 48.0f)
        a = 0.5f - u * 0.020833334f;
    else if (u < 84.0f)
        a = -0.5f - (u - 48.0f) * 0.041666668f;
    else if (u < 96.0f)
        a = -2.0f - (u - 84.0f) * 0.083333336f;
    else if (u < 100.0f)
        a = -3.0f - (u - 96.0f) * 1.75f;
    else
        a = -10.0f;
    return std::pow(10.0f, a);
}

void fillInputNoise(float* out, int n)
{
    // The fixed seed makes the sequence repeatable, and the unsigned arithmetic wraps by design.
    uint32_t seed = 22222u;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // 15 random bits times 2^-35: values 0 .. 2^-20.
        out[i] = float(seed >> 17) * 2.9104718662259285e-11f;
    }
}

namespace
{
/** An 8-character number: sign, integer digits, point and truncated decimals. Huge values write nothing. */
void formatNumber8(double value, char* text)
{
    // Written as a negated range so that NaN is refused too. The caller must have terminated text
    // beforehand, because nothing is written here.
    if (!(value < 99999999.0 && value > -9999999.0)) return;
    char wide[64];
    std::snprintf(wide, sizeof(wide), "%.12f", value);
    // Twelve decimals ensure the string is longer than eight characters. Cutting it truncates
    // rather than rounds: -6.020599913280 becomes -6.02059. The target needs nine bytes.
    wide[8] = 0;
    std::strcpy(text, wide);
}
} // namespace

ZazeradEffect::ZazeradEffect()
{
    shaper = &sharedShaper(0);
    // tableRate starts at 0, so this call is certain to build the filter table.
    setSampleRate(44100.0f);
    reset();
}

// Settings, selected curve and mix ramps are left alone, so the sound resumes with the same
// controls.
void ZazeradEffect::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        preFilter[c].reset();
        postFilter[c].reset();
        for (int s = 0; s < 4; ++s)
        {
            upsamplers[s][c].reset();
            downsamplers[s][c].reset();
        }
    }
}

void ZazeradEffect::prepare()
{
    // Later calls must not reach the defaults below, which would discard the user's settings.
    if (prepared)
    {
        reset();
        return;
    }
    prepared = true;
    fillInputNoise(noise, kChunk);
    selectShaper(0);
    for (float& s : settings)
        s = 0.0f;
    // Fully dry, arrived.
    wetRamp.target = wetRamp.current = 0.0f;
    dryRamp.target = dryRamp.current = 1.0f;
    oversampling = false;
}

void ZazeradEffect::setSampleRate(float fs)
{
    // Differences of up to 1 Hz keep the existing table and spare a rebuild.
    if (std::fabs(fs - tableRate) > 1.0f)
    {
        tableRate = fs;
        filterTable.build(fs);
    }
}

void ZazeradEffect::selectShaper(int n)
{
    shaper = &sharedShaper(n);
    shaperIndex = n;
}

void ZazeradEffect::setParameter(int index, float x)
{
    // NaN has to be refused here because it would pass through the clamp below and end up as a
    // table index.
    if (index < 0 || index >= kSettingCount || std::isnan(x)) return;
    settings[index] = x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    if (index == kShaper)
    {
        // The top curve is reached only at x = 1; 0.5 gives floor(10.5) = 10. Reselecting the
        // current curve is skipped.
        const float curve = std::floor(x * 21.0f);
        if (curve >= 0.0f && curve <= 21.0f && int(curve) != shaperIndex) selectShaper(int(curve));
    }
}

float ZazeradEffect::getParameter(int index) const
{
    return index >= 0 && index < kSettingCount ? settings[index] : 0.0f;
}

void ZazeradEffect::getParameterDisplay(int index, char* text) const
{
    // Terminated first so that every early exit leaves an empty string. The buffer must hold 32
    // characters.
    text[0] = 0;
    if (index < 0 || index >= kSettingCount) return;
    const float x = settings[index];
    const auto frequencyIndex = [](float v) {
        // Same mapping as in processChunk(), so the text shows the table entry the filter uses.
        const int k = int(v * 1023.0f);
        return k < 0 ? 0 : (k > 1023 ? 1023 : k);
    };
    switch (index)
    {
        case kShaper: std::snprintf(text, 32, "%s", getShaperName(shaperIndex)); break;
        case kPreGain:
        case kPostGain:
        {
            const float gain = zazeradGainCurve(x);
            if (gain <= 0.0f)
                std::snprintf(text, 32, "  -oo   ");
            else
                formatNumber8(20.0 * std::log10(double(gain)), text);
            break;
        }
        case kPreFilter:
        case kPostFilter: formatNumber8(filterTable.frequency[frequencyIndex(x)], text); break;
        case kPreType:
        case kPostType:
        {
            const int hp = int(x * 100.0f);
            std::snprintf(text, 32, "LP %d%% | HP %d%%", 100 - hp, hp);
            break;
        }
        case kMix:
        {
            const int n = int(x * 100.0f);
            std::snprintf(text, 32, n >= 100000000 ? " Huge!  " : "%7d", n);
            break;
        }
        default: std::snprintf(text, 32, "%s", x > 0.5f ? "High" : "Normal"); break;
    }
}

void ZazeradEffect::processChunk(const float* const* in, float* const* out, int n, bool accumulate)
{
    // Stored settings are within 0..1, which bounds the index to 0..1023.
    const int preIndex = int(settings[kPreFilter] * 1023.0f);
    const int postIndex = int(settings[kPostFilter] * 1023.0f);
    const float gPre = zazeradGainCurve(settings[kPreGain]);
    const float gPost = zazeradGainCurve(settings[kPostGain]);
    // The angle runs from 0 to a quarter turn, so the squares of s and c sum to 1; a mix of 0.5
    // gives both about 0.707.
    const float s = std::sin(settings[kMix] * 1.570796f);
    const float c = std::cos(settings[kMix] * 1.570796f);

    const bool os = settings[kQuality] > 0.5f;
    // Oversampler states from an earlier spell of use no longer match the signal, so they are
    // cleared on a switch.
    if (os != oversampling)
    {
        for (int st = 0; st < 4; ++st)
            for (int ch = 0; ch < 2; ++ch)
            {
                upsamplers[st][ch].reset();
                downsamplers[st][ch].reset();
            }
        oversampling = os;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        preFilter[ch].setType(settings[kPreType]);
        postFilter[ch].setType(settings[kPostType]);
    }

    const float wet = s * gPost;
    if (!accumulate)
    {
        // The wet target includes the post gain, so that glides too, while pre gain changes jump.
        // At 0.0001 per sample a move from 0 to 1 takes about 10000 samples, spread over many
        // chunks.
        wetRamp.aim(wet);
        dryRamp.aim(c);
    }
    // Both channels follow the same ramp: the right channel starts where the left one started.
    const Ramp wetStart = wetRamp, dryStart = dryRamp;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = in[ch];
        // The noise goes in ahead of the recursive filters it protects. n may not exceed kChunk,
        // the length of the noise buffer.
        for (int i = 0; i < n; ++i)
            workA[i] = gPre * x[i] + noise[i];
        preFilter[ch].process(filterTable, workA, workA, preIndex, n);
        if (os)
        {
            // The buffers alternate at each stage, and four stages up and four down both end in
            // workA, where the post filter expects the signal. A full chunk of 64 grows to 1024
            // samples, exactly the buffer size.
            upsamplers[0][ch].upsample2x(workA, workB, n);
            upsamplers[1][ch].upsample2x(workB, workA, 2 * n);
            upsamplers[2][ch].upsample2x(workA, workB, 4 * n);
            upsamplers[3][ch].upsample2x(workB, workA, 8 * n);
            shaper->process(workA, workA, 16 * n);
            // The count passed to a downsampler is its output length, whereas an upsampler takes
            // its input length.
            downsamplers[0][ch].downsample2x(workA, workB, 8 * n);
            downsamplers[1][ch].downsample2x(workB, workA, 4 * n);
            downsamplers[2][ch].downsample2x(workA, workB, 2 * n);
            downsamplers[3][ch].downsample2x(workB, workA, n);
        }
        else
        {
            shaper->process(workA, workA, n);
        }
        postFilter[ch].process(filterTable, workA, workA, postIndex, n);

        float* y = out[ch];
        if (accumulate)
        {
            // The ramps neither move nor apply here, so changes to the mix or post gain step at
            // the chunk boundary.
            for (int i = 0; i < n; ++i)
                y[i] += wet * workA[i] + c * x[i];
        }
        else
        {
            if (ch == 1)
            {
                wetRamp = wetStart;
                dryRamp = dryStart;
            }
            // x[i] is read before y[i] is written, so a channel may be processed in place.
            for (int i = 0; i < n; ++i)
                y[i] = dryRamp.next() * x[i] + wetRamp.next() * workA[i];
        }
    }
}

void ZazeradEffect::processReplacing(const float* const* in, float* const* out, int frames)
{
    // The last chunk takes the remainder: 150 frames run as 64, 64 and 22. Zero frames do nothing.
    for (int at = 0; at < frames; at += kChunk)
    {
        const int n = frames - at < kChunk ? frames - at : kChunk;
        const float* i[2] = {in[0] + at, in[1] + at};
        float* o[2] = {out[0] + at, out[1] + at};
        processChunk(i, o, n, false);
    }
}

void ZazeradEffect::processAccumulating(const float* const* in, float* const* out, int frames)
{
    // Chunked like processReplacing(), but out must already hold valid samples because the result
    // is added to them.
    for (int at = 0; at < frames; at += kChunk)
    {
        const int n = frames - at < kChunk ? frames - at : kChunk;
        const float* i[2] = {in[0] + at, in[1] + at};
        float* o[2] = {out[0] + at, out[1] + at};
        processChunk(i, o, n, true);
    }
}
