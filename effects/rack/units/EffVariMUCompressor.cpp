/*
 * Describes a compressor model to SingleModelUnit through a table pairing each knob's name with
 * its model parameter, and replaces only the texts that need their own form. The knob order
 * differs from the model's, so the two numbers must not be mixed up.
 */
#include "effects/rack/units/EffVariMUCompressor.h"

#include "effects/studio/ModelFactory.h"

#include <cstdio>

namespace
{
const SingleModelUnit::Param kParams[EffVariMUCompressor::kNumParams] = {
    {"Input", 4}, {"Ratio", 2}, {"Sustain", 0}, {"Release", 1}, {"Level", 3},
};

/** Value texts are written into buffers of at least this size. */
constexpr int kTextSize = 64;
} // namespace

EffVariMUCompressor::EffVariMUCompressor()
    : SingleModelUnit ("Precision Compressor", kModelPrecisionCompressor, kParams, kNumParams)
{
    for (int k = 0; k < kNumParams; ++k)
        setParameter (k, paramDefault (k));
}

float EffVariMUCompressor::paramDefault (int k)
{
    // Level starts fully up, the other knobs at their middle.
    return k == kLevel ? 1.0f : 0.5f;
}

void EffVariMUCompressor::getParameterDisplay (int index, char* text, float value)
{
    // Shows the stored knob as 1.0 to 10.0; the default 0.5 reads 5.5.
    if (index == kRatio)
        std::snprintf (text, kTextSize, "%.1f", double (1.0f + 9.0f * getParameter (kRatio)));
    else
        SingleModelUnit::getParameterDisplay (index, text, value);
}

void EffVariMUCompressor::getParameterLabel (int index, char* text)
{
    if (index == kLevel)
        std::snprintf (text, kTextSize, "dB");
    else
        SingleModelUnit::getParameterLabel (index, text);
}
