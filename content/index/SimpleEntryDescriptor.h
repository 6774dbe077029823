#pragma once

#include "content/index/AttributeValueGroup.h"
#include "foundation/XjString.h"

#include <mutex>

class ArchiveElement;
struct SimpleEntryDescriptor;

/** Finds the folder of a named object when a descriptor is read from a document (master and part engines). */
class SimpleEntryDescriptorPathCallback
{
public:
    virtual ~SimpleEntryDescriptorPathCallback() = default;
    /** Fills folder with the folder of the descriptor's object in library; false when it cannot be found. */
    virtual bool resolvePath(const char* library, SimpleEntryDescriptor& entry, XjString& folder) = 0;
};

/**
    The identity of one browsable object as the object index stores it: its name
    (file name without extension), its library's name, the folder holding its
    file (absolute, '/' separators) and its attribute pairs. The operations below
    take the descriptor's lock; the fields themselves are plain.
*/
struct SimpleEntryDescriptor
{
    XjString name{nullptr};
    XjString library{nullptr};
    XjString folderPath{nullptr};
    AttributeValueGroup attributes;
    /** Guards the four fields for the operations below. */
    mutable std::recursive_mutex lock;

    SimpleEntryDescriptor() = default;
    /** A field-for-field copy, taken under the source's lock. */
    SimpleEntryDescriptor(const SimpleEntryDescriptor& other);
    SimpleEntryDescriptor& operator=(const SimpleEntryDescriptor& other);

    /** Empties the name, library, folder and pairs. */
    void clear();
    /**
        Copies name, library and folder, and the pairs through their text form (order and reserved
        characters survive; blanks and empty values go as parsing treats them). Null: nothing.
        Takes this lock, then the source's.
    */
    void copyFrom(const SimpleEntryDescriptor* source);
    /** The folder joined with the name, plus "." and the extension when given. */
    void getFilePath(const char* extension, XjString& out) const;
    /** Same name and library, byte for byte; false for null. Takes no lock. */
    bool matches(const SimpleEntryDescriptor* other) const;
    /** Name from the path's last component without extension; folder from its parent. */
    void setFromPath(const char* path);
    /**
        Writes or reads the attributes "name", "library" and (when withAttributes, writing) the
        attribute text of the current element. Reading takes "partName" for a missing "name" and
        resolves the folder through the callback (called without the lock); without a callback, or
        when it fails, the folder is empty.
    */
    void archive(ArchiveElement& element, bool writing, bool withAttributes, SimpleEntryDescriptorPathCallback* callback);
    /** formatValues of the pairs (all values). Takes no lock. */
    void formatAttributeValues(const char* attribute, const char* label, XjString& out, bool upperCaseLabel,
                               int ending) const;
    /** Writes the pairs' metadata text to folder/name.txt; false when the file cannot be created. */
    bool writeMetadataText();
};
