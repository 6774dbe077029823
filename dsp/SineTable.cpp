/*
 * Fills one sine table for the whole process and hands each SineTable a pointer to it; call_once
 * makes concurrent first constructions wait until the entries are complete.
 */
#include "dsp/SineTable.h"

#include <cmath>
#include <mutex>
#include <xmmintrin.h>

namespace
{

float sharedSineTable[SineTable::kSize];
std::once_flag sharedSineTableBuilt;

void buildSineTable()
{
    // 1/44100 as a reciprocal estimate refined by one Newton step, as the table was made.
    const float d = float(SineTable::kPeriod);
    const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    const float reciprocal = estimate * (2.0f - d * estimate);
    for (int n = 0; n < SineTable::kPeriod; ++n)
        sharedSineTable[n] = std::sin(float(n) * reciprocal * 6.2831855f);
    // Interpolation reads entry i + 1, so a phase at 2 pi (index about 44100) needs entries past
    // the period.
    for (int i = 0; i < SineTable::kGuard; ++i)
        sharedSineTable[SineTable::kPeriod + i] = sharedSineTable[i];
}

} // namespace

SineTable::SineTable() : scale(7018.733f), table(sharedSineTable)
{
    std::call_once(sharedSineTableBuilt, buildSineTable);
}
