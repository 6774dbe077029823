#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

/**
    A list of strings that it owns: an XjDynArray whose elements are XjString pointers.

    Every non-null element points to a string that the list created and deletes.
    Lists are copied with assign; copyFrom does nothing.
*/
class XjStringList : public XjDynArray
{
public:
    XjStringList();
    /** A copy of every string of other. */
    XjStringList(const XjStringList& other);
    ~XjStringList() override;

    /** assign(other, true); nothing when assigning to itself. */
    XjStringList& operator=(const XjStringList& other);

    //==============================================================================
    /** Deletes every string, then frees the storage. */
    void removeAll() override;
    /** Does nothing: lists are copied with assign. */
    void copyFrom(const XjArray& other) override;
    /** element points to an XjString pointer; appends a copy of that string. */
    void* append(const void* element) override;
    /** Deletes string i and moves the later ones down. */
    void removeAt(int i) override;

    /** Appends a new string holding text. */
    virtual void add(const char* text);
    /** With copy, appends a copy; without, appends only when no equal string is present. */
    virtual void addString(const XjString* string, bool copy);
    /** 1 without adding when the text counts as present (or is null); else adds it and returns 0. */
    virtual int addUniqueText(const char* text, bool loose);
    virtual int addUniqueString(const XjString* string, bool loose);

    //==============================================================================
    /** String i, or null when out of range. */
    XjString* at(int i) const;
    /** String i, or null outside 0 to count - 1. */
    XjString* stringAt(int i) const;
    /** The array of string pointers. */
    XjString** data() const;
    /** Address of pointer i, unchecked. */
    XjString** slot(int i) const;

    /** addString(string, true). */
    void addCopy(const XjString* string);

    // The list forms below hide the raw element forms of the array on purpose:
    // those would store string pointers the list does not own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    /** addString of every string of other, in order. */
    void appendAll(const XjStringList& other, bool copy);
    /** removeAll, then appendAll. */
    void assign(const XjStringList& other, bool copy);
    /** Pads with empty strings until count > i, then stores a new string holding text at i. */
    void setAt(int i, const char* text);
    void setAt(int i, const XjString& string);

    /** Index of the first string equal to the text, or -1. */
    int indexOf(const XjString* string, bool noCase) const;
    int indexOfText(const char* text, bool noCase) const;
#pragma GCC diagnostic pop
    /** 1 when the counts or any string at the same index differ, else 0. */
    int differs(const XjStringList& other) const;
    /** Number of strings of other that occur in this list. */
    int countCommon(const XjStringList& other) const;
    /** Removes every string equal to text; true when any was removed. */
    bool removeAllMatching(const char* text);
    bool removeAllMatching(const XjString* string);
    void removeAllOf(const XjStringList& other);
    /** With sorted, shrinks runs of equal neighbours; without, keeps the first of every text. */
    void removeDuplicates(bool sorted);
    /** Sorts by case-insensitive comparison (not stable). */
    void sortNoCase();
    /** Empties the list and adds the tokens of text cut at any byte of delimiters. */
    void splitKeywords(const char* text, const char* delimiters, bool keepAll);

protected:
    /** Address of the pointer storage of the underlying array. */
    XjString** strings() const
    {
        return reinterpret_cast<XjString**>(XjArray::data);
    }
    /** Appends the pointer itself; the list takes ownership. */
    void appendOwned(XjString* string);
};

/** A list of folder paths. */
class XjPathList : public XjStringList
{
public:
    XjPathList() = default;
    XjPathList(const XjPathList&) = default;
    XjPathList& operator=(const XjPathList& other) = default;
    ~XjPathList() override;
};

/** A string list whose strings come from and return to the process-wide XjStringPool. */
class XjStringListWithStringPool : public XjStringList
{
public:
    XjStringListWithStringPool() = default;
    XjStringListWithStringPool(const XjStringListWithStringPool& other);
    XjStringListWithStringPool& operator=(const XjStringListWithStringPool& other);
    ~XjStringListWithStringPool() override;

    /** Gives every string back to the pool, then frees the storage. */
    void removeAll() override;
    void add(const char* text) override;
    void addString(const XjString* string, bool copy) override;
    /** Case-insensitive equality, whatever loose says. */
    int addUniqueText(const char* text, bool loose) override;
    int addUniqueString(const XjString* string, bool loose) override;
};
