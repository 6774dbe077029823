/*
 * Filters each sample through a chain of peaking sections, keeping every band's settings so that
 * all coefficients can be computed again when the rate changes.
 */
#include "effects/zuzir/ZuzirParametricEq.h"

#include <algorithm>

CParametricEq::CParametricEq (unsigned slotMask, int sampleRate) : fs (zuzirRate (sampleRate)), mask (slotMask) {}

void CParametricEq::setPeak (float dB, float frequency, float bandwidth, int slot)
{
    // An out-of-range slot is moved to the nearest valid one, so 7 writes slot 3.
    const int k = std::clamp (slot, 0, kSlots - 1);
    slots[k].gainDb = dB;
    slots[k].frequency = frequency;
    octaves[k] = bandwidth;
    design (k);
}

void CParametricEq::setSampleRate (int sampleRate)
{
    fs = zuzirRate (sampleRate);
    for (int k = 0; k < kSlots; ++k)
        design (k);
}

void CParametricEq::design (int k)
{
    ZuzirEqSection& s = slots[k];
    s.coefficients = ZuzirDesign::peakOctaves (fs, s.frequency, s.gainDb, octaves[k]);
}

float CParametricEq::process (int channel, float x)
{
    x += kZuzirDenormalOffset;
    // The shift binds before the &, so this tests bit k: mask 0x5 runs slots 0 and 2. Each
    // section's output feeds the next.
    for (int k = 0; k < kSlots; ++k)
        if ((mask >> k & 1u) != 0)
            x = slots[k].process (channel, x);
    return x;
}
