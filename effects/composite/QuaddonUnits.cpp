/*
 * Registers type 91 with a factory that returns null when the unit's allocation fails, and with
 * lookups that read the static description without building a unit.
 */
#include "effects/composite/QuaddonUnits.h"

#include "effects/composite/QuaddonPump.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

void registerQuaddonUnits()
{
    registerEffectUnitClass(
        91, [](int) -> EffModule* { return new (std::nothrow) EffQuaddonPump(); },
        {[](int k) { return EffQuaddonPump::description().kindAt(k); },
         [](int k) { return EffQuaddonPump::description().defaultAt(k); },
         [](int k, int j, char* text) { return EffQuaddonPump::description().menuText(k, j, text); }});
}
