/*
 * Keeps a list of key-to-note mappings and answers lookups in both directions. Both lookups share
 * one linear scan, so insertion order decides which of several matching entries comes first.
 * Conditional entries are tested against controller values that the owner holds and this class
 * only reads through a pointer, so results can change between calls without any edit to the list.
 */
#include "content/samples/DrumKitKeymap.h"

#include "foundation/ObjectArchive.h"

namespace
{
bool isMidiValue(int value)
{
    // The cast turns negative values into huge ones, so one comparison checks both ends: -1
    // becomes 4294967295 and fails.
    return static_cast<unsigned>(value) <= 127u;
}
} // namespace

int DrumKitKeymap::write(ArchiveElement& element)
{
    element.writeStart("DrumKitKeymap");
    element.endStartTag();
    for (int i = 0; i < entryCount(); ++i)
    {
        const MapEntry& entry = *entryAt(i);
        element.writeStart("MapEntry");
        element.writeInt("Note", entry.note);
        element.writeInt("SK", entry.sourceKey);
        element.writeInt("CCid", entry.ccId);
        element.writeInt("CCmin", entry.ccMin);
        element.writeInt("CCmax", entry.ccMax);
        element.endStartTag();
        element.writeEnd("MapEntry");
    }
    element.writeEnd("DrumKitKeymap");
    return 1;
}

int DrumKitKeymap::read(const ArchiveElement& element)
{
    removeAllEntries();
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("MapEntry") != 0) continue;
        // A fresh entry per child keeps values of the previous element from carrying over.
        MapEntry entry;
        child.getInt("Note", entry.note);
        child.getInt("SK", entry.sourceKey);
        child.getInt("CCid", entry.ccId);
        child.getInt("CCmin", entry.ccMin);
        child.getInt("CCmax", entry.ccMax);
        // The controller number indexes the owner's controller values.
        if (!isMidiValue(entry.note) || !isMidiValue(entry.sourceKey) || (entry.ccId != -1 && !isMidiValue(entry.ccId)))
        {
            RecordLoadReport::refuse("<MapEntry> Note=%d SK=%d CCid=%d refused", entry.note, entry.sourceKey,
                                     entry.ccId);
            // A refused entry is dropped alone; the remaining children are still read and the
            // result stays 1.
            continue;
        }
        entries.append(&entry);
    }
    return 1;
}

int DrumKitKeymap::addEntry(int note, int sourceKey, int ccId, int ccMin, int ccMax)
{
    if (!isMidiValue(note) || !isMidiValue(sourceKey)) return 0;
    // MapEntry lists sourceKey before note, the reverse of this method's parameters.
    const MapEntry entry{sourceKey, note, ccId, ccMin, ccMax};
    return entries.append(&entry) != nullptr ? 1 : 0;
}

void DrumKitKeymap::removeEntry(int note, int sourceKey)
{
    for (int i = 0; i < entryCount(); ++i)
        if (entryAt(i)->sourceKey == sourceKey && entryAt(i)->note == note)
        {
            entries.removeAt(i);
            return;
        }
}

int DrumKitKeymap::entryApplies(const MapEntry& entry) const
{
    // Unconditional entries (-1) also give 0 here, so findEntry tests for -1 before it calls this.
    if (controllerState == nullptr || !isMidiValue(entry.ccId)) return 0;
    const int value = controllerState[entry.ccId];
    return entry.ccMin <= value && value <= entry.ccMax ? 1 : 0;
}

int DrumKitKeymap::findEntry(bool byKey, int value, int index, bool useCondition, MapEntry* entryOut) const
{
    for (int i = 0; i < entryCount(); ++i)
    {
        const MapEntry& entry = *entryAt(i);
        if ((byKey ? entry.sourceKey : entry.note) != value) continue;
        if (useCondition && controllerState != nullptr && entry.ccId != -1 && entryApplies(entry) == 0) continue;
        // Counts down over matches only: with key 36 mapped to 38 and then 40, index 1 skips 38
        // and returns 40.
        if (index-- > 0) continue;
        if (entryOut != nullptr) *entryOut = entry;
        return byKey ? entry.note : entry.sourceKey;
    }
    return -1;
}

int DrumKitKeymap::noteForKey(int sourceKey, int index, bool useCondition, MapEntry* entryOut) const
{
    return findEntry(true, sourceKey, index, useCondition, entryOut);
}

int DrumKitKeymap::keyForNote(int note, int index, bool useCondition, MapEntry* entryOut) const
{
    return findEntry(false, note, index, useCondition, entryOut);
}

void DrumKitKeymap::copyFrom(const DrumKitKeymap& other)
{
    // The list is emptied before copying, so other must be a different keymap. controllerState
    // stays attached to this keymap's own owner.
    entries.removeAll();
    for (int i = 0; i < other.entryCount(); ++i)
        entries.append(other.entryAt(i));
    markModified();
}
