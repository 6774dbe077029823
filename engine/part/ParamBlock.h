#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

#include <mutex>

/**
    A run of consecutive parameter ids with a meaning: for each of its indexes a
    short key (the archived attribute name) and a display name. The definitions
    exist once per block class and are filled on the first name query; a block
    object holds only its base id, count and name.
*/
class ParamBlock
{
public:
    explicit ParamBlock(int count);
    virtual ~ParamBlock();
    ParamBlock(const ParamBlock&) = default;
    ParamBlock& operator=(const ParamBlock&) = default;

    /** Sets the flat id of index 0. */
    virtual void setBaseIndex(int id) { baseIndex = id; }
    virtual int getBaseIndex() const { return baseIndex; }
    virtual void setName(const char* text) { name = text != nullptr ? text : ""; }
    virtual void setName(const XjString& text) { name = text; }
    virtual void getName(XjString& text) const { text = name; }

    /**
        The key (which = 1) or display name (which = 0) of index, after prefix
        when one is given; the empty text outside the definitions. Returns the
        text's characters.
    */
    virtual const char* getParameterName(int index, XjString& text, int which, const char* prefix);
    /** getParameterName(index, text, 1, null). */
    const char* getParameterKey(int index, XjString& text)
    {
        return getParameterName(index, text, 1, nullptr);
    }
    virtual int getParameterCount() const { return count; }
    /** Fills the class's definitions on this object's first use; every name query starts with it. */
    void ensureDefined();

    /** The class's key list. */
    virtual XjStringList* keyList() = 0;
    /** The class's display-name list. */
    virtual XjStringList* displayNameList() = 0;
    /** Fills the class's definitions once. */
    virtual void defineParameters() = 0;
    /** When both lists exist, appends empty entries to each until it holds n. */
    virtual void ensureListSizes(int n);

protected:
    int baseIndex = 0;
    int count = 0;
    int definitionsBuilt = 0;
    XjString name;
};

/** The one mutex that serialises the first filling of every part block class's lists. */
std::mutex& paramDefinitionMutex();

/** One named index of a block class. */
struct ParamNameEntry
{
    int index;
    const char* key;
    const char* displayName;
};

/** The key and display-name lists of one plain block class, with its "defined" flag. */
struct ParamBlockDefinitions
{
    XjStringList keys;
    XjStringList displayNames;
    bool defined = false;

    /** Sets entry index of both lists; indexes outside the lists are ignored. */
    void set(int index, const char* key, const char* displayName);
    /** Sets every entry of a table. */
    void setAll(const ParamNameEntry* entries, int n);
};

/**
    A plain block whose definitions live in a ParamBlockDefinitions of its class;
    subclasses name their entries in fillDefinitions, which runs once per class
    under the definition mutex.
*/
class DefinedParamBlock : public ParamBlock
{
public:
    DefinedParamBlock(int count, ParamBlockDefinitions& definitions);

    XjStringList* keyList() override { return &definitions->keys; }
    XjStringList* displayNameList() override { return &definitions->displayNames; }
    void defineParameters() override;

protected:
    /** Names the class's entries; the lists already hold count empty entries. */
    virtual void fillDefinitions(ParamBlockDefinitions& defs) = 0;

    ParamBlockDefinitions* definitions;
};
