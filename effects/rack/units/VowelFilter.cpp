/*
 * Shapes sound into vowels with five parallel resonators and two broad filter branches.
 * setParameter and setProgram keep the live values, and setParameter also writes the six sound
 * values into the current program. Once per block process lets the LFOs move head size and vowel,
 * has formantsAt look up the formants in the prebuilt tracks and recomputes the filter
 * coefficients; then it runs the samples channel by channel. Coefficients are thus disposable,
 * while the filter memories, noise state and mix ramp carry over from block to block.
 */
#include "effects/rack/units/VowelFilter.h"

#include "effects/rack/EffectValueTexts.h"
#include "dsp/FaderTaper.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kParamNames[VowelFilter::kNumParams] = {
    "Mix", "HeadSize", "Vowel", "Resonance", "Blend", "Level", " ", " ", "Head Rate", "Head Depth", "Head Sync",
    "Vowel Rate", "Vowel Depth", "Vowel Sync"};
const char* const kParamLabels[VowelFilter::kNumParams] = {
    " Units", " Cm", " Hz", "", " Amp", " dB", "", "", "", "", "", "", "", ""};

/** Control values of the eight formant tracks: frequencies F1..F3, then bandwidths B1..B5. */
const int kTrackPoints[8][5] = {
    {280, 450, 800, 350, 270},      {600, 800, 1150, 2000, 2140}, {2240, 2830, 2900, 2800, 2950},
    {60, 70, 80, 60, 60},           {70, 80, 90, 80, 100},        {170, 100, 120, 120, 120},
    {180, 130, 130, 150, 150},      {200, 135, 140, 200, 200}};

// At or below this depth process does not tick the LFO at all, so it stands still and the knob
// value is used unchanged.
constexpr float kDepthOff = 0.01f;
// Change of the mix per frame: a full move from 0 to 1 takes 1000 frames at any sample rate.
constexpr float kMixStep = 0.001f;
/** The least bandwidth a resonator gets, so that full resonance stays damped. */
constexpr float kMinBandwidth = 1.0f;

// NaN fails both comparisons and comes back unchanged, so setParameter has to reject it
// beforehand.
float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

/** The blend knob's map 2^(2^v - 1) - 1 (0 at 0, 1 at 1). */
float mapBlend(float v)
{
    // The knob's middle gives about 0.333. setProgram holds the inverse, so the two formulas must
    // change together.
    return std::exp2(std::exp2(v) - 1.0f) - 1.0f;
}
} // namespace

void VowelFilter::Resonator::update(double gain, double freq, double bandwidth, double rate)
{
    // r is the pole radius and theta the pole angle. The impulse response rings at freq and decays
    // by a factor e in 1 / bandwidth seconds; a bandwidth above zero keeps r below 1 and the
    // resonator stable.
    const double r = std::exp(-bandwidth / rate);
    const double theta = freq * 6.28318530716 / rate;
    a1 = 2.0 * r * std::cos(theta);
    a2 = r * r;
    // The peak of a resonance of fixed width in Hz grows with the rate (about gain x rate / 2B): the
    // gain is scaled so that a formant peaks as loud at every rate as at 44.1 kHz.
    b0 = gain * (44100.0 / rate) * r * std::sin(theta);
}

VowelFilter::VowelFilter() : EffModule(nullptr, kNumPrograms, kNumParams)
{
    for (int t = 0; t < 8; ++t)
        buildTrack(tracks[t], kTrackPoints[t]);
    // formantsAt reads every second entry: 6 and 8 are the fixed fourth and fifth formant
    // frequencies, 20 to 28 the five gains.
    formantTable[6] = 3500.0f;
    formantTable[8] = 4950.0f;
    formantTable[16] = 525.0f;
    formantTable[18] = 742.5f;
    formantTable[20] = formantTable[22] = formantTable[24] = 0.025f;
    formantTable[26] = 0.02f;
    formantTable[28] = 0.01f;
    // Scales a signed 32-bit number to a peak of 3.14e-7.
    noiseScale = 3.14e-7f / 2147483648.0f;
    setClippers(1.2f, 1.0f);
    // Selects program 0 before the loop below, which writes the default sound values into that
    // program.
    setProgram(0);
    // The unit starts at the registry's defaults, as a rack slot shows them.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, paramDefault(i));
}

void VowelFilter::buildTrack(float* track, const int* p)
{
    // The end points are doubled because the cubic needs a neighbour on both sides. Each of the
    // four segments fills 32 entries and passes through its control points: in track 0, entry 0 is
    // 280, entry 16 is 343.125 and entry 32 is 450. The last point is only approached, since t
    // ends at 31/32.
    const int list[7] = {p[0], p[0], p[1], p[2], p[3], p[4], p[4]};
    for (int s = 1; s <= 4; ++s)
    {
        const int P0 = list[s - 1], P1 = list[s], P2 = list[s + 1], P3 = list[s + 2];
        for (int e = 32 * (s - 1); e < 32 * s; ++e)
        {
            const float t = float(e - 32 * (s - 1)) / 32.0f;
            // (P3 + 5 P1) / 2 is an integer division, as the tracks were drawn.
            track[e] = float(P1) + t * float(P2 - P0) / 2.0f
                       + t * t * (float(2 * P2 + P0) - float((P3 + 5 * P1) / 2))
                       + t * t * t * float(3 * P1 + P3 - 3 * P2 - P0) / 2.0f;
        }
    }
}

void VowelFilter::formantsAt(float v, float h, float qValue, float* freqs, float* bandwidths, float* gains) const
{
    // The clamp keeps the index within 0..127 and the conversion cuts off the fraction, so 0.5
    // reads entry 63.
    int k = int(clamp01(v) * 127.0f);
    // Head size scales only the lowest three formants, from 0.75 at 0 through 1 at 0.5 to 1.25 at
    // 1.
    const float s = 0.75f + 0.5f * h;
    for (int j = 0; j < kFormants; ++j)
    {
        freqs[j] = j < 3 ? s * tracks[j][k] : formantTable[2 * j];
        // A track value of 60 at q = 0.5 gives a bandwidth of 300; a smaller q narrows the
        // formants.
        bandwidths[j] = 10.0f * qValue * tracks[3 + j][k];
        gains[j] = formantTable[20 + 2 * j];
    }
}

void VowelFilter::setClippers(float limit, float knee)
{
    // Keeps the knee at least 0.001 under the limit. At full resonance setParameter asks for 1 and
    // 1, and the knee becomes 0.999.
    if (limit - knee < 0.001f) knee = limit - 0.001f;
    clipper.configure(1, limit, -limit, knee, -knee);
}

void VowelFilter::setProgram(int i)
{
    if (i < 0 || i >= kNumPrograms) return;
    currentProgram = i;
    const FormantProgram& p = programs[i];
    mix = p.mix;
    vowel = p.vowel;
    blend = p.blend;
    // Recovers the knob position from the stored blend, so that getParameter has a knob value to
    // return.
    blendKnob = std::log2(std::log2(blend + 1.0f) + 1.0f);
    level = p.level;
    headSize = p.headSize;
    q = p.resonanceComplement;
    resonanceKnob = 1.0f - q;
    // Programs hold no LFO settings. Zero depths are enough to stop the modulation, because
    // process tests them before ticking.
    headRate = headDepth = vowelRate = vowelDepth = 0.0f;
    headSync = vowelSync = 0;
}

void VowelFilter::setupHeadLfo()
{
    // Centre and swing are both half the depth, so the value runs from 0 to the depth and can only
    // enlarge the head.
    headLfo.setup(headDepth * 0.5f, headDepth * 0.5f, rateInHz(headRate, headSync >= 1, tempo));
}

void VowelFilter::setupVowelLfo()
{
    // The vowel swings around the middle, not around depth / 2.
    vowelLfo.setup(0.5f, vowelDepth * 0.5f, rateInHz(vowelRate, vowelSync >= 1, tempo));
}

void VowelFilter::setParameter(int index, float value)
{
    if (std::isnan(value) || index < 0 || index >= kNumParams) return;
    value = clamp01(value);
    FormantProgram& p = programs[currentProgram];
    switch (index)
    {
    case 0: mix = p.mix = value; break;
    case 1: headSize = p.headSize = value; break;
    case 2: vowel = p.vowel = value; break;
    case 3:
        resonanceKnob = value;
        q = p.resonanceComplement = 1.0f - value;
        // The limit falls from 1.5 without resonance to 1 at full resonance; 0.5 gives 1.25.
        setClippers((1.0f - value) * 0.5f + 1.0f, 1.0f);
        break;
    case 4:
        blendKnob = value;
        blend = p.blend = mapBlend(value);
        break;
    case 5: level = p.level = value; break;
    case 8: headRate = value; setupHeadLfo(); break;
    case 9: headDepth = value; setupHeadLfo(); break;
    // After the clamp only a value of exactly 1 switches sync on; 0.99 becomes 0.
    case 10: headSync = int(value); setupHeadLfo(); break;
    case 11: vowelRate = value; setupVowelLfo(); break;
    case 12: vowelDepth = value; setupVowelLfo(); break;
    case 13: vowelSync = int(value); setupVowelLfo(); break;
    default: break;
    }
}

float VowelFilter::getParameter(int index) const
{
    switch (index)
    {
    case 0: return mix;
    case 1: return headSize;
    case 2: return vowel;
    case 3: return resonanceKnob;
    case 4: return blendKnob;
    case 5: return level;
    case 8: return headRate;
    case 9: return headDepth;
    case 10: return float(headSync);
    case 11: return vowelRate;
    case 12: return vowelDepth;
    case 13: return float(vowelSync);
    default: return 0.0f;
    }
}

void VowelFilter::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    switch (index)
    {
    // Shows the mapped blend, not the knob position that getParameter returns.
    case 4: formatDecimal(blend, text, 3); break;
    case 5: formatDecibels(level, text); break;
    case 8: formatRate(headRate, headSync >= 1, text); break;
    case 11: formatRate(vowelRate, vowelSync >= 1, text); break;
    default: formatDecimal(getParameter(index), text, 3); break;
    }
}

void VowelFilter::getParameterLabel(int index, char* text)
{
    std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kParamLabels[index] : "");
}

bool VowelFilter::getEffectName(char* text)
{
    std::snprintf(text, 64, "Formant Filter");
    return true;
}

void VowelFilter::getParameterName(int index, char* text)
{
    std::snprintf(text, 64, "%s", index >= 0 && index < kNumParams ? kParamNames[index] : "");
}

void VowelFilter::setSampleRate(float hz)
{
    // The negated comparison also catches NaN. No coefficients are refreshed here, as process
    // derives them from sampleRate in every block.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    sampleRate = hz;
    headLfo.setSampleRate(hz);
    vowelLfo.setSampleRate(hz);
}

void VowelFilter::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        lowPass[c].clearState();
        highPass[c].clearState();
    }
    std::memset(states, 0, sizeof(states));
}

void VowelFilter::designBranches(float lowHz, float highHz)
{
    // Second-order Butterworth sections by the bilinear transform, kept below half the rate.
    const float top = 0.45f * sampleRate;
    // The tangent grows without bound towards half the rate, so both corners stop at 0.45 of it,
    // 3600 Hz at a rate of 8000.
    lowHz = std::fmin(lowHz, top);
    highHz = std::fmin(highHz, top);
    const float pi = 3.14159265f, root2 = 1.41421356f;
    float c = 1.0f / std::tan(pi * lowHz / sampleRate);
    float b0 = 1.0f / (1.0f + root2 * c + c * c);
    for (BiquadSection& s : lowPass)
    {
        s.b0 = b0;
        s.b1 = 2.0f * b0;
        s.b2 = b0;
        // The feedback coefficients already carry the minus sign of the difference equation.
        s.a1 = -2.0f * (1.0f - c * c) * b0;
        s.a2 = -(1.0f - root2 * c + c * c) * b0;
    }
    c = std::tan(pi * highHz / sampleRate);
    b0 = 1.0f / (c * c + root2 * c + 1.0f);
    for (BiquadSection& s : highPass)
    {
        s.b0 = b0;
        s.b1 = -2.0f * b0;
        s.b2 = b0;
        s.a1 = -2.0f * (c * c - 1.0f) * b0;
        s.a2 = -(1.0f - root2 * c + c * c) * b0;
    }
}

void VowelFilter::process(float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    // mixWork and spare hold 128 values, so a call renders 128 frames at most.
    if (frames > 128) frames = 128;
    float h = headSize, v = vowel;
    // Moves the value by a fraction of what is left up to 1: 0.5 with an LFO value of 0.4 becomes
    // 0.7.
    if (headDepth > kDepthOff) h += headLfo.tick(frames) * (1.0f - h);
    if (vowelDepth > kDepthOff) v += vowelLfo.tick(frames) * (1.0f - v);

    float freqs[kFormants], bandwidths[kFormants], gains[kFormants];
    formantsAt(v, h, q, freqs, bandwidths, gains);
    // The 20 Hz offset keeps the corners above zero when blend is 0, where the low-pass design
    // would divide by zero. With F1 = 280, F3 = 2240 and blend 0.2 both corners lie at 132 Hz.
    designBranches(2.0f * freqs[0] * blend + 20.0f, 0.25f * freqs[2] * blend + 20.0f);
    Resonator resonators[kFormants];
    // Formants above the guard are pulled under half the rate, where sin(theta) stays positive.
    const double nyquistGuard = 0.49 * double(sampleRate);
    for (int j = 0; j < kFormants; ++j)
        resonators[j].update(gains[j], std::fmin(double(freqs[j]), nyquistGuard),
                             std::fmax(bandwidths[j], kMinBandwidth), sampleRate);

    mixTarget = mix;
    // The ramp is worked out once, ahead of the channel loop, so both channels get the same mix on
    // the same frame.
    for (int i = 0; i < frames; ++i)
    {
        if (mixCurrent < mixTarget)
            mixCurrent = std::fmin(mixCurrent + kMixStep, mixTarget);
        else if (mixCurrent > mixTarget)
            mixCurrent = std::fmax(mixCurrent - kMixStep, mixTarget);
        mixWork[i] = mixCurrent;
    }

    // Without a second input or output the right channel's filters still run, reading in[0] and
    // writing to spare.
    const bool stereo = in[1] != nullptr && out[1] != nullptr;
    for (int c = 0; c < 2; ++c)
    {
        const float* src = c == 0 || stereo ? in[c] : in[0];
        float* dst = c == 0 || stereo ? out[c] : spare;
        for (int i = 0; i < frames; ++i)
        {
            // A congruential generator that relies on unsigned wrap-around. Its tiny noise keeps
            // the recursive filters from fading into denormal numbers during silence, and is part
            // of the dry signal too.
            noiseState = noiseState * 1664525u + 1013904223u;
            const float x = src[i] + float(int32_t(noiseState)) * noiseScale;
            const float branches = (lowPass[c].processSample(x) + highPass[c].processSample(x)) * blend;
            double sum = 0.0;
            for (int j = 0; j < kFormants; ++j)
            {
                double y = x;
                // The second stage filters the first one's output with the same coefficients, so
                // the formant's gain counts twice.
                for (int stage = 0; stage < 2; ++stage)
                {
                    double* s = states[c][j][stage];
                    const double r = resonators[j].a1 * s[0] - resonators[j].a2 * s[1] + resonators[j].b0 * y;
                    // The older value must be shifted before s[0] is overwritten.
                    s[1] = s[0];
                    s[0] = r;
                    y = r;
                }
                sum += y;
            }
            const float m = mixWork[i];
            // Level comes before the clipper, so raising it also drives the signal further into
            // the knee.
            dst[i] = clipper.kneeSample(((branches + float(sum)) * m + (1.0f - m) * x) * level);
        }
    }
}

int VowelFilter::paramKind(int k)
{
    if (k == 10 || k == 13) return 2;
    if (k == 6 || k == 7) return 3;
    return 0;
}

float VowelFilter::paramDefault(int k)
{
    // Spacers and the sync switches read back as 0 (a sync of 0.5 is off as well).
    if (k == 6 || k == 7 || k == 10 || k == 13) return 0.0f;
    return defaultParameterValueHalf();
}
