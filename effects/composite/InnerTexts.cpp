/*
 * Answers text requests for a composite's parameters by passing them to the inner unit that the
 * caller's table names, under that unit's own index.
 */
#include "effects/composite/InnerTexts.h"

#include "effects/rack/EffModule.h"

namespace
{
// Scans in table order, so the first of two entries with the same index wins; a count of 0 gives
// null.
const InnerText* find(const InnerText* table, int count, int index)
{
    for (int k = 0; k < count; ++k)
        if (table[k].index == index) return &table[k];
    return nullptr;
}
} // namespace

bool innerDisplay(const InnerText* table, int count, int index, char* text, float value)
{
    const InnerText* entry = find(table, count, index);
    if (entry == nullptr) return false;
    entry->unit->getParameterDisplay(entry->innerIndex, text, value);
    return true;
}

bool innerLabel(const InnerText* table, int count, int index, char* text)
{
    const InnerText* entry = find(table, count, index);
    if (entry == nullptr) return false;
    entry->unit->getParameterLabel(entry->innerIndex, text);
    return true;
}
