/*
 * Passes each sample through a level gate, an optional overdrive, a high-pass and a low-pass
 * section and an output gain. setParameter turns 0..1 controls into native units and at once
 * redoes the filters or gate factor that depend on them; setSampleRate redoes all of these. The
 * filter histories are per channel, but the gate gain and the drive follower are single values, so
 * a call for either channel moves them for both.
 */
#include "effects/zuzir/ZuzirDriver.h"

#include <algorithm>
#include <cmath>

CDriver::CDriver (int sampleRate) : fs (zuzirRate (sampleRate))
{
    // Attack and release times are still 0 here, so their factors can stay at 1 and only the
    // filters need a design.
    designFilters();
}

void CDriver::setParameter (int k, float x)
{
    x = zuzirClamp01 (x);
    switch (k)
    {
        case kLowPass:
            lowPassHz = 100.0 + 21900.0 * x * x;
            designFilters();
            break;
        case kHighPass:
            highPassHz = 20.0 + 9980.0 * x * x;
            designFilters();
            break;
        case kResonance:
            resonance = 0.5 + 2.5 * x;
            designFilters();
            break;
        case kOverdrive:
            drive = x;
            // Over the range the threshold falls by 70 dB: x = 0.5 gives 10^-1.75, about 0.018,
            // with a level of 0.9 * 0.5^10 + 0.1, about 0.101.
            driveThreshold = std::pow (10.0f, -70.0f * x * 0.05f) + kZuzirDenormalOffset;
            driveLevel = 0.9f * std::pow (1.0f - x, 10.0f) + 0.1f;
            break;
        case kGateThreshold: gateThreshold = 0.35f * x * x; break;
        case kGateAttack:
            attackMs = 1.0f + 399.0f * x * x;
            updateAttack();
            break;
        case kGateRelease:
            releaseMs = 50.0f + 3950.0f * x * x;
            updateRelease();
            break;
        // Two slopes that meet at 1: 0.25 gives 0.5, 0.5 gives 1 and 1 gives 3.5.
        case kGain: gain = x < 0.5f ? 2.0f * x : 1.0f + 5.0f * (x - 0.5f); break;
        default: break;
    }
}

float CDriver::getParameter (int k) const
{
    switch (k)
    {
        case kLowPass: return float (lowPassHz * 0.01);
        case kHighPass: return float (highPassHz * 0.01);
        case kResonance: return float (resonance * 0.01);
        case kOverdrive: return drive;
        case kGateThreshold: return gateThreshold;
        case kGateAttack: return attackMs * 0.01f;
        case kGateRelease: return releaseMs * 0.01f;
        case kGain: return gain;
        default: return 0.0f;
    }
}

void CDriver::setSampleRate (int rate)
{
    fs = zuzirRate (rate);
    designFilters();
    updateAttack();
    updateRelease();
}

void CDriver::updateAttack()
{
    // Attack and release times of 0 (never set) leave the gain still.
    attackFactor = attackMs > 0.0f ? std::pow (10.0, 1.0 / (attackMs * 0.001 * fs)) : 1.0;
}

void CDriver::updateRelease()
{
    releaseFactor = releaseMs > 0.0f ? 1.0 / std::pow (10.0, 1.0 / (releaseMs * 0.001 * fs)) : 1.0;
}

void CDriver::designFilters()
{
    highPassCoefficients = ZuzirDesign::highPass (fs, highPassHz, resonance);
    lowPassCoefficients = ZuzirDesign::lowPass (fs, lowPassHz, resonance);
}

// The gain moves by multiplication, so it may never reach 0, from which no attack factor could
// raise it again; a release step to 0.001 or below is therefore dropped.
float CDriver::gate (float u)
{
    if (u >= gateThreshold)
    {
        if (gateGain < 1.0f) gateGain = float (gateGain * attackFactor);
    }
    else
    {
        const float t = float (gateGain * releaseFactor);
        if (t > 0.001f) gateGain = t;
    }
    if (gateThreshold <= 0.01f)
    {
        gateGain = 1.0f;
        return 1.0f;
    }
    return gateGain;
}

float CDriver::process (int c, float x)
{
    const float u = x + kZuzirDenormalOffset;
    const float q = gate (u) + kZuzirDenormalOffset;
    float s = u;
    if (drive > 0.01f)
    {
        const float m = std::fabs (u);
        follower = float (m > follower ? double (m) : m + 0.01 * follower) + kZuzirDenormalOffset;
        // Above the threshold the gain is level / follower, which pulls peaks towards driveLevel;
        // below it the gain is fixed at level / threshold. Both agree at the threshold, so
        // crossing it causes no jump.
        const float k = follower > driveThreshold ? driveLevel / follower : driveLevel / driveThreshold;
        s = (k + kZuzirDenormalOffset) * (u + kZuzirDenormalOffset) + 2e-24f;
    }
    const double v = double (q * s + kZuzirDenormalOffset);
    const double h = highPassState[c].tickGuarded (highPassCoefficients, v);
    const double l = lowPassState[c].tickGuarded (lowPassCoefficients, h + 1e-24);
    return float (l + 1e-24) * gain;
}

void CDriver::clear()
{
    for (int c = 0; c < 2; ++c)
        highPassState[c].clear(), lowPassState[c].clear();
    follower = 0.0f;
}
