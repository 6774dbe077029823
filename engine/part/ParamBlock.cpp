/*
 * Builds a block's parameter names on first use and looks them up by index. ensureDefined runs the
 * building once per block, and getParameterName calls it before reading the lists.
 * DefinedParamBlock fills a separate definitions object, whose own flag, tested under one shared
 * mutex, keeps a second block from filling it again.
 */
#include "engine/part/ParamBlock.h"

ParamBlock::ParamBlock(int n) : count(n) {}

ParamBlock::~ParamBlock() = default;

void ParamBlock::ensureDefined()
{
    if (definitionsBuilt == 0)
    {
        // Set before the building, so a nested call during defineParameters returns at once.
        definitionsBuilt = 1;
        ensureListSizes(count);
        defineParameters();
    }
}

const char* ParamBlock::getParameterName(int index, XjString& text, int which, const char* prefix)
{
    ensureDefined();
    XjStringList* names = displayNameList();
    XjStringList* list = which == 1 ? keyList() : names;
    if (names == nullptr || list == nullptr || index < 0 || index >= names->count || index >= list->count)
    {
        text = "";
        return text.getText();
    }
    const char* entry = list->at(index) != nullptr ? list->at(index)->getText() : "";
    if (prefix != nullptr)
    {
        text = "";
        // At most 255 bytes of the prefix are used.
        text.appendFormat("%.255s", prefix);
        text.append(entry);
    }
    else
        text = entry;
    return text.getText();
}

void ParamBlock::ensureListSizes(int n)
{
    XjStringList* keys = keyList();
    XjStringList* names = displayNameList();
    if (keys == nullptr || names == nullptr) return;
    while (keys->count < n)
        keys->add("");
    while (names->count < n)
        names->add("");
}

std::mutex& paramDefinitionMutex()
{
    // A local static is created on first call, even when several threads arrive together.
    static std::mutex m;
    return m;
}

//==============================================================================
void ParamBlockDefinitions::set(int index, const char* key, const char* displayName)
{
    if (index < 0 || index >= keys.count || index >= displayNames.count) return;
    keys.setAt(index, key);
    displayNames.setAt(index, displayName);
}

void ParamBlockDefinitions::setAll(const ParamNameEntry* entries, int n)
{
    for (int i = 0; i < n; ++i)
        set(entries[i].index, entries[i].key, entries[i].displayName);
}

//==============================================================================
DefinedParamBlock::DefinedParamBlock(int n, ParamBlockDefinitions& defs) : ParamBlock(n), definitions(&defs)
{
}

void DefinedParamBlock::defineParameters()
{
    std::lock_guard<std::mutex> guard(paramDefinitionMutex());
    // Without this test under the lock, a second block would append another set of entries.
    if (definitions->defined) return;
    definitions->defined = true;
    // The blank entries come first because set ignores an index that the lists do not hold yet.
    for (int i = 0; i < count; ++i)
    {
        definitions->keys.add("");
        definitions->displayNames.add("");
    }
    fillDefinitions(*definitions);
}
