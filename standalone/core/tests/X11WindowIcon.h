#pragma once

// Reads a window's desktop icon through a connection of its own, so that the check does not go
// through the toolkit that set it. Kept apart from the other test sources: the X headers' macros
// stay in this file.

#include <vector>

/**
    The window's _NET_WM_ICON property on the display named by $DISPLAY: width, height, then one ARGB
    value per pixel, row by row. Empty when the property is missing or the display cannot be opened.
*/
std::vector<unsigned long> readWindowIconProperty(unsigned long window);
