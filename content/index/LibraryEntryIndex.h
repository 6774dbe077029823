#pragma once

struct SimpleEntryDescriptor;

/**
    What a sample library asks of its object index (the index of one library's
    objects of one kind) when it adds or removes records: the library never owns it.
*/
class LibraryEntryIndex
{
public:
    virtual ~LibraryEntryIndex() = default;

    /** Adds the entry, or replaces the one of the same name and folder; false when it could not. */
    virtual bool addOrReplaceEntry(const SimpleEntryDescriptor& entry) = 0;
    /** Removes the entry of that name and folder, writing the index file with save; false when absent. */
    virtual bool removeEntry(const SimpleEntryDescriptor& entry, bool save) = 0;
};
