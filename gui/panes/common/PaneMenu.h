#pragma once

#include "platform/gui/CColor.h"

#include <cstdint>

class CControlListener;
class GOPopupMenu;

/** A small popup menu of width x height at (x, y), answering the mouse over all of it, in fontColour. */
GOPopupMenu* makePaneMenu (int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                           const CColor& fontColour);
