/*
 * Keeps a block class's keys, display names, value types and defaults in one table, and uses it to
 * name, reset and archive the parameters. A table is sized with init and then filled through
 * define. getParameterName, applyDefaults and archive call defineParameters before they read the
 * table, while archiveParameter relies on its caller for that. The table is indexed from 0;
 * baseIndex is added to reach the engine's flat id.
 */
#include "engine/part/ParamBlockExtended.h"

#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

// Run this once per table: the vectors are reset, but the empty texts are appended, so a second
// call would make the lists longer than count.
void ParamDefinitionTable::init(int n)
{
    count = n;
    types.assign(static_cast<size_t>(n), 0);
    defaults.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        keys()->add("");
        displayNames()->add("");
    }
}

float ParamDefinitionTable::encodeDefault(int type, float def)
{
    if (type == 1) return intToParam(static_cast<int>(def));
    if (type == 4 || type == 5)
    {
        // The cast drops any fraction and the clamp keeps the result between 0 and about 1: a
        // default of 25000 is stored as 0.25, and 150000 is cut to 100000 first.
        int v = static_cast<int>(def);
        v = v < 0 ? 0 : (v > 100000 ? 100000 : v);
        return static_cast<float>(v) * 0.00001f;
    }
    return def;
}

void ParamDefinitionTable::define(int index, const char* key, const char* displayName, int type, float def)
{
    if (count == 0 || index < 0 || index >= keys()->count || index >= count) return;
    keys()->setAt(index, key != nullptr ? key : "");
    displayNames()->setAt(index, displayName != nullptr ? displayName : "");
    types[static_cast<size_t>(index)] = type;
    defaults[static_cast<size_t>(index)] = encodeDefault(type, def);
}

XjStringList* ParamDefinitionTable::keys()
{
    if (!keyStrings) keyStrings = std::make_unique<XjStringList>();
    return keyStrings.get();
}

XjStringList* ParamDefinitionTable::displayNames()
{
    if (!nameStrings) nameStrings = std::make_unique<XjStringList>();
    return nameStrings.get();
}

//==============================================================================
const char* ParamBlockExtended::getParameterName(int index, XjString& text, int which, const char* prefix)
{
    defineParameters();
    ParamDefinitionTable& table = definitionTable();
    XjStringList* list = which == 1 ? table.keys() : table.displayNames();
    text = "";
    if (index < 0 || index >= table.count || index >= list->count) return text.getText();
    if (prefix != nullptr) text.appendFormat("%.255s", prefix);
    text.append(list->at(index)->getText());
    return text.getText();
}

void ParamBlockExtended::applyDefaults(XjEngine& engine)
{
    defineParameters();
    ParamDefinitionTable& table = definitionTable();
    for (int i = 0; i < table.count; ++i)
        engine.setParameter(baseIndex + i, table.defaults[static_cast<size_t>(i)]);
}

void ParamBlockExtended::archive(ArchiveElement& element, bool writing, XjEngine& engine,
                                 const char* elementName)
{
    defineParameters();
    // The entries are attributes of the start tag, so endStartTag has to wait until the loop is
    // done. When reading, elementName is not used.
    if (writing) element.writeStart(elementName);
    for (int i = 0; i < definitionTable().count; ++i)
        archiveParameter(element, engine, i, writing);
    if (writing)
    {
        element.endStartTag();
        element.writeEnd(elementName);
    }
}

void ParamBlockExtended::archiveParameter(ArchiveElement& element, XjEngine& engine, int index, bool writing)
{
    ParamDefinitionTable& table = definitionTable();
    if (index < 0 || index >= table.count) return;
    const char* key = table.keys()->at(index)->getText();
    if (key[0] == 0) return;
    const int type = table.types[static_cast<size_t>(index)];
    const float def = table.defaults[static_cast<size_t>(index)];
    const int id = baseIndex + index;
    // The table holds a stepped default in the form intToParam gave it, so it is turned back into
    // a step index here.
    if (type == 1)
        engine.archiveSteppedParameter(element, key, id, paramToInt(def), writing, nullptr);
    else if (type == 6)
        engine.archiveTextParameter(element, key, id, writing, nullptr);
    else
        engine.archiveParameter(element, key, id, def, writing, nullptr, 1);
}
