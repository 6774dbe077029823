/*
 * Runs both ends of an XDND drag as two state machines fed by filterEvent. For a drag coming in,
 * onEnter records the source and its types, onPosition answers with a status, onDrop asks for the
 * data and onDropData hands it to the frame and reports the result. For a drag going out,
 * beginDrag claims the selection and the pointer, sourceMotion and sendPosition keep the target
 * informed, and sourceRelease drops or gives up. The two sides share no state, so a window can
 * drag onto itself, and each side checks that a message comes from the window it is dealing with.
 */
#include "platform/gui/X11DragAndDrop.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/X11Selection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace
{
Display* displayOfFrame (const CFrame& frame)
{
    return static_cast<Display*> (frame.getXDisplay());
}

/** The XDND version a window declares through XdndAware, 0 when it takes no drops. */
int xdndVersionOf (Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int version = 0;
    // Xlib hands out format 32 items as unsigned longs, even where a long has 64 bits, hence the
    // cast to that type.
    if (XGetWindowProperty (display, window, x11selection::atom (display, "XdndAware"), 0, 1, False, XA_ATOM, &type,
                            &format, &count, &remaining, &data)
            == Success
        && type == XA_ATOM && format == 32 && count == 1 && data != nullptr)
        version = (int) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return version;
}

/** The deepest XdndAware window under a point of the root window, 0 when none. */
Window xdndTargetAt (Display* display, int rootX, int rootY, int& version)
{
    const Window root = DefaultRootWindow (display);
    Window window = root, found = 0;
    // Each round steps into the child under the point, so a deeper match replaces the one found
    // above it. The walk ends when no child contains the point, or after 64 levels.
    for (int depth = 0; depth < 64; ++depth)
    {
        Window child = None;
        int x = 0, y = 0;
        if (! XTranslateCoordinates (display, root, window, rootX, rootY, &x, &y, &child) || child == None)
            break;
        window = child;
        if (const int v = xdndVersionOf (display, window); v >= 3)
        {
            found = window;
            version = v;
        }
    }
    return found;
}
} // namespace

X11DragAndDrop::X11DragAndDrop (CFrame& f) : frame (f) {}

X11DragAndDrop& X11DragAndDrop::of (CFrame& frame)
{
    return frame.attachedEventFilter<X11DragAndDrop>();
}

void X11DragAndDrop::frameOpened()
{
    Display* display = displayOfFrame (frame);
    // Xlib reads format 32 data as longs, so the value needs this type; an int would be too short
    // where a long has 64 bits.
    const unsigned long version = kVersion;
    XChangeProperty (display, frame.getWindow(), x11selection::atom (display, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&version), 1);
    XFlush (display);
}

void X11DragAndDrop::frameClosing()
{
    // Covers a drag that still waits for XdndFinished as well as one that follows the pointer. The
    // leave message goes out before endDrag, which zeroes the dropTarget it is addressed to.
    if (sourceState != SourceState::idle)
    {
        if (dropTarget != 0)
            sendToTarget ("XdndLeave", 0, 0, 0, 0);
        XUngrabPointer (displayOfFrame (frame), CurrentTime);
        endDrag (false);
    }
    resetTarget();
}

bool X11DragAndDrop::filterEvent (void* xevent)
{
    auto* event = static_cast<XEvent*> (xevent);
    Display* display = displayOfFrame (frame);
    if (display == nullptr)
        return false;
    const Window window = frame.getWindow();
    const Atom selection = x11selection::atom (display, "XdndSelection");

    switch (event->type)
    {
        case ClientMessage:
        {
            if (event->xclient.window != window || event->xclient.format != 32)
                return false;
            const Atom type = event->xclient.message_type;
            const auto& l = event->xclient.data.l;
            if (type == x11selection::atom (display, "XdndEnter"))
                onEnter (&event->xclient);
            else if (type == x11selection::atom (display, "XdndPosition"))
                onPosition (&event->xclient);
            else if (type == x11selection::atom (display, "XdndLeave"))
            {
                // After the drop a leave is ignored, since onDropData still needs targetSource to
                // report the result.
                if ((unsigned long) l[0] == targetSource && ! awaitingData)
                    resetTarget();
            }
            else if (type == x11selection::atom (display, "XdndDrop"))
                onDrop (&event->xclient);
            else if (type == x11selection::atom (display, "XdndStatus"))
            {
                // A status from a window the pointer has already left must not count as the answer
                // of the present target.
                if (sourceState == SourceState::dragging && (unsigned long) l[0] == dropTarget)
                {
                    targetAcceptsOurs = (l[1] & 1) != 0;
                    statusPending = false;
                    // The target has answered, so the newest pointer position, held back
                    // meanwhile, can go out.
                    if (positionPending)
                        sendPosition();
                }
            }
            else if (type == x11selection::atom (display, "XdndFinished"))
            {
                // Version 5 targets report the outcome in bit 0 of l[1]. Older ones do not, so for
                // them the message alone counts as accepted.
                if (sourceState == SourceState::dropped && (unsigned long) l[0] == dropTarget)
                    endDrag (dropTargetVersion < 5 || (l[1] & 1) != 0);
            }
            else
                return false;
            return true;
        }
        case SelectionNotify:
            // Without a pending drop there is no source or drop point the data could belong to.
            if (event->xselection.requestor != window || event->xselection.selection != selection || ! awaitingData)
                return false;
            onDropData (&event->xselection);
            return true;
        case SelectionRequest:
            if (event->xselectionrequest.owner != window || event->xselectionrequest.selection != selection)
                return false;
            x11selection::answerRequest (display, event->xselectionrequest,
                                         uriList.empty() ? std::vector<x11selection::Offer>()
                                                         : std::vector<x11selection::Offer> {
                                                             { x11selection::atom (display, "text/uri-list"), uriList } });
            return true;
        case MotionNotify:
            if (sourceState != SourceState::dragging)
                return false;
            sourceMotion (event->xmotion.x_root, event->xmotion.y_root, event->xmotion.time);
            return true;
        case ButtonRelease:
            if (sourceState != SourceState::dragging)
                return false;
            sourceRelease (event->xbutton.time);
            return true;
        // Further presses during the drag are swallowed, so that a second button or the wheel does
        // not act on the views.
        case ButtonPress:
            return sourceState == SourceState::dragging;
        default:
            return false;
    }
}

//==============================================================================
// Target side

void X11DragAndDrop::onEnter (const void* message)
{
    const auto& m = *static_cast<const XClientMessageEvent*> (message);
    Display* display = displayOfFrame (frame);
    resetTarget();
    // The top byte of l[1] is the source's protocol version: 0x05000000 gives 5. Below 3
    // targetSource stays 0, which makes onPosition and onDrop ignore the rest of that drag.
    const int version = (int) ((unsigned long) m.data.l[1] >> 24);
    if (version < 3)
        return;
    targetSource = (unsigned long) m.data.l[0];
    const Atom uriListAtom = x11selection::atom (display, "text/uri-list");
    // Bit 0 tells where the types are. When it is clear, l[2] to l[4] hold up to three of them,
    // with None in unused places.
    if ((m.data.l[1] & 1) != 0)
    {
        // More than three types: the list is a property of the source window.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, targetSource, x11selection::atom (display, "XdndTypeList"), 0, 1024, False,
                                XA_ATOM, &type, &format, &count, &remaining, &data)
                == Success
            && type == XA_ATOM && format == 32 && data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const unsigned long*> (data);
            offersUriList = std::find (atoms, atoms + count, uriListAtom) != atoms + count;
        }
        if (data != nullptr)
            XFree (data);
    }
    else
        for (int i = 2; i <= 4; ++i)
            offersUriList = offersUriList || (Atom) m.data.l[i] == uriListAtom;
}

void X11DragAndDrop::onPosition (const void* message)
{
    const auto& m = *static_cast<const XClientMessageEvent*> (message);
    // Positions after the drop are ignored too, so dropPoint stays where the drop was made while
    // the data is on its way.
    if (targetSource == 0 || (unsigned long) m.data.l[0] != targetSource || awaitingData)
        return;
    Display* display = displayOfFrame (frame);
    // The root position is packed as x in the high and y in the low 16 bits: 0x00640032 is x 100,
    // y 50.
    const int rootX = (int) (((unsigned long) m.data.l[2] >> 16) & 0xffff);
    const int rootY = (int) ((unsigned long) m.data.l[2] & 0xffff);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates (display, DefaultRootWindow (display), frame.getWindow(), rootX, rootY, &x, &y, &child);
    dropPoint = frame.windowToContent (CPoint (x, y));
    // A status is sent for a refusal as well, because the source holds back its next position
    // until it has one.
    sendStatus (offersUriList && frame.getViewAt (dropPoint, true) != nullptr);
}

void X11DragAndDrop::onDrop (const void* message)
{
    const auto& m = *static_cast<const XClientMessageEvent*> (message);
    if (targetSource == 0 || (unsigned long) m.data.l[0] != targetSource || awaitingData)
        return;
    // A refused drop is still answered, so that the source can end its drag instead of waiting.
    if (! targetAccepts)
    {
        sendFinished (targetSource, false);
        resetTarget();
        return;
    }
    Display* display = displayOfFrame (frame);
    // The data arrives later as a SelectionNotify event, which leads to onDropData. The request
    // carries the time stamp from the drop message, so that it refers to the selection as it was
    // at the drop.
    XConvertSelection (display, x11selection::atom (display, "XdndSelection"), x11selection::atom (display, "text/uri-list"),
                       x11selection::atom (display, "NIMBRA_XDND"), frame.getWindow(), (Time) m.data.l[2]);
    XFlush (display);
    awaitingData = true;
}

void X11DragAndDrop::onDropData (const void* selectionEvent)
{
    const auto& e = *static_cast<const XSelectionEvent*> (selectionEvent);
    Display* display = displayOfFrame (frame);
    // Source and point are copied because resetTarget clears the source, and events handled inside
    // the view's handler could change both. Resetting before that call means the handler finds no
    // drop in progress.
    const unsigned long source = targetSource;
    const CPoint where = dropPoint;
    std::string list;
    const bool received = e.property != None && x11selection::readProperty (display, frame.getWindow(), e.property, list);
    resetTarget();
    bool accepted = false;
    if (received)
    {
        CDragContainer drag = CDragContainer::fromUriList (list);
        accepted = drag.getCount() > 0 && frame.onDrop (&drag, where);
    }
    // The view's handler may have closed the frame.
    if (frame.getXDisplay() != nullptr)
        sendFinished (source, accepted);
}

void X11DragAndDrop::sendStatus (bool accept)
{
    // Kept for onDrop, which goes by the last status sent.
    targetAccepts = accept;
    const long copy = (long) x11selection::atom (displayOfFrame (frame), "XdndActionCopy");
    // The rectangle in l[2] and l[3] stays empty, so there is no area within which the source may
    // leave out positions.
    sendMessage (targetSource, "XdndStatus", accept ? 1 : 0, 0, 0, accept ? copy : 0);
}

void X11DragAndDrop::sendFinished (unsigned long source, bool accepted)
{
    const long copy = (long) x11selection::atom (displayOfFrame (frame), "XdndActionCopy");
    sendMessage (source, "XdndFinished", accepted ? 1 : 0, accepted ? copy : 0, 0, 0);
}

void X11DragAndDrop::resetTarget()
{
    // dropPoint needs no reset: a drop goes ahead only with targetAccepts set, and onPosition
    // writes the point before that flag.
    targetSource = 0;
    offersUriList = false;
    targetAccepts = false;
    awaitingData = false;
}

//==============================================================================
// Source side

bool X11DragAndDrop::beginDrag (const CDragContainer& drag)
{
    Display* display = displayOfFrame (frame);
    // Only a drag that still follows the pointer blocks a new one. A drag in the dropped state can
    // be replaced, so a target that never sends XdndFinished does not prevent later drags.
    if (display == nullptr || sourceState == SourceState::dragging || drag.getFiles().empty())
        return false;
    // Set before the selection is claimed, as requests are answered from it. endDrag leaves it in
    // place, so a target that asks late still gets the list.
    uriList = drag.toUriList();
    const Window window = frame.getWindow();
    XSetSelectionOwner (display, x11selection::atom (display, "XdndSelection"), window, CurrentTime);
    if (XGetSelectionOwner (display, x11selection::atom (display, "XdndSelection")) != window)
        return false;
    // The grab brings motion and release events here even when the pointer is over other programs'
    // windows.
    XGrabPointer (display, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                  GrabModeAsync, None, None, CurrentTime);
    sourceState = SourceState::dragging;
    dropTarget = 0;
    statusPending = positionPending = targetAcceptsOurs = false;
    lastAccepted = false;

    Window rootReturn = None, childReturn = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Starts with the present pointer position, so that a target already under it is told without
    // waiting for a movement.
    if (XQueryPointer (display, window, &rootReturn, &childReturn, &rootX, &rootY, &x, &y, &mask))
        sourceMotion (rootX, rootY, CurrentTime);
    return true;
}

void X11DragAndDrop::sendToTarget (const char* type, long l1, long l2, long l3, long l4)
{
    sendMessage (dropTarget, type, l1, l2, l3, l4);
}

void X11DragAndDrop::sendMessage (unsigned long to, const char* type, long l1, long l2, long l3, long l4)
{
    Display* display = displayOfFrame (frame);
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.display = display;
    message.xclient.window = to;
    message.xclient.message_type = x11selection::atom (display, type);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long) frame.getWindow();
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    message.xclient.data.l[4] = l4;
    // With NoEventMask the server delivers the event to the client that created the window,
    // whatever events that client has selected.
    XSendEvent (display, to, False, NoEventMask, &message);
    XFlush (display);
}

void X11DragAndDrop::sourceMotion (int rootX, int rootY, unsigned long time)
{
    Display* display = displayOfFrame (frame);
    pointerX = rootX;
    pointerY = rootY;
    lastTime = time;
    int version = 0;
    const Window target = xdndTargetAt (display, rootX, rootY, version);
    // On a change of target the old window gets its leave while dropTarget still names it, and the
    // new one its enter before any position. The flags are cleared in between because a status
    // still owed by the old window says nothing about the new one.
    if (target != dropTarget)
    {
        if (dropTarget != 0)
            sendToTarget ("XdndLeave", 0, 0, 0, 0);
        dropTarget = target;
        // Both sides speak the lower version: a target with 4 gets 4, one with 6 gets 5.
        dropTargetVersion = std::min (version, kVersion);
        statusPending = positionPending = targetAcceptsOurs = false;
        // The version goes into the top byte, so 5 becomes 0x05000000. Bit 0 stays clear because
        // the single type fits into the message.
        if (dropTarget != 0)
            sendToTarget ("XdndEnter", (long) dropTargetVersion << 24, (long) x11selection::atom (display, "text/uri-list"),
                          0, 0);
    }
    if (dropTarget != 0)
        sendPosition();
}

void X11DragAndDrop::sendPosition()
{
    // One position at a time: the next waits for the target's status.
    if (statusPending)
    {
        // Only a flag is needed, as pointerX, pointerY and lastTime already hold the newest
        // values. Ten moves during one wait thus become one message.
        positionPending = true;
        return;
    }
    positionPending = false;
    statusPending = true;
    // Packs the root position the way onPosition unpacks it: x 100, y 50 becomes 0x00640032.
    sendToTarget ("XdndPosition", 0, ((long) (pointerX & 0xffff) << 16) | (pointerY & 0xffff), (long) lastTime,
                  (long) x11selection::atom (displayOfFrame (frame), "XdndActionCopy"));
}

void X11DragAndDrop::sourceRelease (unsigned long time)
{
    XUngrabPointer (displayOfFrame (frame), CurrentTime);
    // A position still held back means that the target has not heard of the latest place, so its
    // acceptance belongs to an earlier one and the drag is given up.
    if (dropTarget != 0 && targetAcceptsOurs && ! positionPending)
    {
        sendToTarget ("XdndDrop", 0, (long) time, 0, 0);
        // dropTarget is kept in this state, because XdndFinished is matched against it; isDragging
        // stays true until then.
        sourceState = SourceState::dropped;
        return;
    }
    if (dropTarget != 0)
        sendToTarget ("XdndLeave", 0, 0, 0, 0);
    endDrag (false);
}

void X11DragAndDrop::endDrag (bool accepted)
{
    sourceState = SourceState::idle;
    lastAccepted = accepted;
    // With the target at 0 and the state idle, a late status or finished message matches nothing
    // and has no effect.
    dropTarget = 0;
    statusPending = positionPending = targetAcceptsOurs = false;
}
