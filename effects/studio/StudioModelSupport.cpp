/*
 * Gives the studio models shared arithmetic for levels and parameter values, the upsampling step
 * of a block, and copying of filter coefficients that leaves the filter's running state alone.
 */
#include "effects/studio/StudioModelSupport.h"

#include "effects/models/BilinSection.h"
#include "effects/models/SampleBlock.h"

#include <algorithm>
#include <cmath>

float decibelsToGain (float dB)
{
    return std::pow (10.0f, dB * 0.05f);
}

float levelToDb (float level, float offset, float floorDb)
{
    // NaN and non-positive levels read as the floor, never as log10 of them.
    if (! (level >= 0.0001f)) return floorDb;
    return 20.0f * std::log10 (level) + offset;
}

float clampNativeValue (const ParamDesc& entry, float& native, float fallback)
{
    if (std::isnan (native)) native = fallback;
    const float norm = entry.range.toNormalized (native);
    // The range conversion can itself give NaN, which clamp would let through, so it becomes 0.
    return std::isnan (norm) ? 0.0f : std::clamp (norm, 0.0f, 1.0f);
}

void oversampleBlock (Oversampler& os, float* out, const float* in)
{
    const int d = os.latency();
    // With a latency of 3 and 32-sample blocks this keeps in[29] to in[31].
    for (int k = 0; k < d; ++k)
        os.shiftHistory[k] = in[kBlockSize - d + k];
    if (os.mode == 4)
    {
        // Two doublings, each with its own state: 32 samples become 64 in upBuffer, then 128 in
        // out.
        upsample2xAllpass (os.upState1, os.upBuffer, in, kBlockSize);
        upsample2xAllpass4 (os.upState2, out, os.upBuffer, 2 * kBlockSize);
    }
    else
    {
        upsample2xAllpass (os.upState1, out, in, kBlockSize);
    }
}

void setFromFirstOrder (BiquadSection& to, const BilinSection& from)
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = 0.0f;
    to.a1 = from.a1;
    to.a2 = 0.0f;
}

void copyCoefficients (BilinSection& to, const BilinSection& from)
{
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}
