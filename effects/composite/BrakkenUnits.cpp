#include "effects/composite/BrakkenUnits.h"

#include "effects/composite/BrakkenRoot.h"
#include "effects/composite/BrakkenSpace.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
/** The control kind of a parameter that chooses a file from a structured menu. */
constexpr int kStructuredMenuKind = 4;
/** The file menu of the units that choose files; the others have none. */
template <class Unit>
bool fileMenuOf(int k, XjString& text)
{
    if constexpr (requires { Unit::writeFileMenu(text); })
    {
        if (Unit::description().kindAt(k) != kStructuredMenuKind) return false;
        Unit::writeFileMenu(text);
        return true;
    }
    return false;
}

template <class Unit>
void add(int type)
{
    registerEffectUnitClass(
        type, [](int) -> EffModule* { return new (std::nothrow) Unit(); },
        {[](int k) { return Unit::description().kindAt(k); }, [](int k) { return Unit::description().defaultAt(k); },
         [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); }, nullptr,
         fileMenuOf<Unit>});
}
} // namespace

void registerBrakkenUnits()
{
    add<EffBrakkenRoot>(95);
    add<EffBrakkenSpace>(96);
}
