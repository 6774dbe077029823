/*
 * Delays each channel in its own circular line, then runs a high-pass and a low-pass over the
 * result and mixes it with the input. With the loop switch on, the driven signal enters the line
 * and only the delayed signal is filtered; with it off, the plain input enters the line and the
 * driven signal is added after it. Feedback is taken before the filters, so repeats are not
 * filtered again on each pass. The drive stage and gain ramps are shared by both channels.
 */
#include "effects/zuzir/ZuzirDualFilterDelayKernel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;
} // namespace

CDualFilterDelay::CDualFilterDelay(int rate)
{
    // If the requested rate is refused or its lines cannot be allocated, the kernel falls back to
    // 44100 Hz.
    if (!setSampleRate(float(rate > 0 ? rate : 44100))) setSampleRate(44100.0f);
}

bool CDualFilterDelay::setSampleRate(float rate)
{
    // Ten seconds of line at the rate; a rate of 0 would leave no line to wrap in.
    if (!(rate >= 1.0f) || rate > float(DelayBuffer::kMaxLength / 10)) return false;
    const int r = int(rate);
    // The length test is needed at construction, when fs already reads 44100 though no line has
    // been sized. At that rate a line holds 441000 samples.
    if (r != fs || lines[0].length != 10 * r)
        for (DelayBuffer& line : lines)
            if (!line.resize(10 * r)) return false;
    fs = r;
    designFilters(0);
    designFilters(1);
    return true;
}

void CDualFilterDelay::designFilters(int ch)
{
    ch &= 1;
    zuzir::designCookbook(sections[ch][0], zuzir::CookbookKind::highPass, highPassHz, fs, q, 0.0);
    zuzir::designCookbook(sections[ch][1], zuzir::CookbookKind::lowPass, lowPassHz, fs, q, 0.0);
}

void CDualFilterDelay::setParameter(int k, float x)
{
    const float c = zuzirClamp01(x);
    const float b = std::isnan(x) ? 0.0f : std::max(x, 0.0f);
    // NaN needs its own test, because std::max (NaN, 0) returns the NaN, and process later
    // converts the delay to an int.
    const float d = std::isnan(x) ? kMaxDelayMs : std::min(b, kMaxDelayMs);
    switch (k)
    {
    case 0:
        mix = c;
        dryRamp.setTarget(std::sqrt(1.0f - c));
        wetRamp.setTarget(std::sqrt(c));
        break;
    case 1:
        delayMs[0] = d;
        break;
    case 2:
        delayMs[1] = d;
        break;
    case 3:
        feedback = c;
        break;
    case 4:
        lowPassHz = 21900.0 * double(c) * c + 100.0;
        break;
    case 5:
        highPassHz = 9980.0 * double(c) * c + 20.0;
        break;
    case 6:
        q = 2.5 * double(c) + 0.5;
        break;
    case 7:
        drive.set(c);
        break;
    case 8:
        loop = c > 0.5f ? 1.0f : 0.0f;
        break;
    default:
        break;
    }
    if (k >= 4 && k <= 6)
    {
        designFilters(0);
        designFilters(1);
    }
    for (auto& channel : sections)
        for (BiquadSection& section : channel)
            zuzir::sanitiseState(section);
}

float CDualFilterDelay::getParameter(int k) const
{
    switch (k)
    {
    case 0:
        return mix;
    case 1:
        return delayMs[0];
    case 2:
        return delayMs[1];
    case 3:
        return feedback;
    case 4:
        return float(lowPassHz * 0.01);
    case 5:
        return float(highPassHz * 0.01);
    case 6:
        return float(q * 0.01);
    case 7:
        return drive.drive;
    case 8:
        return loop;
    default:
        return 0.0f;
    }
}

void CDualFilterDelay::clear()
{
    // Zeroing two ten-second lines is costly, so a repeated clear does nothing. processed starts
    // as true, which lets the first call through.
    if (!processed) return;
    for (int c = 0; c < 2; ++c)
    {
        lines[c].clear();
        sections[c][0].clearState();
        sections[c][1].clearState();
    }
    processed = false;
}

float CDualFilterDelay::process(int ch, float x)
{
    ch &= 1;
    DelayBuffer& line = lines[ch];
    const float in = x + kOffset;
    const float driven = drive.isActive() ? drive.process(in) : in;

    float y = 0.0f;
    if (line.length > 0)
    {
        // 500 ms at 44100 Hz is 22050 samples; from position 100 the read index is -21950, which
        // wraps to 419050. A full ten-second delay reads the very slot about to be written, so the
        // read must come before the write.
        const int n = std::min(int(double(delayMs[ch]) * fs * 0.001), line.length);
        int r = line.position - n;
        if (r < 0) r += line.length;
        y = line.samples[r];
        line.samples[line.position] = y * feedback + (loop != 0.0f ? driven : in);
        if (++line.position >= line.length) line.position = 0;
    }

    float u = loop != 0.0f ? y : y + driven;
    u += kOffset;
    const float high = sections[ch][0].processSample(u);
    const float low = sections[ch][1].processSample(high + kOffset);

    // The ramps advance on each call for either channel, so a caller that runs both channels per
    // frame moves them two steps per frame.
    const float dry = dryRamp.advance();
    const float wet = wetRamp.advance();
    processed = true;
    return float(double(dry) * in + double(wet) * low);
}
