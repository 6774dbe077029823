#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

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
};
