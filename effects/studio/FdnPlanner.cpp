/*
 * Turns reverb settings into a layout of delay taps on one circular memory, with the gains and
 * shelf filters for each line, and passes them to a worker. Size, line count and seed change the
 * layout and go through plan; decay, crossovers and hold only recompute gains from the existing
 * layout. ClickFreePlanner overrides plan to fade out first, and its tick does the rebuild once
 * the fade has run out. Without a worker the values are still computed but go nowhere.
 */
#include "effects/studio/FdnPlanner.h"

#include "effects/models/SmoothingRecords.h"
#include "effects/studio/FdnWorker.h"

#include <algorithm>
#include <cmath>

bool isPrime(int32_t n)
{
    // Everything below 4 passes, which is correct for the lengths of 2 and more used here.
    if (n < 4) return true;
    for (int32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

float diffusionCoefficient(float f, float fs)
{
    // The limit of 0.49 keeps the tangent short of its pole at half the rate. A quarter of the
    // rate gives t = 1 and a coefficient of 0; lower frequencies approach 1.
    const float t = std::tan(std::fmin(f / fs, 0.49f) * 3.141592f);
    return (1.0f - t) / (1.0f + t);
}

namespace
{
/** A setter's new value is taken only when it is a number and differs from the stored one. */
bool changes(float value, float stored)
{
    return !std::isnan(value) && value != stored;
}
} // namespace

//==============================================================================
Planner::TapGenerator::TapGenerator(int32_t s)
{
    // Unsigned arithmetic wraps, so negative seeds work too. The added constants keep seed 0 from
    // giving an all-zero state, in which this generator would stick.
    const uint32_t u = uint32_t(s);
    x = u * 103797521u + 127345612u;
    y = u * 1293623821u + 75162312u;
    z = u * 127364612u + 1562831u;
    w = u * 519258261u + 198612848u;
}

uint32_t Planner::TapGenerator::next()
{
    const uint32_t t = x ^ (x << 15);
    x = y;
    y = z;
    z = w;
    w = w ^ t ^ (((w >> 17) ^ t) >> 4);
    return w;
}

//==============================================================================
Planner::Planner(float rate, Worker* w) : worker(w), sampleRate(rate)
{
    Planner::plan();
}

void Planner::clearNetwork()
{
    // Clearing during hold would wipe out the held sound.
    if (!hold && worker != nullptr) worker->clear();
}

void Planner::setSize(float ms)
{
    if (!changes(ms, size)) return;
    size = ms;
    plan();
}

void Planner::setLinePairs(int32_t pairs)
{
    // The count is always even and at least 2, as plan divides by half of it.
    const int32_t lines = std::clamp(pairs, 1, kMaxLines / 2) * 2;
    if (lines == lineCount) return;
    lineCount = lines;
    plan();
}

void Planner::setSeed(int32_t value)
{
    if (value == seed) return;
    seed = value;
    plan();
}

void Planner::setDecayTime(float ms)
{
    if (!changes(ms, decayTime)) return;
    decayTime = ms;
    // The stored time takes effect when setHold recomputes the gains.
    if (hold) return;
    updateLineGains(0.02f);
    updateInOutGain(0.02f);
}

void Planner::setLowCrossover(float hz)
{
    if (!changes(hz, lowCrossover)) return;
    lowCrossover = hz;
    if (!hold) updateLineGains(0.02f);
}

void Planner::setLowMultiplier(float factor)
{
    if (!changes(factor, lowMultiplier)) return;
    lowMultiplier = factor;
    if (!hold) updateLineGains(0.02f);
}

void Planner::setHighCrossover(float hz)
{
    if (!changes(hz, highCrossover) || !(hz > 0.0f)) return;
    highCrossover = hz;
    if (!hold) updateLineGains(0.02f);
}

void Planner::setHighMultiplier(float factor)
{
    if (!changes(factor, highMultiplier)) return;
    highMultiplier = factor;
    if (!hold) updateLineGains(0.02f);
}

void Planner::setHold(bool on)
{
    if (on == hold) return;
    hold = on;
    updateLineGains(0.02f);
    updateInOutGain(0.02f);
}

void Planner::setDiffusion(float hz)
{
    diffusion = hz;
    if (worker != nullptr) worker->setDiffusion(diffusionCoefficient(hz, sampleRate));
}

void Planner::plan()
{
    // Two lines of 10 ms at 48 kHz want 960 samples, and the search below moves on to the prime
    // 967.
    const float wanted = size * sampleRate * (float(lineCount) * 0.001f) + 0.5f;
    int32_t length;
    // The negation also catches NaN. One sample per line is the least that lets every tap have its
    // own position.
    if (!(wanted >= float(lineCount)))
        length = lineCount;
    else if (wanted > float(WorkerFpu::kMemorySize))
        length = WorkerFpu::kMemorySize;
    else
        length = int32_t(wanted);
    while (!isPrime(length))
        ++length;
    totalLength = std::min(length, WorkerFpu::kMemorySize);

    TapGenerator generator(seed);
    for (int j = 0; j < lineCount; ++j)
    {
        for (;;)
        {
            const double scaled = double(totalLength) * double(generator.next()) * (1.0 / 4294967296.0);
            const int64_t p = std::clamp<int64_t>(int64_t(scaled), 0, totalLength - 1);
            if (std::find(tapPosition, tapPosition + j, p) != tapPosition + j) continue;
            tapPosition[j] = p;
            break;
        }
    }

    for (int j = 0; j < lineCount; ++j)
    {
        // Finds the nearest tap ahead, wrapping at the end: in 967 samples, taps at 100 and 700
        // are 600 and 367 apart.
        int64_t best = totalLength;
        nextLine[j] = j;
        for (int k = 0; k < lineCount; ++k)
        {
            int64_t d = tapPosition[k] - tapPosition[j];
            if (d <= 0) d += totalLength;
            if (d < best)
            {
                best = d;
                nextLine[j] = k;
            }
        }
    }

    const float o = 4.0f * std::sqrt(float(totalLength) / (float(lineCount / 2) * sampleRate));
    for (int j = 0; j < lineCount; ++j)
    {
        // An even successor leans left, an odd one right. The rotation of up to 11.25 degrees
        // either way spreads the lines while their power stays the same.
        const float r = float(nextLine[j] & 1);
        const float angle = (float(double(generator.next()) / 4294967295.0) - 0.5f) * 0.392699f;
        const float s = std::sin(angle), c = std::cos(angle);
        outLeft[j] = (1.0f - r) * o * c - r * o * s;
        outRight[j] = r * o * c + (1.0f - r) * o * s;
    }

    if (worker == nullptr) return;
    worker->configure(lineCount, totalLength, tapPosition, outLeft, outRight);
    // Silences the network before the gains change, then lets it ramp up again. The final clear
    // drops sound recorded under the old layout.
    worker->setInOutGain(0.0f, 0.0f, 0);
    updateLineGains(0.0f);
    updateInOutGain(0.02f);
    worker->clear();
}

void Planner::updateLineGains(float rampSeconds)
{
    // The share of a 60 dB decay that falls on one sample; hold makes it 0, so there is no loss.
    // The band values are differences from it: a multiplier of 2 gives -b / 2.
    const float b = hold ? 0.0f : 1000.0f / (sampleRate * decayTime);
    const float lowBand = b / lowMultiplier - b;
    const float lowMid = b / std::sqrt(lowMultiplier) - b;
    const float highMid = b / std::sqrt(highMultiplier) - b;
    const float highBand = b / highMultiplier - b;
    const float fLow = std::fmin(lowCrossover / sampleRate, 0.49f);
    const float fHigh = std::fmin(highCrossover / sampleRate, 0.49f);

    for (int i = 0; i < lineCount; ++i)
    {
        const int64_t n = nextLine[i];
        int64_t gap = tapPosition[n] - tapPosition[i];
        if (gap <= 0) gap += totalLength;
        const float m = float(gap + 1);
        // The root splits the loss between gain1 and gain2. At 48 kHz, 1000 ms and m = 480 the
        // loss is 0.933, and o is about 0.812.
        const float o = std::sqrt(std::pow(0.001f, m * b) * 0.70710677f);
        if (b > 0.0f)
        {
            FirstOrderShelf low, high;
            low.setFromDecay(lowBand, fLow, lowMid, 0.0f, m);
            high.setFromDecay(0.0f, fHigh, highMid, highBand, m);
            // Stored under the tap ahead, n, not under i.
            gain1[n] = low.gain * o;
            zero1[n] = low.zero;
            pole1[n] = low.pole;
            gain2[n] = -(high.gain * o);
            zero2[n] = high.zero;
            pole2[n] = high.pole;
        }
        else
        {
            gain1[n] = o;
            gain2[n] = -o;
            zero1[n] = pole1[n] = zero2[n] = pole2[n] = 0.0f;
        }
    }
    if (worker != nullptr)
        worker->setLineCoefficients(gain1, zero1, pole1, gain2, zero2, pole2, int(rampSeconds * sampleRate));
}

void Planner::updateInOutGain(float rampSeconds)
{
    if (worker == nullptr) return;
    // Hold shuts the input while the output stays at 1, so the tail plays on.
    const float g = hold ? 0.0f : 1.0f / std::sqrt(float(lineCount) * 0.5f);
    worker->setInOutGain(g * std::sqrt(1000.0f / getDecayTime()), 1.0f, int(rampSeconds * sampleRate));
}

//==============================================================================
ClickFreePlanner::ClickFreePlanner(float rate, Worker* w) : Planner(rate, w) {}

void ClickFreePlanner::setHold(bool on)
{
    Planner::setHold(on);
    if (!on && replanPending) plan();
}

void ClickFreePlanner::plan()
{
    if (hold)
    {
        // A rebuild would erase the held sound, so it waits until setHold releases it.
        replanPending = true;
        return;
    }
    const int32_t frames = std::max(1, int32_t(fadeTime * sampleRate * 0.001f));
    if (worker != nullptr) worker->setInOutGain(0.0f, 0.0f, frames);
    // A further change restarts the countdown, so a quick run of changes ends in one rebuild.
    fadeCountdown = frames;
    replanPending = false;
}

void ClickFreePlanner::tick(int frames)
{
    if (fadeCountdown <= 0) return;
    fadeCountdown -= frames;
    if (fadeCountdown > 0) return;
    // Must be zero before the rebuild, because the two update overrides below do nothing during a
    // fade.
    fadeCountdown = 0;
    Planner::plan();
}

void ClickFreePlanner::updateLineGains(float rampSeconds)
{
    // Skipping loses nothing, as the rebuild recomputes the gains from the stored settings.
    if (fadeCountdown <= 0) Planner::updateLineGains(rampSeconds);
}

void ClickFreePlanner::updateInOutGain(float rampSeconds)
{
    if (fadeCountdown <= 0) Planner::updateInOutGain(rampSeconds);
}
