#pragma once

#include "platform/gui/CCursorType.h"

class CFrame;

/**
    Shows the process-wide cursors of the foundation (setWaitCursor, setCrossCursor, setArrowCursor) over
    every editor window: the wait and cross cursors cover each window whatever its views ask, and the arrow
    call gives each window back the cursor its views asked for. The editor's windows join when they are
    made and leave when they go; the first to join installs the foundation's handler. A window made while
    a wait cursor is shown shows it too. User-interface thread only.
*/
class FrameCursors
{
public:
    static void add(CFrame& frame);
    static void remove(CFrame& frame);
    /** The cursor shown over every window now; kCursorDefault when each shows its views' own. */
    static CCursorType current();
    /** The frame cursor of a foundation cursor kind (the arrow: none over the views'). */
    static CCursorType ofKind(int cursorKind);
};
