#pragma once

#include "engine/part/ParamBlock.h"

#include <memory>
#include <vector>

class ArchiveElement;
class XjEngine;

/**
    The definitions of an extended block class: per entry a value type, a
    normalised default, a key and a display name.

    Value types: 0 continuous, 1 stepped (the default is a step index), 3 switch,
    4 and 5 integers in units of 1/100000, 6 momentary action (never applied
    when read).
*/
class ParamDefinitionTable
{
public:
    int defined = 0;
    int count = 0;
    std::vector<int> types;
    std::vector<float> defaults;

    /** Sets the count, sizes types and defaults and appends count empty entries to both lists. */
    void init(int n);
    /**
        Sets an entry's key, name, type and default (converted by its type).
        Ignored for an index not below the key list's size or before init.
    */
    void define(int index, const char* key, const char* displayName, int type, float def);
    /** The key list, created when missing. */
    XjStringList* keys();
    /** The display-name list, created when missing. */
    XjStringList* displayNames();

    /** The stored default of a type: step index for 1, 1/100000 units for 4 and 5, the float otherwise. */
    static float encodeDefault(int type, float def);

private:
    std::unique_ptr<XjStringList> keyStrings;
    std::unique_ptr<XjStringList> nameStrings;
};

/** A block whose class keeps types and defaults as well as names, and archives itself. */
class ParamBlockExtended : public ParamBlock
{
public:
    explicit ParamBlockExtended(int count) : ParamBlock(count) {}

    const char* getParameterName(int index, XjString& text, int which, const char* prefix) override;
    XjStringList* keyList() override { return definitionTable().keys(); }
    XjStringList* displayNameList() override { return definitionTable().displayNames(); }

    /** defineParameters, then sets every entry's default into the engine in index order. */
    virtual void applyDefaults(XjEngine& engine);
    /** The class's table. */
    virtual ParamDefinitionTable& definitionTable() = 0;
    /** Archives every entry; when writing, inside a new element elementName. */
    virtual void archive(ArchiveElement& archive, bool writing, XjEngine& engine, const char* elementName);

    /** Archives one entry by its type; an entry without key is skipped. */
    void archiveParameter(ArchiveElement& archive, XjEngine& engine, int index, bool writing);
};
