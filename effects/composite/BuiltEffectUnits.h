#pragma once

/*
    Gives every built effect unit class its type's factory and static answers.
    Each unit family has one register function; registerBuiltEffectUnits calls
    them all once per process.
*/

/** Registers every built unit class with the effect type registry; safe to call again from any thread. */
void registerBuiltEffectUnits();
