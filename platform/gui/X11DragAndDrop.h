#pragma once

// Drag and drop between X11 windows (the XDND protocol, version 5) with file
// lists as "text/uri-list".
//
// As a target, the frame's window is marked XdndAware; a drag that offers
// "text/uri-list" is accepted over any view, and the dropped list reaches the
// view under the pointer through onDrop (files as file items).
//
// As a source, beginDrag grabs the pointer and follows it: the deepest
// XdndAware window under it receives the protocol's messages, the release
// drops, and the list is handed over when the target asks for the selection.
// Everything runs from the frame's event handling; nothing waits.

#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrameEventFilter.h"
#include "platform/gui/CRect.h"

#include <string>

class X11DragAndDrop : public CFrameEventFilter
{
public:
    /** The protocol version spoken. */
    static constexpr int kVersion = 5;

    explicit X11DragAndDrop (CFrame& frame);

    /** The frame's drag and drop (attached on first use; the window then takes drops). */
    static X11DragAndDrop& of (CFrame& frame);

    /** Starts dragging the file items of drag out of the window (needs an open frame and at least
        one file); false when it cannot start. */
    bool beginDrag (const CDragContainer& drag);
    /** True from beginDrag until the target finished or the drag was abandoned. */
    bool isDragging() const { return sourceState != SourceState::idle; }
    /** Whether the last drag out was dropped on a target that accepted it. */
    bool lastDragAccepted() const { return lastAccepted; }

    /** True while a drag from another window is over ours. */
    bool isDragOver() const { return targetSource != 0; }

    bool filterEvent (void* xevent) override;
    void frameOpened() override;
    void frameClosing() override;

private:
    enum class SourceState { idle, dragging, dropped };

    // Target side.
    void onEnter (const void* message);
    void onPosition (const void* message);
    void onDrop (const void* message);
    void onDropData (const void* selectionEvent);
    void sendStatus (bool accept);
    void sendFinished (unsigned long source, bool accepted);
    void resetTarget();

    // Source side.
    void sourceMotion (int rootX, int rootY, unsigned long time);
    void sourceRelease (unsigned long time);
    void sendPosition();
    void endDrag (bool accepted);
    void sendToTarget (const char* type, long l1, long l2, long l3, long l4);
    /** An XDND client message from our window to window to (data.l[0] is our window). */
    void sendMessage (unsigned long to, const char* type, long l1, long l2, long l3, long l4);

    CFrame& frame;

    unsigned long targetSource = 0;   // the window dragging over us
    bool offersUriList = false;
    bool targetAccepts = false;
    bool awaitingData = false;
    CPoint dropPoint;                  // content coordinates

    SourceState sourceState = SourceState::idle;
    std::string uriList;
    unsigned long dropTarget = 0;      // the XdndAware window under the pointer
    int dropTargetVersion = kVersion;
    bool statusPending = false;
    bool positionPending = false;
    bool targetAcceptsOurs = false;
    int pointerX = 0, pointerY = 0;
    unsigned long lastTime = 0;
    bool lastAccepted = false;
};
