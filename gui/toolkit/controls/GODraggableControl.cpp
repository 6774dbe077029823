/*
 * Lets the user drag a view to move it, resize it or merely report the pointer. A press fixes the
 * axis flags and the grabbed edge for the whole drag and creates the trail view, and each move
 * then works out a new rectangle, checks it against the limit and applies it. The trail doubles as
 * the sign that a drag is running: moves are ignored without one, and the release removes it. The
 * callback is asked at the press and after each applied move, and once it answers non-zero,
 * further moves and the release report are skipped. Wheel turns can replay the same press, move
 * and release sequence.
 */
#include "gui/toolkit/controls/GODraggableControl.h"

#include "gui/toolkit/frame/FileDropHandler.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

#include <cmath>

namespace
{
enum GrabbedEdge
{
    kNoEdge = 0,
    kTopEdge,
    kBottomEdge,
    kLeftEdge,
    kRightEdge
};
} // namespace

GODraggableControl::GODraggableControl(GOPane* movedPaneIn, int x, int y, int width, int height,
                                       CControlListener* listenerIn, DraggableControlCallbackHandler* callbackIn,
                                       int itemIdIn, bool actsAsButtonIn, int axisFlagsIn, const CRect* limit,
                                       int modeIn, int modifierAxisFlagsIn, CBitmap* bitmap, bool usesColourSetsIn,
                                       const CColor& onTextIn, const CColor& offTextIn, const CColor& onFrameIn,
                                       const CColor& offFrameIn, const CColor& onBackIn, const CColor& offBackIn,
                                       FileDropHandler* dropHandlerIn)
    : GOTextDisplayOnOff(x, y, width, height, listenerIn, -1, true, true, usesColourSetsIn, onTextIn, offTextIn,
                         onFrameIn, offFrameIn, onBackIn, offBackIn, false, 1, 0, false),
      movedPane(movedPaneIn), callback(callbackIn), itemId(itemIdIn), actsAsButton(actsAsButtonIn),
      axisFlags(axisFlagsIn), modifierAxisFlags(modifierAxisFlagsIn),
      limitRect(limit != nullptr ? std::make_unique<CRect>(*limit) : nullptr), mode(modeIn),
      dropHandler(dropHandlerIn)
{
    if (bitmap != nullptr)
    {
        picture = new GOCanvas(getViewSize(), bitmap, true, nullptr, -1);
        // The state colours are re-applied on every value change, so they lose their text colour too.
        onText = offText = kTransparentCColor;
        setFontColor(kTransparentCColor);
    }
}

GODraggableControl::~GODraggableControl()
{
    removeTrail();
    if (picture != nullptr) picture->forget();
}

// Two references are dropped here, the container's through removeView and the control's own
// through forget(). Does nothing when no drag is running.
void GODraggableControl::removeTrail()
{
    if (trail == nullptr) return;
    if (auto* parentContainer = dynamic_cast<CViewContainer*>(trail->getParentView()))
        parentContainer->removeView(trail, true);
    trail->forget();
    trail = nullptr;
}

void GODraggableControl::draw(CDrawContext* context)
{
    GOTextDisplayOnOff::draw(context);
    if (picture != nullptr)
    {
        // The picture is not a child of any container, so it has to be given the current rectangle
        // by hand before each drawing.
        picture->setViewSize(getViewSize(), false);
        picture->draw(context);
    }
}

CMouseEventResult GODraggableControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;

    // Clears a trail left over from a press whose release never arrived; otherwise its pointer
    // would be overwritten below.
    removeTrail();
    stopped = false;

    container = dynamic_cast<CViewContainer*>(getParentView());
    if (container != nullptr && mode != kReportOnly)
    {
        // Brought to the front: the moved pane through its parent pane, else the control itself.
        if (movedPane != nullptr)
        {
            if (auto* parentPane = dynamic_cast<GOPane*>(movedPane->getParentListener()))
            {
                parentPane->removePane(movedPane, false);
                parentPane->addPane(movedPane);
            }
        }
        else
        {
            // removeView with true drops the container's reference, which may be the last one. The
            // extra reference keeps this object alive until addView hands it to the container
            // again.
            remember();
            container->removeView(this, true);
            container->addView(this);
        }
        container = dynamic_cast<CViewContainer*>(getParentView());
    }

    if (actsAsButton)
    {
        GOTextDisplayOnOff::onMouseDown(where, buttons);
        invalid();
    }

    // No trail exists at this point, so leaving here also makes the following moves do nothing.
    if (getFrame() == nullptr || container == nullptr) return kMouseEventHandled;

    pressPoint = where;
    lastPoint = where;
    effectiveAxisFlags = axisFlags;
    // The modifier keys count only at the press; pressing or releasing them during the drag
    // changes nothing. Modifier flags of 0 mean that the normal flags stay in force.
    if ((buttons & (kShift | kControl | kAlt)) != 0 && modifierAxisFlags != 0) effectiveAxisFlags = modifierAxisFlags;

    if (mode == kResize)
    {
        const CRect& r = getViewSize();
        const int f = effectiveAxisFlags;
        struct Candidate
        {
            int edge;
            bool allowed;
            double distance;
        };
        // Flags of 0 allow every edge; 4 allows top and bottom, 8 only top, 0x10 only bottom, 2
        // left and right, 0x20 only left, 0x40 only right. In a view 100 wide and 20 high, a press
        // at (90, 8) is 8 from the top, 12 from the bottom, 90 from the left and 10 from the
        // right: flags 0 pick the top, flags 2 the right edge.
        const Candidate candidates[] = {
            {kTopEdge, f == 0 || (f & 4) != 0 || (f & 8) != 0, std::fabs(where.y - r.top)},
            {kBottomEdge, f == 0 || (f & 4) != 0 || (f & 0x10) != 0, std::fabs(where.y - r.bottom)},
            {kLeftEdge, f == 0 || (f & 2) != 0 || (f & 0x20) != 0, std::fabs(where.x - r.left)},
            {kRightEdge, f == 0 || (f & 2) != 0 || (f & 0x40) != 0, std::fabs(where.x - r.right)},
        };
        grabbedEdge = kNoEdge;
        double best = 0;
        for (const Candidate& c : candidates)
        {
            if (!c.allowed) continue;
            // The strict comparison lets the earlier candidate win a tie. If no edge is allowed,
            // grabbedEdge stays kNoEdge and moves leave the size alone.
            if (grabbedEdge == kNoEdge || c.distance < best)
            {
                grabbedEdge = c.edge;
                best = c.distance;
            }
        }
        // The edge jumps to the pointer at the first move, then follows it.
        switch (grabbedEdge)
        {
            case kTopEdge: lastPoint.y = r.top; break;
            case kBottomEdge: lastPoint.y = r.bottom; break;
            case kLeftEdge: lastPoint.x = r.left; break;
            case kRightEdge: lastPoint.x = r.right; break;
            default: break;
        }
    }

    trail = new CView(getViewSize());
    trail->setMouseEnabled(false);
    // The extra reference is the control's own, next to the one the container takes over, so the
    // pointer stays valid until removeTrail().
    trail->remember();
    container->addView(trail);

    if (callback != nullptr)
        stopped = callback->draggableControlEvent(false, this, itemId, (int) where.x, (int) where.y, nullptr,
                                                  (int) where.x, (int) where.y) != 0;

    // The press counts as the first move. When moving, the step is 0; when resizing, it is the gap
    // between edge and pointer, so a right edge at 100 pressed at 90 goes to 90 at once if the
    // limit permits.
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult GODraggableControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    if (stopped || trail == nullptr) return kMouseEventHandled;

    // Flooring both ends before subtracting gives whole-pixel steps whose sum does not drift. From
    // 10.6 to 11.2 the step is 1, from there to 11.9 it is 0, the same total as going directly.
    const int dx = (int) std::floor(where.x) - (int) std::floor(lastPoint.x);
    const int dy = (int) std::floor(where.y) - (int) std::floor(lastPoint.y);
    lastPoint = where;

    const CRect before = getViewSize();
    CRect r = before;
    if (mode == kMove)
    {
        // The flags are compared as whole values here, not bit by bit: anything other than 0, 2 or
        // 4 leaves the control in place.
        if (effectiveAxisFlags == 0)
            r.offset(dx, dy);
        else if (effectiveAxisFlags == 2)
            r.offset(dx, 0);
        else if (effectiveAxisFlags == 4)
            r.offset(0, dy);
    }
    else if (mode == kResize)
    {
        switch (grabbedEdge)
        {
            case kTopEdge: r.top += dy; break;
            case kBottomEdge: r.bottom += dy; break;
            case kLeftEdge: r.left += dx; break;
            case kRightEdge: r.right += dx; break;
            default: break;
        }
    }

    if (limitRect != nullptr)
    {
        // A step that crosses the limit is dropped whole for that axis, not shortened, while the
        // other axis still applies. With a limit ending at 200, a control spanning 150 to 190
        // stays put for a step of 15.
        if (r.left < limitRect->left || r.right > limitRect->right)
        {
            r.left = before.left;
            r.right = before.right;
        }
        if (r.top < limitRect->top || r.bottom > limitRect->bottom)
        {
            r.top = before.top;
            r.bottom = before.bottom;
        }
    }

    // Measured after the limit check, so the pane travels exactly as far as the control does.
    const int movedX = (int) (r.left - before.left);
    const int movedY = (int) (r.top - before.top);
    if (movedPane != nullptr && mode == kMove && (movedX != 0 || movedY != 0))
    {
        movedPane->moveTo(movedX, movedY, false, true);
        // The context menu's rectangle is stored apart from the pane's position and has to be
        // shifted by the same amount.
        CRect menuRect;
        GOPopupMenu* menu = movedPane->getContextMenu(&menuRect);
        movedPane->setContextMenu(menu, menuRect.offset(movedX, movedY));
    }

    // The rectangle is absolute, so the result is right whether or not moving the pane has already
    // shifted this control. The mouseable area is separate from the view size and must follow it,
    // or presses would still be taken at the old place.
    setViewSize(r, true);
    setMouseableArea(r);
    invalid();

    if (callback != nullptr)
        stopped = callback->draggableControlEvent(false, this, itemId, (int) where.x, (int) where.y, nullptr,
                                                  (int) pressPoint.x, (int) pressPoint.y) != 0;

    // A negative inset enlarges: 50 to 90 becomes -50 to 190. Marking this larger view dirty has
    // the surroundings of the control redrawn too.
    CRect trailRect = getViewSize();
    trailRect.inset(-100, -100);
    trail->setViewSize(trailRect, true);
    trail->setDirty();
    return kMouseEventHandled;
}

CMouseEventResult GODraggableControl::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    removeTrail();
    if (!stopped)
    {
        if (callback != nullptr)
        {
            CView* under = nullptr;
            if (CFrame* frame = getFrame())
            {
                const bool wasEnabled = getMouseEnabled();
                // The control lies under the pointer itself, so it is disabled for the lookup to
                // let the view behind it be found. The earlier state is then restored, not simply
                // set to enabled.
                setMouseEnabled(false);
                under = frame->getViewAt(where, true);
                setMouseEnabled(wasEnabled);
            }
            callback->draggableControlEvent(true, this, itemId, (int) where.x, (int) where.y, under,
                                            (int) pressPoint.x, (int) pressPoint.y);
        }
        if (actsAsButton) GOTextDisplayOnOff::onMouseUp(where, buttons);
    }
    stopped = false;
    return kMouseEventHandled;
}

bool GODraggableControl::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    if (wheelMode == 1)
    {
        // Replays a one-pixel drag starting on the top edge, so in resize mode with that edge
        // allowed there is no initial jump. With the top at 40, a negative distance moves to 41,
        // any other to 39. The callback hears it like a real drag.
        const CButtonState pressed = buttons | kLButton;
        CPoint point(where.x, getViewSize().top);
        onMouseDown(point, pressed);
        point.y += distance < 0 ? 1 : -1;
        onMouseMoved(point, pressed);
        onMouseUp(point, pressed);
        return true;
    }
    // Calls GOTextDisplay directly, passing over the on/off class in between.
    if (wheelMode == 2) return GOTextDisplay::onWheel(where, distance, buttons);
    return false;
}

bool GODraggableControl::onDrop(CDragContainer* drag, const CPoint& where)
{
    if (dropHandler == nullptr) return CView::onDrop(drag, where);
    passDroppedFiles(drag, *dropHandler);
    return true;
}
