/*
 * Precomputes the sine, its entry-to-entry differences and the fractions so that a read costs one
 * multiply and one add, and turns rates and phase offsets into fixed-point units.
 */
#include "effects/studio/CWavetableFPOsc.h"

#include <cmath>

CWavetableFPOsc::CWavetableFPOsc()
    : sineTable(new float[kTableSize]), diffTable(new float[kTableSize]), fracTable(new float[kTableSize])
{
    fillTables();
}

void CWavetableFPOsc::fillTables()
{
    for (int i = 0; i < kTableSize; ++i)
    {
        sineTable[i] = float(0.5 + 0.5 * std::sin(6.283185307 * double(i) / double(kTableSize)));
        fracTable[i] = float(i) / float(kTableSize);
    }
    for (int i = 0; i < kTableSize - 1; ++i)
        diffTable[i] = sineTable[i + 1] - sineTable[i];
    // The last difference leads back to entry 0, so interpolation crosses the cycle's end without
    // a jump.
    diffTable[kTableSize - 1] = sineTable[0] - sineTable[kTableSize - 1];
}

void CWavetableFPOsc::setSampleRate(float fs)
{
    // increment is left alone, so setFrequency() must follow a rate change.
    if (fs > 0.0f) unitsPerHz = float(kUnitsPerCycle) / fs;
}

void CWavetableFPOsc::setFrequency(float hz)
{
    // 1 Hz at 44100 is 380.4 units and steps by 380.
    const double units = double(hz) * double(unitsPerHz);
    // A NaN or absurd rate stops the oscillator rather than reaching an undefined conversion.
    const int64_t whole = std::isfinite(units) && std::fabs(units) < 9.0e18 ? int64_t(units) : 0;
    increment = int32_t(uint32_t(uint64_t(whole)));
}

void CWavetableFPOsc::setPhase(uint32_t base, float x)
{
    const double offset = double(x) * 8388608.0;
    const int64_t whole = std::isfinite(offset) && std::fabs(offset) < 9.0e18 ? int64_t(offset) : 0;
    phase = base + uint32_t(uint64_t(whole));
}
