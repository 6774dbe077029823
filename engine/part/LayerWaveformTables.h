#pragma once

#include "engine/part/MorphableTableOfWaveforms.h"

#include <memory>

/**
    The waveform tables of one layer: the main table that every layer has, the
    FM, ring-modulation and four harmonia voice tables (present when the layer
    is built with its modulator set), and the layer's table list, whose entry 0
    names the main table and entry 1 + v the table of harmonia voice v.

    Table codes: -1 main, -2 FM, -3 ring modulation, 0..3 harmonia voice.
*/
class LayerWaveformTables
{
public:
    /** Entries of the table list: the main table and the four harmonia voices. */
    static constexpr int kMaxListEntries = 5;

    /** withModulatorTables builds the FM, ring and harmonia tables too (the part engine always does). */
    explicit LayerWaveformTables(bool withModulatorTables = true);
    LayerWaveformTables(const LayerWaveformTables&) = delete;
    LayerWaveformTables& operator=(const LayerWaveformTables&) = delete;

    /** The table of a table code; null for another code or an absent table. */
    MorphableTableOfWaveforms* getTable(int table);

    int getListCount() const { return listCount; }
    /** Entry i of the table list, null past its end. */
    MorphableTableOfWaveforms* getListEntry(int i) const;
    /** Sets entry i (below kMaxListEntries) of the table list, growing it with `fill` for the entries added.
     */
    void setListEntry(int i, MorphableTableOfWaveforms* table, MorphableTableOfWaveforms* fill);

private:
    MorphableTableOfWaveforms mainTable;
    std::unique_ptr<MorphableTableOfWaveforms> fmTable;
    std::unique_ptr<MorphableTableOfWaveforms> ringTable;
    std::unique_ptr<MorphableTableOfWaveforms> voiceTables[4];
    MorphableTableOfWaveforms* list[kMaxListEntries] = {};
    int listCount = 0;
};
