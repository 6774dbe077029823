/*
 * Sweeps a short delay with a low-frequency oscillator and mixes the result with the input. Each
 * process call advances its channel's phase, reads the line between samples, applies width, writes
 * input plus feedback back, then runs the wet and output stages. The caller's pair array must
 * persist between calls: a call sets its own channel's entry but hands both to the width step.
 * setRate and setRange derive their values from the rate, so a rate change runs them again.
 */
#include "effects/zuzir/ZuzirFlangerKernel.h"

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;
} // namespace

CFlanger::CFlanger(int rate) : table(zuzir::raisedCosineTable())
{
    setSampleRate(float(rate > 0 ? rate : 44100));
}

void CFlanger::setSampleRate(float rate)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(rate >= 1.0f) || rate > 1.0e6f) return;
    fs = int(rate);
    stages.setSampleRate(fs);
    for (int c = 0; c < 2; ++c)
    {
        if (lines[c].length != fs) lines[c].resize(fs);
        writeIndex[c] = 0;
    }
    setRate(rawRate);
    // Inverts the curve in setRange to recover the control value: 0.071875 gives 0.0625 under the
    // root and so 0.25. The test avoids the root of a negative number.
    setRange(delayScale <= 0.01f ? 0.0f : std::sqrt((delayScale - 0.01f) / 0.99f));
}

// Phases and write indexes are left as they are, so the sweep carries on from its current point.
void CFlanger::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].clear();
        stages.clearTone();
    }
}

void CFlanger::setTempo(float bps)
{
    if (std::isfinite(bps) && bps > 0.0f) beatsPerSecond = bps;
}

void CFlanger::setRate(float x)
{
    rawRate = x;
    // The division is between integers: 44100 Hz gives 44, so x = 0.5 yields 2.2 Hz and x = 1
    // yields 8.8 Hz.
    lfoHz = float(fs / 1000) * x * x * 0.2f;
    syncFactor = ZuzirNoteValues::cyclesPerBeat(ZuzirNoteValues::fromValue(x, 22.0f));
}

void CFlanger::setRange(float x)
{
    delayScale = 0.99f * x * x + 0.01f;
    // At 44100 Hz the full range is 220 to 2205 samples; x = 0.25 scales it to 15 and 158.
    // maxDelay stays at least 1 because process uses it as a modulus, and at most fs, the line's
    // length.
    minDelay = int(float(int(float(fs) * 0.0050000004f)) * delayScale);
    maxDelay = std::clamp(int(float(int(float(fs) * 0.05f)) * delayScale), 1, fs);
    minDelay = std::clamp(minDelay, 0, maxDelay);
}

void CFlanger::setParameter(int k, float x)
{
    x = zuzirClamp01(x);
    switch (k)
    {
    case 0:
        mix = x;
        dryGain = std::sqrt(1.0f - x);
        wetGain = std::sqrt(x);
        break;
    case 1:
        syncFlag = x >= 0.5f ? 1.0f : 0.0f;
        break;
    case 2:
        setRate(x);
        break;
    case 3:
        depth = x;
        break;
    case 4:
        setRange(x);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        stages.setParameter(k - 5, x);
        break;
    default:
        break;
    }
}

float CFlanger::getParameter(int k) const
{
    switch (k)
    {
    case 0:
        return mix;
    case 1:
        return syncFlag;
    case 2:
        return syncFlag != 0.0f ? rawRate : lfoHz;
    case 3:
        return depth;
    case 4:
        return delayScale * 0.5f;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return stages.getParameter(k - 5);
    default:
        return 0.0f;
    }
}

void CFlanger::process(int ch, float x, float& out, float* pair)
{
    ch &= 1;
    const float in = x + kOffset;
    float* line = lines[ch].samples;
    if (line == nullptr)
    {
        out = pair[ch] = in;
        return;
    }

    const double increment =
        syncFlag != 0.0f ? double(beatsPerSecond / float(fs)) * syncFactor : double(lfoHz / float(fs));
    phase[ch] += increment;
    if (phase[ch] >= 1.0) phase[ch] = 0.0;
    lfoValue = zuzirLfoValue(table, phase[ch], depth);
    const float m = ch == 1 ? 1.0f - lfoValue : lfoValue;

    // The line wraps at the longest delay; after the Delay is lowered the write index may lie past
    // it for one sample, so every index is taken within the current length.
    const int L = maxDelay;
    int& w = writeIndex[ch];
    if (w >= L) w = 0;
    // With limits 15 and 158 and m = 0.5, d is 86.5; from w = 40 the position is -46.5, which
    // wraps to 111.5, so i is 111 and t is 0.5. The clamp also covers a tiny negative position
    // that rounds up to L.
    const float d = m * float(L - minDelay) + float(minDelay);
    double p = double(w) - double(d);
    if (p < 0.0) p += double(L);
    const int i = std::clamp(int(p), 0, L - 1);
    const float t = float(p) - float(i);
    pair[ch] =
        zuzir::catmullRom(line[i == 0 ? L - 1 : i - 1], line[i], line[(i + 1) % L], line[(i + 2) % L], t);

    stages.widen(pair);

    // The line takes the widened signal before stages.wet runs, so that stage's effect does not
    // build up through the feedback.
    line[w] = in + stages.feedback * pair[ch];
    if (++w >= L) w = 0;

    pair[ch] = stages.wet(ch, pair[ch]);

    float o = wetGain * pair[ch] + dryGain * in;
    o = stages.output(ch, o);
    // The finished output stays in pair, where the other channel's next width step finds it.
    pair[ch] = o;
    out = o;
}
