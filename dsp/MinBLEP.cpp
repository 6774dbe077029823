/*
 * Fills the correction ring from a step table chosen through the virtual stepTable, so a derived
 * class changes only the shape of the transition. The samples are later taken from readPosition
 * on, one at a time.
 */
#include "dsp/MinBLEP.h"

#include <cmath>
#include <mutex>

MinBLEP::StepTable MinBLEP::stepTable() const
{
    return {kStepData, kStepLength};
}

void MinBLEP::clear()
{
    // Old ring values can stay, because addStep overwrites slots beyond pending.
    readPosition = 0;
    pending = 0;
}

void MinBLEP::addStep(float amplitude, float fraction)
{
    const StepTable table = stepTable();
    // Outside 0..1 the walk below would leave the table.
    fraction = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
    const float s = fraction * float(kPointsPerSample);
    int k = int(s);
    const float frac = float(std::fmod(double(s), 1.0));
    // 2048 / 64 - 1 = 31 entries. Even fraction = 1 starts at k = 64 and ends reading index 1985,
    // inside the table.
    const int count = table.length / kPointsPerSample - 1;

    int position = readPosition;
    for (int i = 0; i < count; ++i, k += kPointsPerSample)
    {
        const float* t = table.values;
        const float v = t[k] + (t[k + 1] - t[k]) * frac;
        if (i < pending)
            ring[position] += (1.0f - v) * amplitude;
        else
            ring[position] = (v - 1.0f) * amplitude;
        if (++position == ringSize) position = 0;
    }
    pending = count;
}

MinBLEP::StepTable MinBLEPNormSinusoid::stepTable() const
{
    static float table[kStepLength];
    static std::once_flag built;
    // The table is shared by all instances; concurrent first callers wait until it is filled.
    std::call_once(built,
                   []
                   {
                       for (int i = 0; i < kStepLength; ++i)
                           table[i] = float(0.5 - 0.5 * std::cos(M_PI * i / double(kStepLength - 1)));
                   });
    return {table, kStepLength};
}
