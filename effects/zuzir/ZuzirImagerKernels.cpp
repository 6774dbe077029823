/*
 * Splits a stereo pair into mid and side, weights both by the width setting and folds them back
 * with balance; a separate triangle LFO supplies a 0..1 modulation value. Parameter calls only
 * store targets and modes, and the per-frame call moves the gains towards them. Free rate and
 * tempo share one field, so whichever was set last decides the LFO speed.
 */
#include "effects/zuzir/ZuzirImagerKernels.h"

#include "effects/zuzir/ZuzirNoteValues.h"

#include <algorithm>
#include <cmath>

CIMAGER::CIMAGER()
{
    setParameter (kWidth, 0.5f);
}

void CIMAGER::setParameter (int k, float x)
{
    x = zuzirClamp01 (x);
    switch (k)
    {
        case kBalance: balance = x; break;
        case kWidth:
            // Position 0 gives side target 0 and mid target 1, which is mono. The image gain runs
            // from 1.0 at x = 0 through 1.2 at the centre to 2.2 at x = 1.
            position = int (220.0f * x);
            panGains (position, sideTarget, midTarget);
            if (position == 110)
                imageGain = 1.2f;
            else if (position > 110)
                imageGain = 1.2f + 4.0f * (x - 0.5f) * (x - 0.5f);
            else
                imageGain = float (double (1.2f) - (0.2 - 0.2 * (2.0 * x) * (2.0 * x)));
            break;
        case kSwap: swap = x; break;
        // The factor 3.99 keeps x = 1 on mode 3. Mode 1 inverts both channels, 2 the first and 3
        // the second, counted after the swap.
        case kPhase: phaseMode = float (int (3.99f * x)); break;
        default: break;
    }
}

float CIMAGER::getParameter (int k) const
{
    switch (k)
    {
        case kBalance: return balance;
        case kWidth: return float (position);
        case kSwap: return swap;
        case kPhase: return phaseMode;
        default: return 0.0f;
    }
}

void CIMAGER::panGains (int n, float& side, float& mid)
{
    const float c = float (n % 256) / 256.0f - 0.5f;
    const float q = 0.70710677f - 0.8284271f * c * c;
    side = q + c;
    mid = q - c;
}

void CIMAGER::process (float l, float r, float& outL, float& outR)
{
    l += kZuzirDenormalOffset;
    r += kZuzirDenormalOffset;
    float x = swap > 0.5f ? r : l;
    float y = swap > 0.5f ? l : r;
    x *= imageGain;
    y *= imageGain;
    if (phaseMode == 1.0f || phaseMode == 2.0f) x = -x;
    if (phaseMode == 1.0f || phaseMode == 3.0f) y = -y;
    // Each frame leaves a tenth of the remaining gap, whatever the sample rate: from 0 with a
    // target of 0.9 the gain goes 0.9, 0.99, 0.999.
    midGain = 0.1f * midGain + midTarget;
    sideGain = 0.1f * sideGain + sideTarget;
    const float side = 0.5f * (x - y) * sideGain;
    const float mid = 0.5f * (x + y) * midGain;
    // At 0.5 neither side is altered. Off centre, the side being turned down is mixed into the
    // other: balance 0 gives 2 mid on the left and 0 on the right.
    if (balance > 0.5f)
    {
        outL = 2.0f * (1.0f - balance) * (side + mid);
        outR = (mid - side) + 2.0f * (balance - 0.5f) * (side + mid);
    }
    else
    {
        outL = (side + mid) + 2.0f * (0.5f - balance) * (mid - side);
        outR = 2.0f * balance * (mid - side);
    }
}

CLFO_Imager::CLFO_Imager (int sampleRate) : fs (zuzirRate (sampleRate))
{
    lfo.setUpdateRate (float (fs));
    lfo.configure (0, 0.0f, 0.5f);
    // Kind 0 at phase 0 sits at its lowest point and rises: the triangle from 0 up to 1.
    lfo.reset (0.5f);
}

void CLFO_Imager::setRate (float x)
{
    rate = x * x * 44.0f * 0.2f;
    synced = false;
    updateIncrement();
}

void CLFO_Imager::setSyncRate (float bpm)
{
    rate = bpm * 0.0166666675f;
    synced = true;
    updateIncrement();
}

double CLFO_Imager::setSyncDivision (int k)
{
    if (k >= 0 && k < kDivisions) multiplier = ZuzirNoteValues::cyclesPerBeat (k);
    updateIncrement();
    return multiplier;
}

void CLFO_Imager::setSampleRate (int r)
{
    fs = zuzirRate (r);
    lfo.setUpdateRate (float (fs));
    updateIncrement();
}

void CLFO_Imager::updateIncrement()
{
    // In sync, 120 BPM is stored as 2 beats per second, and division 8 with 0.25 cycles per beat
    // makes 0.5 Hz.
    const double hz = synced ? double (rate) * multiplier : double (rate);
    lfo.setRate (std::isfinite (hz) ? float (hz) : 0.0f);
}

float CLFO_Imager::tick()
{
    if (depth == 0.0f) return 0.5f;
    const float triangle = 0.5f * (lfo.nextValue() + 1.0f);
    return zuzirClamp01 (depth * triangle + (1.0f - depth) * 0.5f);
}

const char* CLFO_Imager::divisionName (int k)
{
    return ZuzirNoteValues::name (k);
}
