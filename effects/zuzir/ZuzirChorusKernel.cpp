/*
 * Implements a two-channel modulated delay: an LFO moves the read point between a shortest and a
 * longest delay, and the result is widened, fed back, shaped and mixed with the dry signal.
 * Settings produce target end points in samples, which startGlide either adopts at once or
 * approaches gradually if audio has already run. Both channels share the end points, the glide and
 * the mix ramps, while each has its own delay line and LFO phase. Channel 0 drives the glide, so
 * it has to be processed for delay changes to take effect during playback.
 */
#include "effects/zuzir/ZuzirChorusKernel.h"

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirNoteValues.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;
} // namespace

CChorus::CChorus(int rate) : table(zuzir::raisedCosineTable())
{
    setSampleRate(float(rate > 0 ? rate : 44100));
    reset();
}

void CChorus::setSampleRate(float rate)
{
    // The negated comparison also rejects NaN; a refused rate leaves the previous setup untouched.
    if (!(rate >= 1.0f) || rate > 1.0e6f) return;
    fs = int(rate);
    rateScale = float(fs) * 0.000022675737f;
    stages.setSampleRate(fs);
    // 200000 samples at 44.1 kHz (4.5 s), the same time at other rates.
    lineLength = std::max(kBaseLineLength, int(std::ceil(double(kBaseLineLength) * fs / 44100.0)));
    for (DelayBuffer& line : lines)
        if (line.length != lineLength) line.resize(lineLength);
    // Needs the new rate and line length, since it converts times to samples and clamps them to
    // the line.
    setDelay(delaySetting);
    lfoHz = float(fs / 1000) * rawRate * rawRate * 0.2f;
    startGlide();
}

void CChorus::reset()
{
    // Until the next sample is processed, delay changes jump to their target instead of gliding,
    // as there is no sound to disturb.
    processed = false;
    for (int c = 0; c < 2; ++c)
    {
        lines[c].clear();
        lines[c].position = 0;
        phase[c] = 0.0;
        stages.clearTone();
    }
}

void CChorus::setTempo(float bps)
{
    // A zero tempo would cause a division by zero in the beat length, so the last usable tempo
    // stays in force.
    if (!std::isfinite(bps) || bps <= 0.0f) return;
    if (std::fabs(bps - beatsPerSecond) > 0.00001f)
    {
        beatsPerSecond = bps;
        setParameter(5, delaySetting);
    }
}

void CChorus::setDelay(float x)
{
    delaySetting = x;
    const int k = fs / 1000;
    const int cap = lineLength - 1;
    switch (mode)
    {
    case 0:
        // The scale keeps a floor of 1 % at x = 0. For x = 0.375 at 44.1 kHz it is 0.38125, which
        // gives end points of 1258 and 1677 samples.
        delayScale = 0.01f + 0.99f * x;
        minTarget = int(75.0f * k * delayScale);
        maxTarget = int(100.0f * k * delayScale);
        break;
    case 1:
        delayScale = 0.01f + 0.99f * x;
        minTarget = int(450.0f * k * delayScale);
        maxTarget = int(500.0f * k * delayScale);
        break;
    case 2:
        delayScale = 0.025f + 0.975f * x;
        minTarget = int(1975.0f * k * delayScale);
        maxTarget = int(2000.0f * k * delayScale);
        break;
    default:
    {
        // The BPM menu is the divisions from "1/1" on.
        const float g = float(ZuzirNoteValues::cyclesPerBeat(8 + std::min(int(14.0f * x), 14)));
        // The sweep ends at the exact note length and starts a little before it, by 5 ms at x = 0
        // down to 0.25 ms at x = 1, before division by g. At 2 beats per second, x = 0.5 and g =
        // 2, the end points at 44.1 kHz are 10942 and 11000 samples.
        const float beat = 1000.0f / beatsPerSecond;
        minTarget = int(float(int((beat - (5.0f - 4.75f * x)) * float(k))) / g);
        maxTarget = int(float(int(beat * float(k))) / g);
        break;
    }
    }
    // Slow tempos can ask for more than the line holds: at 44.1 kHz a 2000 ms beat with g = 0.25
    // wants 352000 samples and gets 199999.
    minTarget = std::clamp(minTarget, 0, cap);
    maxTarget = std::clamp(maxTarget, 0, cap);
}

void CChorus::setParameter(int k, float x)
{
    x = zuzirClamp01(x);
    switch (k)
    {
    case 0:
        mix = x;
        // Square roots keep the summed power of dry and wet constant: a mix of 0.5 gives both
        // about 0.707.
        dryRamp.setTarget(std::sqrt(1.0f - x));
        wetRamp.setTarget(std::sqrt(x));
        break;
    case 1:
        syncFlag = x >= 0.5f ? 1.0f : 0.0f;
        break;
    case 2:
        rawRate = x;
        // Gives at most 8.8 Hz at 44.1 kHz. The result depends on fs, so setSampleRate computes it
        // again from rawRate.
        lfoHz = float(fs / 1000) * x * x * 0.2f;
        break;
    case 3:
        depth = x;
        break;
    case 4:
        mode = std::min(int(3.0f * x), 3);
        break;
    case 5:
        setDelay(x);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        stages.setParameter(k - 6, x);
        break;
    default:
        break;
    }
    startGlide();
}

float CChorus::getParameter(int k) const
{
    switch (k)
    {
    case 0:
        return mix;
    case 1:
        return syncFlag;
    case 2:
        return lfoHz;
    case 5:
        // The longest delay of the range in milliseconds. It applies to modes 0 to 2, because
        // setDelay leaves delayScale alone in mode 3.
        return delayScale * (mode == 0 ? 100.0f : mode == 1 ? 500.0f : 2000.0f);
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        return stages.getParameter(k - 6);
    default:
        return 0.0f;
    }
}

void CChorus::startGlide()
{
    if (!processed)
    {
        glideCount = 0;
        currentMin = float(minTarget);
        currentMax = float(maxTarget);
        return;
    }
    if (std::fabs(float(minTarget) - currentMin) > 0.1f || std::fabs(float(maxTarget) - currentMax) > 0.1f)
    {
        // A glide lasts 10000 samples at 44.1 kHz, about 227 ms, and the same time at other rates.
        // A new target during a glide starts a fresh one from the current position.
        glideCount = std::max(1, int(rateScale * 10000.0f));
        minStep = (float(minTarget) - currentMin) / float(glideCount);
        maxStep = (float(maxTarget) - currentMax) / float(glideCount);
    }
}

void CChorus::process(int ch, float x, float& out, float* pair)
{
    ch &= 1;
    processed = true;
    const float in = x + kOffset;
    DelayBuffer& line = lines[ch];
    const int L = line.length;
    if (L <= 0)
    {
        out = pair[ch] = in;
        return;
    }

    phase[ch] += double(lfoHz / float(fs));
    if (phase[ch] >= 1.0) phase[ch] = 0.0;
    float m = zuzirLfoValue(table, phase[ch], depth);
    // The right channel sweeps opposite to the left, which spreads the modulation across the
    // stereo image.
    if (ch == 1) m = 1.0f - m;
    const float d = std::min(m * (currentMax - currentMin) + currentMin, float(L - 1));

    double p = double(line.position) - double(d);
    while (p < 0.0)
        p += double(L);
    // Adding L to a tiny negative position can round to exactly L, so the index is held at the
    // last sample.
    const int i = std::min(int(p), L - 1);
    const float t = float(p) - float(i);
    const float* s = line.samples;
    // Interpolates between s[i] and s[i + 1] using one more neighbour on each side, with all
    // indices wrapped around the ring.
    pair[ch] = zuzir::catmullRom(s[i == 0 ? L - 1 : i - 1], s[i], s[(i + 1) % L], s[(i + 2) % L], t);

    // Works on both entries, so the caller must keep pair between calls: the other entry still
    // holds that channel's latest output.
    stages.widen(pair);

    // The write comes after the read and stores the widened signal, before the wet stage and the
    // mix, as feedback.
    line.samples[line.position] = stages.feedback * pair[ch] + in;
    if (++line.position >= L) line.position = 0;

    pair[ch] = stages.wet(ch, pair[ch]);

    const float dry = dryRamp.advance();
    const float wet = wetRamp.advance();
    float o = wet * pair[ch] + dry * in;
    o = stages.output(ch, o);
    pair[ch] = o;
    out = o;

    // Stepping on one channel only makes the glide advance once per frame, whether one or two
    // channels run.
    if (ch == 0 && glideCount > 0)
    {
        --glideCount;
        currentMin += minStep;
        currentMax += maxStep;
    }
}
