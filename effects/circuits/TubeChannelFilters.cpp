/*
 * Distributes a circuit's filter designs over the four-lane stacks and the single section of one
 * channel, and clears their histories.
 */
#include "effects/circuits/TubeChannelFilters.h"

// F must hold 12 sections and Q 5.
void TubeChannelFilters::load (const BilinSection* F, const BiquadSection* Q)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        firstA.setBilinSection (lane, F[lane].coefficients());
        firstB.setBilinSection (lane, F[6 + lane].coefficients());
    }
    secondA.setBilinSection (0, F[4].coefficients());
    secondA.setBilinSection (1, F[5].coefficients());
    secondA.setBiquadSection (2, Q[0].coefficients());
    secondA.setBiquadSection (3, Q[1].coefficients());
    secondB.setBilinSection (0, F[10].coefficients());
    secondB.setBilinSection (1, F[11].coefficients());
    secondB.setBiquadSection (2, Q[3].coefficients());
    secondB.setBiquadSection (3, Q[4].coefficients());
    // Copied field by field because assigning the whole section would also replace its running
    // state; the rate goes along with the coefficients.
    q2.b0 = Q[2].b0;
    q2.b1 = Q[2].b1;
    q2.b2 = Q[2].b2;
    q2.a1 = Q[2].a1;
    q2.a2 = Q[2].a2;
    q2.fs = Q[2].fs;
}

void TubeChannelFilters::clearState()
{
    firstA.clearState();
    firstB.clearState();
    secondA.clearState();
    secondB.clearState();
    q2.clearState();
}
