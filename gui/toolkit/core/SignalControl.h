#pragma once

#include "platform/gui/CControl.h"

class GOPane;

/**
    Tags of the signals that travel up the chain of panes to the editor. A
    control with a negative tag is a signal; one with tag 0 or above edits the
    engine parameter of that id.
*/
enum SignalTag : int32_t
{
    kSignalTagRefreshPart = -2,    ///< refresh the current part's controls (queued)
    kSignalTagRefreshAll = -5,     ///< refresh every control (queued)
    kSignalTagRedrawNow = -6,      ///< redraw the whole frame at once
    kSignalTagRedrawNextTick = -7, ///< redraw the frame on the next tick
    kSignalTagMenuClosed = -8,     ///< a pane's menu closed again
    kSignalTagMenuOpened = -9,     ///< a pane's menu is opening
    kSignalTagRefreshPane = -12,   ///< re-read one pane's controls (attribute -12: the pane)
    kSignalTagResize = -14,        ///< show the given content width (attributes 0 and 1)
    kSignalTagModal = -15,         ///< the frame's modal state on (value above 0) or off
    kSignalTagRescale = -17,       ///< set the magnification (attribute 7)
    kSignalTagGuiOnlyBelow = -100  ///< tags below this: reset every control of that tag to 0
};

/**
    A plain control used as a message: 1 x 1 pixels at the origin, no listener,
    no bitmap, a tag (the signal code) and a value. It draws nothing and lives
    for one valueChanged call.
*/
class SignalControl : public CControl
{
public:
    explicit SignalControl(int32_t tag, float value = 0.0f);

    void draw(CDrawContext*) override {}
};

/** Asks for a new content size: attribute 0 the width, attribute 1 the height (4-byte ints). */
class ResizeSignal : public SignalControl
{
public:
    ResizeSignal(int32_t width, int32_t height);
};

/** Asks for a new magnification: attribute 7 the scale (4-byte float). */
class RescaleSignal : public SignalControl
{
public:
    explicit RescaleSignal(float scale);
};

/** Asks for one pane's controls to be re-read: attribute -12 the pane (a pointer, not owned). */
class SignalControlPaneRefresher : public SignalControl
{
public:
    explicit SignalControlPaneRefresher(GOPane* pane);
};
