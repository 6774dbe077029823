#pragma once

#include "gui/toolkit/core/GuiResourceTables.h"

#include <vector>

class CBitmap;

/**
    Process-wide resources that the widget classes and pane families read,
    set by setupGuiResources at every open of the product editor.
*/
struct GuiResources
{
    /** The default knob filmstrip and the default knob highlight filmstrip (bitmap ids). */
    int knobFilmstrip = 2033;
    int knobHighlightFilmstrip = 2033;
    /** The vertical slider's handle and its highlight handle, the horizontal slider's handle (0: the
     * toolkit's own). */
    int verticalSliderHandle = 0;
    int verticalSliderHighlightHandle = 8406;
    int horizontalSliderHandle = 0;
    /** The scroll bars' bitmap set: 0 the toolkit's, 1 the product's. */
    int scrollBarBitmapSet = 0;
    /** The text lists' selection colours, normal and alternate look. */
    CColor listSelectionColour{64, 100, 193, 255};
    CColor listAlternateSelectionColour{64, 100, 193, 255};
    /** The bitmaps of every pane family in the family's order (null where the family has none). */
    std::vector<CBitmap*> paneFamilyBitmaps[kPaneFamilyCount];
};

/** The resources of the process. */
GuiResources& guiResources();

/** The product editor's resource setup: widget defaults, colours and the pane families' bitmaps. */
void setupGuiResources();

/** The images that setupGuiResources takes from the bitmap store, each once, in the families' order. */
std::vector<int> guiResourceImageIds();
