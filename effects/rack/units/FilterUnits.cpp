/*
 * Makes five filter-type effects available to the rack by handing the registry, for each type
 * number, a function that creates the unit and a set of static answers about its parameters.
 * Because the answers are static functions, parameter kinds, defaults and menu texts can be had
 * without building a unit.
 */
#include "effects/rack/units/FilterUnits.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/EnvelopeFilter.h"
#include "effects/rack/units/PowerFilter.h"
#include "effects/rack/units/QuadResonators.h"
#include "effects/rack/units/ToxicSmasher.h"
#include "effects/rack/units/VowelFilter.h"

namespace
{
// These numbers are the keys the units are registered under, so two units must not share one.
constexpr int kTypePowerFilter = 14;
constexpr int kTypeFormantFilter = 15;
constexpr int kTypeQuadResonators = 49;
constexpr int kTypeEnvelopeFilter = 50;
constexpr int kTypeToxicSmasher = 51;

// Answers false for any parameter and leaves the text untouched; it serves the unit here that
// offers no menu of its own.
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
    // The factory ignores its int argument and returns a fresh object through a raw pointer, so
    // whoever asks for the unit has to take ownership.
    registerEffectUnitClass(kTypePowerFilter, [](int) -> EffModule* { return new PowerFilter(); }, power);

    EffectTypeAnswers vowel;
    vowel.paramKind = VowelFilter::paramKind;
    vowel.paramDefault = VowelFilter::paramDefault;
    vowel.menuItemText = noMenu;
    registerEffectUnitClass(kTypeFormantFilter, [](int) -> EffModule* { return new VowelFilter(); }, vowel);

    EffectTypeAnswers resonators;
    resonators.paramKind = QuadResonators::paramKind;
    resonators.paramDefault = QuadResonators::paramDefault;
    resonators.menuItemText = QuadResonators::menuItemText;
    registerEffectUnitClass(kTypeQuadResonators, [](int) -> EffModule* { return new QuadResonators(); },
                            resonators);

    EffectTypeAnswers envelope;
    envelope.paramKind = EnvelopeFilter::paramKind;
    envelope.paramDefault = EnvelopeFilter::paramDefault;
    envelope.menuItemText = EnvelopeFilter::menuItemText;
    registerEffectUnitClass(kTypeEnvelopeFilter, [](int) -> EffModule* { return new EnvelopeFilter(); }, envelope);

    EffectTypeAnswers smasher;
    smasher.paramKind = ToxicSmasher::paramKind;
    smasher.paramDefault = ToxicSmasher::paramDefault;
    smasher.menuItemText = ToxicSmasher::menuItemText;
    registerEffectUnitClass(kTypeToxicSmasher, [](int) -> EffModule* { return new ToxicSmasher(); }, smasher);
}
