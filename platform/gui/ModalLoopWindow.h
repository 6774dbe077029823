#pragma once

// A window of our own that runs a nested event loop until its content is
// finished: an override-redirect popup (menus) or a transient dialog (message
// boxes). It opens its own connection to the display named by DISPLAY, grabs
// the pointer and keyboard while it is shown (retrying while another grab,
// such as the press that opened it, is active), and keeps the owner frame
// handling its events and drawing while it waits. User-interface thread only.

#include "platform/gui/CButtonState.h"
#include "platform/gui/CRect.h"

class CDrawContext;
class CFrame;

class ModalLoopWindow
{
public:
    /** What the window shows and how it answers events (window coordinates, top-left at 0, 0). */
    class Content
    {
    public:
        virtual ~Content() = default;
        /** Width and height; the window follows changes. */
        virtual CPoint getContentSize() const = 0;
        virtual bool needsRedraw() const = 0;
        virtual void drawContent (CDrawContext& context) = 0;
        virtual void contentMouseDown (const CPoint& where, CButtonState buttons) = 0;
        virtual void contentMouseMoved (const CPoint& where, CButtonState buttons) = 0;
        virtual void contentMouseUp (const CPoint& where, CButtonState buttons) = 0;
        virtual void contentKeyDown (const VstKeyCode& key) = 0;
        /** True ends the loop. */
        virtual bool isFinished() const = 0;
        /** The window was closed from outside (window manager, display gone). */
        virtual void cancelContent() = 0;
    };

    enum class Kind
    {
        popup,  ///< borderless, at a point of the owner's window
        dialog  ///< titled, transient for the owner's window and centred over it (or the screen)
    };

    /** Shows the content and returns when it is finished; false (content untouched) when no window could
        be made. at is the popup's top-left corner in the owner's window pixels (ignored for dialogs). */
    static bool run (Content& content, Kind kind, CFrame* owner, const CPoint& at, const char* title);
};
