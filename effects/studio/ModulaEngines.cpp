/*
 * Implements three chorus engines that share one plan. Once per block each engine advances its
 * smoothers and LFOs, turns them into delay times, runs the input through modulated comb lines and
 * filters, and scales the sum by the amount. The incoming envelope can push speed, depth and
 * amount, and a shared random value moves the delays. setSampleRate designs the filters and must
 * come before process, while setShape changes only line feedback and modulation shape.
 */
#include "effects/studio/ModulaEngines.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lengths are in whole notes, so 0.75 is a dotted half and 0.1875 a dotted eighth.
constexpr float kSyncPeriods[16] = {4.0f,   3.0f,      2.0f,   1.0f,      0.75f,   0.5f,   0.333333f,  0.375f,
                                    0.25f,  0.166667f, 0.1875f, 0.125f,   0.0833333f, 0.09375f, 0.0625f, 0.0416667f};
constexpr int kStartDelay = 1600 * 4096;

// The limit of 1 either way bounds the speed change: a base of 4 in pow gives a quarter to four
// times the speed, a base of 3 a third to three times.
float envelopeShift(float x, float env) { return std::clamp(x * env, -1.0f, 1.0f); }

/** A phase of fraction cycles as the LFO's signed 32-bit phase. */
int32_t phaseOf(double fraction) { return int32_t(uint32_t(uint64_t(fraction * 4294967296.0))); }

// Takes off one cycle at most, which is enough for a phase up to 1 plus an offset below 1.
float wrapUnit(float t) { return t > 1.0f ? t - 1.0f : t; }
} // namespace

float ModulaEngineBase::syncPeriod(int entry) { return kSyncPeriods[std::clamp(entry, 0, 15)]; }

// Negative and NaN delays fail the comparison and become 0; the upper limit is 16382 samples.
float ModulaEngineBase::ringTarget(float samples)
{
    // The line reads the sample at the delay and the one before it: both stay inside the ring.
    return samples >= 0.0f ? std::min(samples, float(kRingSize - 2)) : 0.0f;
}

void ModulaEngineBase::resetLine(CombVariable& line)
{
    line.current = kStartDelay;
    line.clear();
}

// ---------------------------------------------------------------- Dimension

DimensionEngine::DimensionEngine()
{
    speed = 0.51f;
    lfo.configure(0, speed, 0.5f);
    for (CombVariable* line : {&lineA, &lineB})
    {
        line->coefficient = 0.0f;
        resetLine(*line);
    }
    updateVoicing();
}

void DimensionEngine::setSampleRate(float rate)
{
    fs = rate;
    // The LFO steps once per process call, not per sample, so its clock is the rate over 32, or
    // 1378.125 Hz at 44.1 kHz.
    lfo.setUpdateRate(rate / 32.0f);
    BiquadSection& h = voice[0][0];
    for (BiquadSection& s : voice[0])
        s.fs = rate;
    h.setHighPass(110.0f, 1.6f);
    // Prewarps 8000 Hz for the bilinear transform: at 44.1 kHz the design frequency is about 8996
    // Hz, which lands back on 8000. The next line does the same for 8300 Hz.
    voice[0][1].setLowPass(std::tan(25132.742f / rate) * rate * 0.31830987f, 1.25f);
    voice[0][2].setLowPass(std::tan(26075.22f / rate) * rate * 0.31830987f, 1.25f);
    voice[0][3].setPeak(-4.0f, 330.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        // Copying a section brings its history along with its coefficients, so the second voice is
        // cleared to start clean.
        voice[1][i] = voice[0][i];
        voice[1][i].clearState();
    }
    updateVoicing();
}

void DimensionEngine::reset()
{
    lfo.phase = 0;
    resetLine(lineA);
    resetLine(lineB);
    for (auto& v : voice)
        for (BiquadSection& s : v)
            s.clearState();
}

void DimensionEngine::updateVoicing()
{
    // Either of the last two switches forces the final branch. Between the first two, mode[1] wins
    // when both are on.
    if (!mode[2] && !mode[3] && mode[1])
        rateFactor = 0.53f, baseDelay = 0.003265f, depthDelay = 0.004807f;
    else if (!mode[2] && !mode[3] && mode[0])
        rateFactor = 0.48f, baseDelay = 0.006576f, depthDelay = 0.003356f;
    else
        rateFactor = 1.0f, baseDelay = 0.0041f, depthDelay = 0.00298f;
}

void DimensionEngine::setShape(float e)
{
    const bool feedback = e > 0.0f;
    lineA.coefficient = lineB.coefficient = feedback ? 0.6f * e : 0.0f;
    lfo.configure(feedback ? 0 : 6, lfo.rate, feedback ? lfo.shape : -e);
}

void DimensionEngine::runVoice(CombVariable& line, BiquadSection* s, float* out, const float* in, float delay)
{
    line.process(out, in, ringTarget(delay * fs));
    s[1].process(out);
    s[2].process(out);
    s[3].process(out);
    // Adds a quarter of the square, so 0.4 becomes 0.44 and -0.4 becomes -0.36. This lopsided
    // curve also creates DC, which is why the high-pass s[0] runs last.
    for (int k = 0; k < kBlockSize; ++k)
        out[k] += 0.25f * out[k] * out[k];
    s[0].process(out);
}

void DimensionEngine::process(const ModulaBlockInput& io)
{
    const float x = io.envelope;
    const float f = envelopeShift(x, speedEnv.next());
    // When synced this is tempo / (240 * period): 120 beats per minute and half a whole note give
    // 1 Hz.
    const float hz = (sync ? 0.004166667f / period * tempo : speed) * rateFactor * std::pow(4.0f, f);
    lfo.configure(lfo.kind, hz, lfo.shape);
    const float h = lfo.nextValue();
    const float o = std::clamp(x * depthEnv.next() + depth, 0.0f, 3.0f);
    // Maps the LFO from -1..1 to 0..1. The voices use w and 1 - w, so one delay lengthens as the
    // other shortens; at depth 1 in the default voicing each sweeps 4.1 to 7.08 ms without the
    // random part.
    const float w = (h + 1.0f) * 0.5f + 0.45f * io.random;

    SampleBlock a, b;
    runVoice(lineA, voice[0], a, io.work[0], w * depthDelay * o + baseDelay);
    runVoice(lineB, voice[1], b, io.work[1], (1.0f - w) * depthDelay * o + baseDelay);

    const float level = amount.next();
    const float e = std::clamp((x * amountEnv.next() + level) * 1.1f, 0.0f, 3.0f);
    // Each output takes the opposite voice at 0.75 and subtracts its own; mode[3] deepens that
    // subtraction.
    const float c = mode[3] ? -0.56f : -0.2f;
    for (int k = 0; k < kBlockSize; ++k)
    {
        io.out[0][k] = (c * a[k] + 0.75f * b[k]) * e;
        if (io.outputs >= 2) io.out[1][k] = (c * b[k] + 0.75f * a[k]) * e;
    }
}

// ---------------------------------------------------------------- Symphonic

SymphonicEngine::SymphonicEngine()
{
    speed = 0.5f;
    for (DspLfo& l : lfo)
        l.configure(2, speed, 0.5f);
    for (CombVariable& line : lines)
    {
        line.coefficient = 0.0f;
        resetLine(line);
    }
    depth.jump(0.65f);
}

void SymphonicEngine::setSampleRate(float rate)
{
    fs = rate;
    for (DspLfo& l : lfo)
        l.setUpdateRate(rate / 32.0f);
    lowPass[0].fs = rate;
    lowPass[0].setLowPass(12000.0f, 1.8f);
    lowPass[1] = lowPass[0];
    lowPass[1].clearState();
}

void SymphonicEngine::reset()
{
    for (DspLfo& l : lfo)
        l.phase = 0;
    for (CombVariable& line : lines)
        resetLine(line);
    for (BiquadSection& s : lowPass)
        s.clearState();
}

void SymphonicEngine::setShape(float e)
{
    for (CombVariable& line : lines)
        line.coefficient = e > 0.0f ? 0.6f * e : 0.0f;
    blend = e <= 0.0f ? -e : 0.0f;
}

void SymphonicEngine::process(const ModulaBlockInput& io)
{
    const float x = io.envelope, r = io.random;
    const float d = std::pow(4.0f, envelopeShift(x, speedEnv.next())) * speed;
    // The first LFO runs at about 0.135 of the second, so at a speed of 0.5 Hz its cycle takes
    // nearly 15 seconds.
    lfo[0].configure(2, 0.13477089f * d, 0.5f);
    lfo[1].configure(2, d, 0.5f);
    const float l = (lfo[0].nextValue() + 1.0f) * 0.5f;
    const float q = (lfo[1].nextValue() + 1.0f) * 0.5f;
    // Offsets of about a third of a cycle keep the three delays from moving together.
    const float ls[3] = {l, wrapUnit(l + 0.3f), wrapUnit(l + 0.68f)};
    const float qs[3] = {q, wrapUnit(q + 0.32f), wrapUnit(q + 0.66f)};
    const float depthNow = depth.next();
    const float a = std::clamp(x * depthEnv.next() + depthNow, 0.0f, 3.0f);
    // Cosine and triangle agree at the ends of the swing, 1 at t = 0 and -1 at t = 0.5, so blend
    // changes only the curve between them.
    auto shape = [this](float t) {
        return std::cos(6.283f * t) * (1.0f - blend) + (2.0f * std::fabs(2.0f * t - 1.0f) - 1.0f) * blend;
    };
    float delay[3];
    for (int k = 0; k < 3; ++k)
    {
        const float s = std::sin(6.283f * shape(ls[k]));
        const float t = std::sin(6.283f * shape(qs[k]));
        // Up to a depth of 1 only the swing grows around a fixed 3.9 ms; above it the centre grows
        // too. Both forms meet at a = 1, where 3.5 + 0.4 ms is again 3.9, so the delay does not
        // jump.
        const float seconds = a >= 1.0f ? (0.002f * s + 0.0035f + 0.0032f * r + 0.0015f * t) * a + 0.0004f
                                        : 0.002f * a * s + 0.0039f + 0.0032f * a * r + 0.0015f * a * t;
        delay[k] = ringTarget(fs * seconds);
    }
    lines[0].process(io.out[0], io.work[0], delay[0]);
    lines[1].process(scratch, io.work[0], delay[1]);
    accumulateBlock(io.out[0], scratch);
    if (io.outputs >= 2)
    {
        lines[2].process(io.out[1], io.work[1], delay[2]);
        // Reuses the second delay, so the channels share one modulation and differ in the other.
        lines[3].process(scratch, io.work[1], delay[1]);
        accumulateBlock(io.out[1], scratch);
    }
    const float level = amount.next();
    const float g = std::clamp((x * amountEnv.next() + level) * 0.7f, 0.0f, 2.0f);
    for (int c = 0; c < std::min(io.outputs, 2); ++c)
    {
        lowPass[c].process(io.out[c]);
        scaleBlock(io.out[c], g);
    }
}

// ---------------------------------------------------------------- Ensemble

EnsembleEngine::EnsembleEngine()
{
    speed = 1.0f;
    for (DspLfo& l : lfo)
        l.configure(3, speed, 0.5f);
    for (CombVariable& line : lines)
    {
        line.coefficient = 0.0f;
        resetLine(line);
    }
    // Needed for the staggered LFO phases, which only reset sets.
    reset();
}

void EnsembleEngine::setSampleRate(float rate)
{
    fs = rate;
    for (DspLfo& l : lfo)
        l.setUpdateRate(rate / 32.0f);
    for (BiquadSection* f : {filters[0], filters[1]})
    {
        for (int i = 0; i < 3; ++i)
            f[i].fs = rate;
        // The denominator has poles near 503 and 18849 radians per second, which makes a band-pass
        // from about 80 Hz to 3 kHz.
        f[0].setAnalogCoefficients(0.0, 18849.0, 0.0, 1.0, 19351.640625, 9474262.0);
        f[1].setPeak(-3.0f, 300.0f, 1.0f);
        f[2].setPeak(2.4f, 8000.0f, 2.0f);
    }
}

void EnsembleEngine::reset()
{
    for (auto& f : filters)
        for (BiquadSection& s : f)
            s.clearState();
    for (CombVariable& line : lines)
        resetLine(line);
    // Starts the LFOs a tenth of a cycle apart. Voices i and i + 3 run at equal rates, so with two
    // outputs their 0.3 cycle offset lasts and keeps the channels different.
    for (int i = 0; i < 6; ++i)
        lfo[i].phase = phaseOf(0.1 * i);
}

void EnsembleEngine::setShape(float e)
{
    for (CombVariable& line : lines)
        line.coefficient = e > 0.0f ? 0.6f * e : 0.0f;
    for (DspLfo& l : lfo)
        l.configure(e > 0.0f ? 3 : 6, l.rate, e > 0.0f ? l.shape : e + 1.0f);
}

void EnsembleEngine::process(const ModulaBlockInput& io)
{
    const float x = io.envelope;
    const float c = std::pow(3.0f, envelopeShift(x, speedEnv.next())) * speed;
    constexpr float kRates[3] = {3.876923f, 4.8f, 1.3f};
    for (int i = 0; i < 6; ++i)
        lfo[i].configure(lfo[i].kind, kRates[i % 3] * c, lfo[i].shape);
    const float depthNow = depth.next();
    const float f = std::clamp(x * depthEnv.next() + depthNow, 0.0f, 3.0f) * 0.002f;
    const float g = 1.6f * io.random;
    constexpr float kSwing[3] = {0.32f, 0.5f, 0.26f};
    const int channels = std::min(io.outputs, 2);
    for (int ch = 0; ch < channels; ++ch)
    {
        filters[ch][0].processBlock(scratch, io.work[ch]);
        filters[ch][1].process(scratch);
        filters[ch][2].process(scratch);
        for (int v = 0; v < 3; ++v)
        {
            const int i = 3 * ch + v;
            const float m = lfo[i].nextValue();
            // Adding kSwing lifts the sine so that its lowest point sits at the 0.5 ms base. At
            // depth 1 with no random part, the first voice moves between 0.5 and 1.78 ms.
            const float delay = ((m * kSwing[v] + g + kSwing[v]) * f + 0.0005f) * fs;
            // The first voice overwrites the output block and the other two are added to it, so
            // the block needs no clearing.
            lines[i].process(v == 0 ? io.out[ch] : tap.data(), scratch, ringTarget(delay));
            if (v > 0) accumulateBlock(io.out[ch], tap);
        }
    }
    const float level = amount.next();
    const float gain = std::clamp((x * amountEnv.next() + level) * 0.4f, 0.0f, 1.2f);
    for (int ch = 0; ch < channels; ++ch)
        scaleBlock(io.out[ch], gain);
}
