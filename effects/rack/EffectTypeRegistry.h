#pragma once

class EffModule;
class XjString;

/*
    The effect types: ids 1..121, 0 and every other id meaning no effect. The
    names, parameter counts, flags and panel layouts are fixed; each type gets its
    unit factory (and its static answers) when its unit class is built. A type
    without a factory builds no unit: its slot stays empty and passes audio through.
*/

/** Number of type ids including 0. */
constexpr int kEffectTypeCount = 122;

/** Makes a new unit of a type; the caller owns it. */
typedef EffModule* (*EffModuleFactory)(int type);

/** What a unit class answers about its type without a unit; any entry may be null. */
struct EffectTypeAnswers
{
    /** Control kind of parameter k (0 knob, 1 menu, 2 switch, ...). */
    int (*paramKind)(int k) = nullptr;
    /** Default value of parameter k. */
    float (*paramDefault)(int k) = nullptr;
    /** Text of item j of the menu of parameter k into text (at least 64 bytes); false when none. */
    bool (*menuItemText)(int k, int j, char* text) = nullptr;
    /** Knob detents of parameter k: up to capacity values into values and the detent mode into mode; the count. */
    int (*knobDetents)(int k, float* values, int capacity, int* mode) = nullptr;
    /** The structured menu of parameter k (nested "menu" elements) into text; false when it has none. */
    bool (*structuredMenu)(int k, XjString& text) = nullptr;
};

/** The kinds of question EffectTypeRegistry::query answers. */
enum EffectInfoQuery
{
    kQueryParamKind = 0,
    kQueryParamCount = 1,
    kQueryDisplayName = 2,
    kQueryAlternativeName = 3,
    kQueryParamDefault = 4,
    kQueryMenuItemText = 5,
    kQueryStructuredMenu = 6,
    kQueryLayout = 7,
    kQueryKnobDetents = 8,
    kQueryRebuild = 9,
    kQueryHeaderSlider = 10
};

/** Entries of a panel layout record. */
constexpr int kEffectLayoutEntries = 15;

/** Static answers about effect types. */
class EffectTypeRegistry
{
public:
    /**
        Answers one question about a type: an int (kinds 0, 1, 9, 10), a text (2, 3, 5; at least
        64 bytes) or a float (4); kind 7 fills the given layout record where the type sets it.
        The outputs are preset to 0, "" and 0.5.
    */
    static void query(int kind, int typeId, int k, int j, int* intOut, char* text, float* floatOut,
                      int* layout = nullptr);
};

/** Gives a type its unit factory and static answers (the unit classes call it); ids outside 1..121 are ignored. */
void registerEffectUnitClass(int type, EffModuleFactory factory, const EffectTypeAnswers& answers = {});
/**
    Gives a type a factory and, when displayName is not null, a display name and header
    flag in place of the fixed ones (for units made only for tests); ids outside 1..121 are ignored.
*/
void registerEffectType(int type, const char* displayName, bool headerSlider, EffModuleFactory factory);

int getEffectParamKind(int typeId, int k);
int getEffectParamCount(int typeId);
/** The display name; "No Effect" for 0 and ids outside 1..121. */
const char* getEffectTypeDisplayName(int typeId);
/** The alternative name (the display name where the type has none). */
const char* getEffectTypeAlternativeName(int typeId);
/** The name the type menus show (the display name). */
const char* getEffectTypeMenuName(int typeId);
float getEffectParamDefault(int typeId, int k);
/** Text of item j of the menu of parameter k; "" when none. */
void getEffectMenuItemText(int typeId, int k, int j, char* text);
/**
    The knob detents of parameter k: up to capacity values (ascending) into values and the detent mode
    (0 sticky, 1 nearest) into mode; the count, 0 when the type has none.
*/
int getEffectKnobDetents(int typeId, int k, float* values, int capacity, int* mode);
/**
    The structured menu description of parameter k (nested "menu" elements with a "name" and entries
    "a0", "a1", ...) into text; false, text untouched, when the type gives none for it.
*/
bool getEffectStructuredMenu(int typeId, int k, XjString& text);
/**
    The value index of the entry named name in the structured menu of parameter k of a type (its leaves
    counted in menu order: a menu's own entries, then each submenu's); -1 when no leaf has that name. The
    menu may list files: not for the audio thread.
*/
int findEffectFileEntry(int typeId, int k, const char* name);
/** Fills the entries of a 15-entry layout record that the type sets; true when it has a layout. */
bool getEffectLayout(int typeId, int* record);
/** 1 for the types whose selection builds a new unit even when the slot holds that type. */
int effectTypeAlwaysRebuilt(int typeId);
/** 1 when the rack page shows parameter 0 of the type in the slot header (1 for ids outside 1..121). */
int effectTypeHasHeaderSlider(int typeId);
/** The class name of a type's unit, "" outside 1..121. */
const char* getEffectTypeClassName(int typeId);
/** The product's build kind (1). */
int effectBuildKind();
/** The first id in 0..121 whose (menu or display) name equals text exactly, else -1. */
int findEffectTypeByName(const char* text, bool menuNames = false);
/** A new unit of the type, null when the type has no unit class yet or the id is outside 1..121. */
EffModule* createEffectUnit(int typeId);

/** Marks a type as one whose units can be bypassed (its preset "Bypass" is index 0). */
void setEffectTypeCanBypass(int type, bool canBypass);
/**
    The index of a named preset in the preset list of the named type: 0 for
    "Bypass" on a type that can be bypassed; -1 when not found. The preset lists
    themselves come with the effect units.
*/
int presetIndexByName(const char* typeName, const char* presetName);
