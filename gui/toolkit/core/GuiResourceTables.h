#pragma once

#include "platform/gui/CColor.h"

/** Number of colours in the editor's palette. */
constexpr int kGuiPaletteSize = 54;
/** The palette, all opaque, by index. */
extern const CColor kGuiPalette[kGuiPaletteSize];

/** Number of pane families that the resource setup hands bitmaps to. */
constexpr int kPaneFamilyCount = 18;
/** The most bitmaps one family gets. */
constexpr int kPaneFamilyMaxBitmaps = 34;

/** The bitmap ids of one pane family in the order the family reads them; 0 is a null bitmap. */
struct PaneFamilyBitmaps
{
    const char* name;
    int count;
    int ids[kPaneFamilyMaxBitmaps];
};

/** Every pane family, in the order the resource setup runs. */
extern const PaneFamilyBitmaps kPaneFamilyBitmaps[kPaneFamilyCount];
