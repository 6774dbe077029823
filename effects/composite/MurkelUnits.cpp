/*
 * Makes the two lo-fi units available to the effect registry. One template builds the whole
 * registration from a unit class: a factory and a set of callbacks that read the class's static
 * description, so that no instance is needed to list its parameters or menus.
 */
#include "effects/composite/MurkelUnits.h"

#include "effects/composite/MurkelChannel.h"
#include "effects/composite/MurkelVerb.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
/** The control kind of a parameter that chooses a file from a structured menu. */
constexpr int kStructuredMenuKind = 4;
template <class Unit>
EffModule* make(int)
{
    // Gives null instead of throwing when memory runs out, so the result can be null.
    return new (std::nothrow) Unit();
}

template <class Unit>
void add(int type)
{
    registerEffectUnitClass(type, make<Unit>,
                            {[](int k) { return Unit::description().kindAt(k); },
                             [](int k) { return Unit::description().defaultAt(k); },
                             [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); },
                             nullptr, [](int k, XjString& text) {
                                 // False tells that the parameter has no file menu, and text is
                                 // then left untouched.
                                 if (Unit::description().kindAt(k) != kStructuredMenuKind) return false;
                                 Unit::writeFileMenu(text);
                                 return true;
                             }});
}
} // namespace

void registerMurkelUnits()
{
    add<EffMurkelChannel>(93);
    add<EffMurkelVerb>(94);
}
