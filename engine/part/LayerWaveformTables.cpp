/*
 * Owns a layer's waveform tables and finds them by code or through a separate list of plain
 * pointers, which may be null.
 */
#include "engine/part/LayerWaveformTables.h"

LayerWaveformTables::LayerWaveformTables(bool withModulatorTables)
{
    // Returning here leaves codes -2, -3 and 0..3 giving null.
    if (!withModulatorTables) return;
    fmTable = std::make_unique<MorphableTableOfWaveforms>();
    ringTable = std::make_unique<MorphableTableOfWaveforms>();
    for (auto& table : voiceTables)
        table = std::make_unique<MorphableTableOfWaveforms>();
}

MorphableTableOfWaveforms* LayerWaveformTables::getTable(int table)
{
    switch (table)
    {
    case -1:
        return &mainTable;
    case -2:
        return fmTable.get();
    case -3:
        return ringTable.get();
    default:
        return table >= 0 && table < 4 ? voiceTables[table].get() : nullptr;
    }
}

MorphableTableOfWaveforms* LayerWaveformTables::getListEntry(int i) const
{
    return i >= 0 && i < listCount ? list[i] : nullptr;
}

void LayerWaveformTables::setListEntry(int i, MorphableTableOfWaveforms* table,
                                       MorphableTableOfWaveforms* fill)
{
    if (i < 0 || i >= kMaxListEntries) return;
    // On an empty list, setting entry 2 writes fill to entries 0..2, then replaces entry 2.
    while (listCount <= i)
        list[listCount++] = fill;
    list[i] = table;
}
