#pragma once

#include <cstdint>

/** A level limiter with exponential attack and release smoothing. Owners call reset and,
    where they use the limiter, setAmount before processing. */
class SoftSaturator
{
public:
    SoftSaturator() = default;

    /** level = x, decay and release factors 0.75, makeup 1. */
    void reset(float x);
    /** Clamps a to 0.01..0.99 (0.99 also disables the limiter); level = 2a/3, base level a/2. */
    void setAmount(float a);
    void setDrive(float d) { makeup = d; }
    void setSymmetry(float s) { symmetry = s; }
    /** Decay and release factors = min(s, 0.99); level back to the base level. */
    void setSoftness(float s);
    /** One sample through the limiter. */
    float processSample(float x);

    float baseLevel = 1.0f;
    float level = 1.0f;
    float makeup = 1.0f;
    float symmetry = 0.0f;
    int32_t attackFlag = 0;
    float attackFactor = 0.0f;
    float decayFactor = 0.0f;
    float releaseFactor = 0.0f;
    float lastOutput = 0.0f;
    float releaseOffset = 0.0f;
    int32_t enabled = 0;
    float amount = 0.0f;
};
