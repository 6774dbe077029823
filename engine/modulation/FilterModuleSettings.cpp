/*
 * Fills in the owner entries that do not start at zero and compares two settings by their
 * continuous filter values.
 */
#include "engine/modulation/FilterModuleSettings.h"

#include <cmath>

FilterModuleSettings::FilterModuleSettings()
{
    // The in-class initialisers have already zeroed both arrays, so only the non-zero entries are
    // written here.
    ownerSettings[42] = 1.0f;
    ownerSettings[43] = 0.695f;
    ownerSettings[45] = 1.0f;
    ownerSettings[46] = 0.1f;
    ownerExtras[1] = 1.0f;
    ownerExtras[4] = 0.135f;
    ownerExtras[5] = 0.815f;
}

bool FilterModuleSettings::differsFrom(const FilterModuleSettings& a, const FilterModuleSettings& b)
{
    // Switches, types, mix and gain are left out, so a change in those alone returns false.
    const float pairs[][2] = {{a.cutoff, b.cutoff},
                              {a.resonance, b.resonance},
                              {a.variant, b.variant},
                              {a.filter1CutoffOffset, b.filter1CutoffOffset},
                              {a.filter1ResonanceOffset, b.filter1ResonanceOffset},
                              {a.filter1VariantOffset, b.filter1VariantOffset},
                              {a.filter2CutoffOffset, b.filter2CutoffOffset},
                              {a.filter2ResonanceOffset, b.filter2ResonanceOffset},
                              {a.filter2VariantOffset, b.filter2VariantOffset}};
    // 0.5 against 0.5004 counts as equal.
    for (const auto& p : pairs)
        if (std::fabs(p[0] - p[1]) >= 0.001f) return true;
    return false;
}
