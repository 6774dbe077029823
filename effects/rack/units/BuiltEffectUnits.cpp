#include "effects/rack/units/BuiltEffectUnits.h"

#include "effects/rack/units/DelayAndReverbUnits.h"

#include <mutex>

namespace
{
// One line per unit family; each family's register function sits beside its units.
void registerAllFamilies()
{
    registerDelayAndReverbUnits();
}
} // namespace

void registerBuiltEffectUnits()
{
    static std::once_flag once;
    std::call_once(once, registerAllFamilies);
}
