/*
 * Puts two unit types into the effect registry and lets other units read tables and defaults back
 * out of it. Each registration passes a factory plus callbacks that forward to the unit class's
 * static description. The two lookups call registerBuiltEffectUnits before they read.
 */
#include "effects/composite/DelvinUnits.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/DelvinEcho.h"
#include "effects/composite/DelvinFire.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/StudioTableUnit.h"

#include <new>

namespace
{
template <class Unit>
void add(int type, int (*knobDetents)(int, float*, int, int*) = nullptr)
{
    // The nothrow new yields null when memory runs out, so users of the factory have to expect
    // null.
    registerEffectUnitClass(type, [](int) -> EffModule* { return new (std::nothrow) Unit(); },
                            {[](int k) { return Unit::description().kindAt(k); },
                             [](int k) { return Unit::description().defaultAt(k); },
                             [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); },
                             knobDetents});
}

/** The echo's "Pitch" knob rests on the 25 semitones from -12 to +12 (k / 24), sticky between them. */
int echoPitchDetents(int k, float* values, int capacity, int* mode)
{
    constexpr int kPitch = 9, kSemitones = 25;
    if (k != kPitch) return 0;
    *mode = 0;
    const int count = capacity < kSemitones ? capacity : kSemitones;
    // Position 12 gives 12 / 24 = 0.5, the unshifted pitch; a smaller buffer receives the lowest
    // semitones first.
    for (int i = 0; i < count; ++i) values[i] = float(i) / float(kSemitones - 1);
    return count;
}
} // namespace

void registerDelvinUnits()
{
    add<EffDelvinFire>(89);
    add<EffDelvinEcho>(90, echoPitchDetents);
}

const StudioUnitTable& registeredStudioTable(int type)
{
    registerBuiltEffectUnits();
    // The result is dereferenced at once, so type must be one that has a studio table.
    return *StudioTableUnit::tableFor(type);
}

template <int Type>
float registryDefault(int k)
{
    registerBuiltEffectUnits();
    return getEffectParamDefault(Type, k);
}

// The template body lives in this file, so a further type needs its own instantiation here to
// link.
template float registryDefault<68>(int);
template float registryDefault<69>(int);
template float registryDefault<74>(int);
template float registryDefault<76>(int);
template float registryDefault<78>(int);
template float registryDefault<101>(int);
template float registryDefault<102>(int);
template float registryDefault<103>(int);
template float registryDefault<104>(int);
