/*
 * Sweeps a band pass by picking one of a row of precomputed filter designs for every sample.
 * Parameter changes update plain fields, and cutoff, Q or sample rate changes also rebuild the
 * whole table, so process only has to compute a position and look it up. Both channels share the
 * settings and the table but have their own LFO, envelope and filter history. A channel's LFO or
 * envelope advances only when process is called for it with that source selected.
 */
#include "effects/zuzir/ZuzirAutoWahKernel.h"

#include "effects/zuzir/ZuzirNoteValues.h"

#include <algorithm>
#include <cmath>

namespace
{
/** 1000 ln 100: a one-pole follower covers 99 % of a step in t milliseconds. */
constexpr double kTimeConstant = 4605.170185988091;
/** Kind 3 of DspLfo started a quarter cycle early reads (1 - cos) / 2 from 0: the raised cosine. */
constexpr float kRaisedCosineStart = 0.25f;
} // namespace

CAutoWah::CAutoWah (int sampleRate) : fs (zuzirRate (sampleRate)), table (kTableTop + 1)
{
    for (DspLfo& l : lfo)
    {
        l.setUpdateRate (float (fs));
        l.configure (3, 0.0f, 0.5f);
        l.reset (kRaisedCosineStart);
    }
    buildTable();
    clear();
}

void CAutoWah::clear()
{
    state[0].clear();
    state[1].clear();
}

void CAutoWah::setParameter (int k, float v)
{
    v = zuzirClamp01 (v);
    const float s = v >= 0.5f ? 1.0f : 0.0f;
    switch (k)
    {
        case kSource: sourceFlag = s; break;
        case kSync: syncFlag = s; break;
        case kRate:
            rateValue = v;
            // Only the field for the current sync state is written: a free rate reaches 8.82 Hz at
            // v = 1, while a synced one becomes cycles per beat. A change of kSync must therefore
            // be followed by the rate.
            if (syncFlag <= 0.5f)
                lfoRate = v * 44.100002f * 0.2f;
            else
                multiplier = ZuzirNoteValues::cyclesPerBeat (ZuzirNoteValues::fromValue (v, 22.0f));
            updateLfo();
            break;
        case kDepth: depth = v; break;
        case kMode: mode = v; break;
        case kDirection: direction = v; break;
        case kCutoff:
            cutoff = v;
            buildTable();
            break;
        case kQ:
            q = v;
            buildTable();
            break;
        case kThreshold:
            thresholdDisplay = 90.0f * v;
            // The follower compares its level with the reciprocal of the displayed figure: v = 0.5
            // gives 45 and a threshold of about 0.022. At v = 0 the threshold is infinite, so no
            // finite level moves the sweep.
            threshold = v > 0.0f ? 1.0f / thresholdDisplay : INFINITY;
            break;
        case kAttack:
            attackMs = 7800.0f * v * v + 200.0f;
            attackCoefficient = timeCoefficient (attackMs);
            break;
        case kRelease:
            releaseMs = 1475.0f * v * v + 25.0f;
            releaseCoefficient = timeCoefficient (releaseMs);
            break;
        default: break;
    }
}

float CAutoWah::getParameter (int k) const
{
    switch (k)
    {
        case kSource: return sourceFlag;
        case kSync: return syncFlag;
        case kRate: return syncFlag <= 0.5f ? lfoRate : rateValue;
        case kDepth: return depth;
        case kMode: return mode;
        case kCutoff: return cutoff;
        case kQ: return q;
        case kThreshold: return -thresholdDisplay;
        case kAttack: return attackMs * 0.01f;
        case kRelease: return releaseMs * 0.01f;
        case kDirection: return direction;
        default: return 0.0f;
    }
}

double CAutoWah::timeCoefficient (float ms) const
{
    // After fs * ms / 1000 samples the remaining distance is exp(-4.605), or 1/100. At 44100 Hz
    // and 600 ms that takes 26460 samples.
    return std::exp (-kTimeConstant / double (float (fs) * ms));
}

void CAutoWah::setTempo (float bps)
{
    // An unusable tempo becomes 0, which gives the synced LFO a rate of 0 Hz.
    beatsPerSecond = std::isfinite (bps) && bps > 0.0f ? bps : 0.0f;
    updateLfo();
}

void CAutoWah::setSampleRate (int rate)
{
    fs = zuzirRate (rate);
    for (DspLfo& l : lfo)
        l.setUpdateRate (float (fs));
    updateLfo();
    buildTable();
    // A time still at 0 has not been set yet; skipping it avoids a division by zero in
    // timeCoefficient.
    if (attackMs > 0.0f) attackCoefficient = timeCoefficient (attackMs);
    if (releaseMs > 0.0f) releaseCoefficient = timeCoefficient (releaseMs);
}

void CAutoWah::updateLfo()
{
    const double hz = syncFlag <= 0.5f ? double (lfoRate) : double (beatsPerSecond) * multiplier;
    for (DspLfo& l : lfo)
        l.setRate (float (hz));
}

void CAutoWah::buildTable()
{
    // Frequency and bandwidth both rise linearly with the table position. With cutoff and q at 0.5
    // the sweep runs from 360 to 2200 Hz while the bandwidth widens from 0.1 to 0.6 octaves.
    const double lo = 360.0f * cutoff + 180.0f;
    const double span = double (2200.0f * cutoff + 1100.0f) - lo;
    const double bw0 = 0.15 - q * 0.09999999999999999;
    const double bwSpan = (0.9 - q * 0.6000000000000001) - bw0;
    for (int k = 0; k <= kTableTop; ++k)
    {
        const double g = double (k) / kTableTop;
        table[std::size_t (k)] = ZuzirDesign::bandPassOctaves (fs, lo + g * span, bw0 + g * bwSpan);
    }
}

float CAutoWah::process (int ch, float x)
{
    const float in = x + kZuzirDenormalOffset;
    float a;
    if (sourceFlag < 0.5f)
    {
        const float raised = 0.5f * (lfo[ch].nextValue() + 1.0f);
        // Depth shrinks the swing around the middle of the table: at 0.5 the position runs from
        // 0.25 to 0.75, and at 0 it rests at 0.5.
        a = depth * raised + (1.0f - depth) * 0.5f;
    }
    else
    {
        const double p = double (in * in);
        // The envelope follows the squared input, with the attack coefficient while rising and the
        // release coefficient while falling; the square root below brings it back to an amplitude.
        envelope[ch] = p + (envelope[ch] - p) * (p > envelope[ch] ? attackCoefficient : releaseCoefficient);
        const double r = std::sqrt (envelope[ch]);
        float gain = 1.0f;
        if (r >= threshold) gain = std::max (float (threshold / r), 0.0f);
        // A level four times the threshold gives a gain of 0.25, so the position is 0.75 in the
        // upward direction and 0.25 in the downward one. Below the threshold it rests at 0 or 1
        // respectively.
        a = direction < 0.5f ? 1.0f - gain : gain;
    }
    // Written so that a NaN also becomes 0, which keeps the table index in range.
    a = a > 0.0f ? std::min (a, 1.0f) : 0.0f;
    sweep[ch] = a;
    float index = a * float (kTableTop);
    // Only the left channel is mirrored, so position 0.25 reads entry 3072 instead of 1024. The
    // stored sweep value keeps the position before mirroring.
    if (mode >= 0.5f && ch == 0) index = float (kTableTop) - index;
    const double y = double (float (state[ch].tickGuarded (table[std::size_t (index)], in)));
    // Make-up gain grows with q as the band narrows: together with the factor 7 below it goes from
    // 5.95 at q = 0 to 10.5 at q = 1.
    const float scaled = float ((1.5f - (1.0f - q) * 0.65f) * y + 1e-24);
    return 7.0f * scaled;
}
