/*
 * Builds inner effect units and fills their parameters through setParameter, handing ownership to
 * the caller.
 */
#include "effects/composite/LfoInnerUnits.h"

#include "effects/rack/units/EffChorus.h"
#include "effects/rack/units/PowerFilter.h"

#include <algorithm>

void seedInnerUnit(EffModule& unit, const float* seeds, float (*defaultOf)(int))
{
    const int n = std::min(unit.getNumParams(), EffModule::kMaxParameters);
    // A negative seed means "use the default", and a NaN seed fails the comparison and does the
    // same. The seeds array must hold at least n values.
    for (int j = 0; j < n; ++j)
        unit.setParameter(j, seeds[j] >= 0.0f ? seeds[j] : defaultOf(j));
}

std::unique_ptr<EffModule> makeSeededChorus(const float* seeds)
{
    auto unit = std::make_unique<EffChorus>();
    unit->reset();
    seedInnerUnit(*unit, seeds, [](int) { return 0.5f; });
    return unit;
}

std::unique_ptr<EffModule> makeSeededPowerFilter(const float* seeds)
{
    auto unit = std::make_unique<PowerFilter>();
    seedInnerUnit(*unit, seeds, PowerFilter::paramDefault);
    return unit;
}
