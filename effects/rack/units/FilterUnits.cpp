#include "effects/rack/units/FilterUnits.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/PowerFilter.h"
#include "effects/rack/units/VowelFilter.h"

namespace
{
constexpr int kTypePowerFilter = 14;
constexpr int kTypeFormantFilter = 15;

bool noMenu(int, int, char*)
{
    return false;
}
} // namespace

void registerFilterUnits()
{
    EffectTypeAnswers power;
    power.paramKind = PowerFilter::paramKind;
    power.paramDefault = PowerFilter::paramDefault;
    power.menuItemText = PowerFilter::menuItemText;
    registerEffectUnitClass(kTypePowerFilter, [](int) -> EffModule* { return new PowerFilter(); }, power);

    EffectTypeAnswers vowel;
    vowel.paramKind = VowelFilter::paramKind;
    vowel.paramDefault = VowelFilter::paramDefault;
    vowel.menuItemText = noMenu;
    registerEffectUnitClass(kTypeFormantFilter, [](int) -> EffModule* { return new VowelFilter(); }, vowel);
}
