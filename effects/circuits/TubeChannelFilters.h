#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/FilterStack.h"

/**
    The filter stacks of one channel of the tube-distortion circuits: two first-order stacks and
    two mixed stacks around the tube stages, and the single section Q2 at the stage rate. The
    circuit designs them as templates F0..F11 and Q0..Q4 and loads every channel from those.
*/
struct TubeChannelFilters
{
    BilinStack firstA, firstB;
    BiquadStack secondA, secondB;
    BiquadSection q2;

    /** F0-F3 into firstA, F6-F9 into firstB, F4, F5, Q0, Q1 into secondA, F10, F11, Q3, Q4 into
        secondB, and Q2's coefficients and rate into q2; every state is kept. */
    void load (const BilinSection* F, const BiquadSection* Q);
    /** Zeroes the state of every stack and of q2. */
    void clearState();
};
