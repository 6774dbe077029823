#pragma once

/** One entry of the display table of modulation targets. */
struct ModTargetTableEntry
{
    /** The registered target's key; a key beginning "A " names a layer target, the letter standing for the layer. */
    const char* key;
    /** The name the editor shows. */
    const char* name;
    /** The value the target's parameter has in a new patch. */
    float defaultValue;
    /** Non-zero for an entry of the extended set. */
    int flag;
};

/**
    The display table of the part's modulation targets, in the order the editor's target menus
    list them: key, display name, default value and extended-set flag of each.
*/
namespace ModTargetTable
{
/** Number of entries. */
int count();
/** Entry i (0 .. count() - 1); the first entry for an index outside. */
const ModTargetTableEntry& entry(int i);
/** The index of the entry whose display name is name, -1 when none. */
int indexOfName(const char* name);
/** Whether the entry's key names a layer target ("A " and the rest). */
bool isLayerKey(const char* key);
} // namespace ModTargetTable
