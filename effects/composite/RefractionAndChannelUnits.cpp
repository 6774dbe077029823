/*
 * Registers three effect types, giving for each type number a factory and a set of answers drawn
 * from a description table. Types 67 and 97 build the same class and differ in the table handed to
 * both the factory and the answers.
 */
#include "effects/composite/RefractionAndChannelUnits.h"

#include "effects/composite/RefractionDelay.h"
#include "effects/composite/SuperChannel.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
using Describe = const DizurezezDescription& (*)();

/** The registry's answers for the type whose table Table gives. */
template <Describe Table>
EffectTypeAnswers answersOf()
{
    // Table is a template argument, so the lambdas need no capture and look the description up
    // anew at each call.
    EffectTypeAnswers answers;
    answers.paramKind = [](int k) { return Table().kindAt(k); };
    answers.paramDefault = [](int k) { return Table().defaultAt(k); };
    answers.menuItemText = [](int k, int j, char* text) { return Table().menuText(k, j, text); };
    return answers;
}

// The int argument is ignored. The result is null when memory runs out.
template <Describe Table>
EffModule* makeChannel(int)
{
    return new (std::nothrow) EffSuperChannel(Table());
}
} // namespace

void registerRefractionAndChannelUnits()
{
    registerEffectUnitClass(
        65, [](int) -> EffModule* { return new (std::nothrow) EffRefractionDelay(); },
        answersOf<EffRefractionDelay::description>());
    registerEffectUnitClass(67, makeChannel<EffSuperChannel::description>, answersOf<EffSuperChannel::description>());
    registerEffectUnitClass(97, makeChannel<EffSuperChannel::tolmereDescription>,
                            answersOf<EffSuperChannel::tolmereDescription>());
}
