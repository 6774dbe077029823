#pragma once

#include <cstdint>

// The circuit models' glide lives in its own namespace: the DSP toolkit has a different
// record of the same name (SmoothingRecords.h), and the two must not meet at link time.
namespace circuit
{

/** A control value that moves toward its target one small step per 32-frame block, so that
    owners can redesign filters without zipper noise. The owner sets target and active. */
struct ParameterGlide
{
    float value = 0.0f;
    float target = 0.0f;
    uint8_t active = 0;
    /** 1: steps by the factor 1.005; otherwise additive steps. */
    int ratioMode = 0;
    /** Additive step 0.01 when non-zero, else 0.001. */
    int coarse = 0;

    /** One step; true when the glide was active (including the step that lands on target). */
    bool step();
};
} // namespace circuit
