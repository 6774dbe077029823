#pragma once

/*
    Gives every built effect unit class its type's factory and static answers, and the
    voices' filter modules the factory of their effect-unit filter types. Each unit family
    has one register function; registerBuiltEffectUnits calls them all once per process.
    Every program that builds a part calls it at its start.
*/

/** Registers every built unit class with the effect type registry; safe to call again from any thread. */
void registerBuiltEffectUnits();
