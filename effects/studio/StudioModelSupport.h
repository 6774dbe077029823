#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Oversampler.h"
#include "effects/models/TEffect.h"
#include "effects/studio/TwoBandEq.h"

// Small pieces that the console, tape and equaliser models share.

/** 10^(dB / 20). */
float decibelsToGain (float dB);

/** A detector level in dB: 20 log10(level) + offset, or floorDb below a level of 0.0001. */
float levelToDb (float level, float offset = 0.0f, float floorDb = -10000.0f);

/** Clamps native in place by the entry's range (NaN becomes fallback first) and returns its
    0..1 value, kept within 0..1. */
float clampNativeValue (const ParamDesc& entry, float& native, float fallback);

/** Upsamples 32 samples by the record's factor (64 or 128 out) and keeps the block's tail for
    shiftBlock, so that a later bypass continues the delayed signal without a gap. */
void oversampleBlock (Oversampler& os, float* out, const float* in);

/** Copies the coefficients of a first-order section into a second-order one (b2 = a2 = 0). */
void setFromFirstOrder (BiquadSection& to, const BilinSection& from);

/** Gives to the coefficients and rate of from; to keeps its own state (the second-order
    form is in TwoBandEq.h). */
void copyCoefficients (BilinSection& to, const BilinSection& from);
