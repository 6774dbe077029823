#pragma once

#include "dsp/MinBLEP.h"

#include <cstdint>

/** A quantiser to 4..65536 levels whose steps can be smoothed by a step corrector. */
class BitCrusher
{
public:
    BitCrusher() { setDepth(0.0f); }

    /** levels = 2^(2 + 14 c^3) for c clamped to 0..1 (4 at 0, 65536 at 1). */
    void setDepth(float c);
    /** Forgets the previous step and clears the corrector. */
    void reset();
    /** In place: transparent from 64000 levels on; force near 0 rounds to the nearest level,
        otherwise rounds down and adds force x the band-limited step correction; mix blends
        with the input. */
    void process(float* samples, int count, float force, float mix);

    float levels = 4.0f;
    MinBLEP corrector;
    int32_t lastStep = 0;
};
