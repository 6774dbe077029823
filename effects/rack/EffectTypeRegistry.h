#pragma once

class EffModule;

/*
    The registry of effect types: ids 1..121 (0 is no effect), each with a
    display name, a header-slider flag and a factory. Types whose unit class is
    not built yet have a name and no factory; their slots stay empty and pass
    audio through.
*/

/** Number of type ids including 0. */
constexpr int kEffectTypeCount = 122;

/** Makes a new unit of a type; the caller owns it. */
typedef EffModule* (*EffModuleFactory)(int type);

/** Registers (or replaces) a type's name, header-slider flag and factory; ids outside 1..121 are ignored. */
void registerEffectType(int type, const char* displayName, bool headerSlider, EffModuleFactory factory);
/** The display name of a type; "" for 0, an unknown or an unnamed type. */
const char* getEffectTypeDisplayName(int type);
/** Whether the type shows a header slider. */
bool effectTypeHasHeaderSlider(int type);
/** The type whose display name equals name, -1 when none. */
int findEffectTypeByName(const char* name);
/** A new unit of the type, null when the type has no factory. */
EffModule* createEffectUnit(int type);
/** Marks a type as one whose units can be bypassed (its preset "Bypass" is index 0). */
void setEffectTypeCanBypass(int type, bool canBypass);
/**
    The index of a named preset in the preset list of the named type: 0 for
    "Bypass" on a type that can be bypassed; -1 when not found. The preset lists
    themselves come with the effect units.
*/
int presetIndexByName(const char* typeName, const char* presetName);
