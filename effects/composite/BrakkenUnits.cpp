#include "effects/composite/BrakkenUnits.h"

#include "effects/composite/BrakkenRoot.h"
#include "effects/composite/BrakkenSpace.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
template <class Unit>
void add(int type)
{
    registerEffectUnitClass(
        type, [](int) -> EffModule* { return new (std::nothrow) Unit(); },
        {[](int k) { return Unit::description().kindAt(k); }, [](int k) { return Unit::description().defaultAt(k); },
         [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); }});
}
} // namespace

void registerBrakkenUnits()
{
    add<EffBrakkenRoot>(95);
    add<EffBrakkenSpace>(96);
}
