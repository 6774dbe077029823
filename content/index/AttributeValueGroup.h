#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

class ArchiveElement;

/**
    An ordered list of attribute name/value pairs describing a browsable object
    (such as Category=Bass), with its one-line text form: pairs written "name=value;",
    where ';' inside a name or value is written '^' and '=' is written '~' (the
    escape characters themselves doubled). Names may repeat. Held unescaped in
    memory. No lock of its own: a free-standing group belongs to one thread.
*/
class AttributeValueGroup
{
public:
    /** Attribute names; names[i] pairs with values[i]. */
    XjStringListWithStringPool names;
    XjStringListWithStringPool values;

    AttributeValueGroup() = default;
    virtual ~AttributeValueGroup() = default;

    /**
        Adds a pair; ignored when name or value is null or empty. Single-valued, every
        pair of that name (any case) is removed first; multi-valued, the pair is
        appended unless an equal pair (any case) is present.
    */
    void add(const char* name, const char* value, bool multiValued);
    /** Removes every pair whose name equals name in any case, the last first. */
    void removeName(const char* name);
    /**
        With a value: removes the first pair whose name and value equal them (any case); without:
        removes every pair whose name equals name byte for byte.
    */
    void remove(const XjString& name, const XjString* value);
    /** A pair with that name (and, when given, that value), any case. */
    bool contains(const char* name, const char* value) const;
    /** Adds every distinct name to out in first-appearance order (out's own add-if-absent test decides). */
    void getNames(XjStringList& out) const;
    /** Adds every distinct value of the pairs named name (any case) to out, in pair order. */
    void getValues(const char* name, XjStringList& out) const;
    /** The first value of name into value (empty when none); its pair index, -1 when the name is absent. */
    int getFirstValue(const char* name, XjString& value) const;
    /** Orders the pairs by name (any case); pairs of equal names keep their order. */
    void sortByName();
    /**
        Appends a display line of attribute's distinct values: "LABEL: " (label upper-cased with
        upperCaseLabel, nothing without a label), the values joined by ", " (only the last with
        lastOnly), then "\n" for ending 1, ", " for ending 0 and nothing else; nothing without values.
    */
    void formatValues(const char* attribute, const char* label, XjString& out, bool upperCaseLabel, int ending,
                      bool lastOnly) const;
    /** Sorts the pairs by name and writes "name: value\r" per pair but location ones; false when not created. */
    bool writeMetadataText(const char* path);
    /**
        Writing: an element "ATTRIB_VALUE_DATA" whose attribute of that name holds the text without
        location pairs. Reading: the attribute's text (replacing all pairs), or no pairs without it.
    */
    void archiveAsElement(ArchiveElement& element, bool writing);
    /**
        Reads "<baseName>.txt" (or "metadata.txt"), else "Metadata.txt", else "metadata.txt" in folder:
        "Name: value" lines (a value runs on until a line holding ':'), at most 9,999 bytes; appends
        their attribute text (a "size" pair only with importSize) to out. False when no file or no ':'.
    */
    static bool importMetadataText(const char* folder, XjString& out, const char* baseName, bool importSize);
    /** Removes pair index (nothing when out of range). */
    void removeAt(int index);
    void clear();
    int count() const { return names.count; }
    /** Copies pair index; false when out of range or an out string is missing. */
    bool getAt(int index, XjString* nameOut, XjString* valueOut) const;
    /** The first pair with that name and value (any case), or -1. */
    int indexOf(const char* name, const char* value) const;

    /** Appends the text form of the pairs (location attributes only withLocation) to out. */
    void toText(XjString& out, bool withLocation) const;
    /**
        Parses text into the group: replaceAll clears it first, otherwise only the
        location pairs are kept. Pieces without a name or a value are skipped;
        blanks before a name and after '=' are dropped, as is one trailing blank or
        line end of a value.
    */
    void fromText(const char* text, bool replaceAll);

    /** "Library", "Directory" or any name containing "Category" (any case): where an object lies. */
    static bool isLocationAttribute(const char* name);
    /** Names that are no user tags: location names, "_..." names, "Sublayer_1".."6", "Osc Type" (withOscType) and
     * the fixed set of descriptive names ("Rtng", "Project", "Description" ...). */
    static bool isHiddenAttributeName(const char* name, bool withOscType);
};
