/*
 * Picks each band's filter shape from its Q, whose two end positions select a shelf or a pass
 * filter instead of a bell. set stores values by place, designTwoBandEq turns them into
 * coefficients, and copyCoefficients hands a design to another section without disturbing its
 * running signal.
 */
#include "effects/studio/TwoBandEq.h"

#include <cmath>

void designTwoBandEq(BiquadSection& band1, BiquadSection& band2, bool active, const TwoBandEqSettings& s)
{
    if (!active)
    {
        band1.setIdentity();
        band2.setIdentity();
        return;
    }
    constexpr float kLowestQ = 0.20001f, kHighestQ = 19.99999f;
    if (s.q1 < kLowestQ)
        band1.setLowShelf(s.gain1, s.frequency1, 0.7f, 0.7f);
    else if (s.q1 > kHighestQ)
    {
        // Here the gain sets the damping instead of a level: 0 dB gives 0.707, +15 dB about 0.224
        // and -15 dB about 2.24.
        band1.setHighPass(s.frequency1, std::pow(0.1f, s.gain1 / 30.0f) * 0.707f);
        band1.setGainDb(9.0f * s.normalisedFrequency1);
    }
    else
        band1.setPeak(s.gain1, s.frequency1, s.q1);

    if (s.q2 < kLowestQ)
        band2.setHighShelf(s.gain2, s.frequency2, 0.7f, 0.7f);
    else if (s.q2 > kHighestQ)
        band2.setLowPass(s.frequency2, std::pow(0.1f, s.gain2 / 30.0f) * 0.707f);
    else
        band2.setPeak(s.gain2, s.frequency2, s.q2);
}

void copyCoefficients(BiquadSection& to, const BiquadSection& from)
{
    // Saved first, because the assignment overwrites the history too.
    const BiquadSection state = to;
    to = from;
    to.x1 = state.x1;
    to.x2 = state.x2;
    to.y1 = state.y1;
    to.y2 = state.y2;
}

bool TwoBandEqSettings::set(int place, float native, float normalised)
{
    switch (place)
    {
        case 0: gain1 = native; break;
        case 1:
            frequency1 = native;
            normalisedFrequency1 = normalised;
            break;
        case 2: q1 = native; break;
        case 3: gain2 = native; break;
        case 4: frequency2 = native; break;
        case 5: q2 = native; break;
        default: return false;
    }
    return true;
}
