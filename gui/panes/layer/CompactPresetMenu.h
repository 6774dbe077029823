#pragma once

#include "gui/toolkit/menus/PresetMenu.h"

/**
    A preset menu on a compact tile of the tall modulation editor: width x height at its place, showing its
    text (the chosen preset's name, or the prompt) in light grey and taking clicks over that area only.
*/
inline void showCompactPresetMenu(PresetMenu& menu, int width, int height)
{
    menu.showOwnText(width, height);
    menu.setMouseableArea(menu.getViewSize());
}
