/*
 * Fills the one process-wide resource record with the product's widget defaults and each pane
 * family's bitmaps. The families come from a constant table, which is also walked to list the
 * distinct image ids that the setup will ask the bitmap store for.
 */
#include "gui/toolkit/core/GuiResources.h"

#include "gui/toolkit/core/GOScroll.h"

#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"

#include <algorithm>

GuiResources& guiResources()
{
    static GuiResources resources;
    return resources;
}

void setupGuiResources()
{
    GuiResources& r = guiResources();
    r.knobFilmstrip = 6015;
    r.knobHighlightFilmstrip = 8407;
    r.verticalSliderHandle = 8427;
    r.verticalSliderHighlightHandle = 8405;
    r.horizontalSliderHandle = 6215;
    selectScrollBarLook(true);
    r.listSelectionColour = kListSelectionColour;
    r.listAlternateSelectionColour = kListSelectionColour;
    for (int f = 0; f < kPaneFamilyCount; ++f)
    {
        const PaneFamilyBitmaps& family = kPaneFamilyBitmaps[f];
        std::vector<CBitmap*>& bitmaps = r.paneFamilyBitmaps[f];
        // Setup can run again, so the old entries go first; otherwise the list would grow and its
        // positions would no longer match family.ids.
        bitmaps.clear();
        // Handed out as the archive has them: a pane that draws one asks the store for it itself.
        for (int i = 0; i < family.count; ++i)
            bitmaps.push_back(family.ids[i] != 0 ? GuiBitmapCache::instance().getOptional(family.ids[i]) : nullptr);
    }
}

std::vector<int> guiResourceImageIds()
{
    // Ids keep the order of their first appearance: 5, 0, 5, 7 would give 5, 7.
    std::vector<int> ids;
    for (const PaneFamilyBitmaps& family : kPaneFamilyBitmaps)
        for (int i = 0; i < family.count; ++i)
            if (family.ids[i] != 0 && std::find(ids.begin(), ids.end(), family.ids[i]) == ids.end())
                ids.push_back(family.ids[i]);
    return ids;
}
