#pragma once

#include "content/samples/DatabaseRecord.h"

/** One mapping of a keymap: an incoming key plays a note, optionally while a controller lies in a range. */
struct MapEntry
{
    int32_t sourceKey = -1;
    int32_t note = -1;
    /** Controller of the condition; -1 = unconditional. */
    int32_t ccId = -1;
    int32_t ccMin = 0;
    int32_t ccMax = 127;
};

/**
    Maps incoming MIDI keys to the notes a kit plays: a key may trigger several
    notes, a note may be reached from several keys, and an entry may apply only
    while a controller lies inside a value range.
*/
class DrumKitKeymap : public LoadableDBobject
{
public:
    /** The mappings (MapEntry) in insertion order. */
    XjDynArray entries{static_cast<int>(sizeof(MapEntry))};
    /** The owner's current controller values (128), read for conditional entries; null when not attached. */
    const int* controllerState = nullptr;

    explicit DrumKitKeymap(const char* keymapName = "dummyName") : LoadableDBobject(keymapName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKitKeymap"; }
    DatabaseRecord* create() const override { return new DrumKitKeymap(); }

    /** 0 when note or sourceKey lies outside 0..127; else appends and 1. */
    int addEntry(int note, int sourceKey, int ccId, int ccMin, int ccMax);
    /** Removes the first entry with this source key and note. */
    void removeEntry(int note, int sourceKey);
    /** The index-th entry of sourceKey's note (conditions honoured with useCondition), or -1. */
    int noteForKey(int sourceKey, int index, bool useCondition, MapEntry* entryOut) const;
    /** The index-th entry of note's source key, or -1. */
    int keyForNote(int note, int index, bool useCondition, MapEntry* entryOut) const;
    /** 1 when controllers are attached, the entry is conditional and its controller lies in range. */
    int entryApplies(const MapEntry& entry) const;
    void removeAllEntries() { entries.removeAll(); }
    int entryCount() const { return entries.count; }
    /** Entry i, or null outside the list. */
    const MapEntry* entryAt(int i) const { return static_cast<const MapEntry*>(entries.at(i)); }
    void copyFrom(const DrumKitKeymap& other);

private:
    int findEntry(bool byKey, int value, int index, bool useCondition, MapEntry* entryOut) const;
};
