#pragma once

#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/COptionMenu.h"

/**
    A preset menu on a compact tile of the tall modulation editor: width x height at its place, showing its
    text (the chosen preset's name, or the prompt) in light grey, where the full pages draw it over their art.
*/
inline void showCompactPresetMenu(PresetMenu& menu, int width, int height)
{
    const CRect area(menu.getViewSize().left, menu.getViewSize().top, menu.getViewSize().left + width,
                     menu.getViewSize().top + height);
    menu.setViewSize(area);
    menu.setMouseableArea(area);
    menu.setStyle(menu.getStyle() & ~COptionMenu::kNoTextStyle);
    menu.setFontColor(CColor(192, 192, 192, 255));
}
