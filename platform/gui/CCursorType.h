#pragma once

#include <cstdint>

/** The mouse cursors a view can ask its frame to show over the window. */
enum CCursorType : int32_t
{
    /** The arrow, shown unless a view asks for another. */
    kCursorDefault = 0,
    /** A thin cross for picking and selecting. */
    kCursorCrosshair,
    /** The busy cursor, shown while a long operation holds the user interface. */
    kCursorBusy,
    kCursorTypeCount
};
