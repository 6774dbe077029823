/*
 * Builds a popup menu, sizes its view to the given rectangle, and makes the clickable area match
 * that rectangle.
 */
#include "gui/panes/common/PaneMenu.h"

#include "gui/toolkit/menus/GOPopupMenu.h"

GOPopupMenu* makePaneMenu (int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                           const CColor& fontColour)
{
    auto* menu = new GOPopupMenu (x, y, listener, tag, true, false, 0, width);
    menu->setViewSize (CRect (x, y, x + width, y + height), false);
    menu->setMouseableArea (menu->getViewSize());
    menu->setFontColor (fontColour);
    return menu;
}
