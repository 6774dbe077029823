/*
 * Presents a list of child controls to its container as one control. Drawing runs from the first
 * child to the last, so later ones lie on top; mouse and wheel events search from the last to the
 * first, so the topmost gets them. A press picks the captured child, which then gets the moves and
 * the release. Places in the list may be null, so the loops check for that.
 */
#include "gui/toolkit/core/CompoundControl.h"

#include "gui/toolkit/core/WheelState.h"

CompoundControl::CompoundControl(const CRect& sizeIn, CControlListener* listenerIn, int32_t tagIn)
    : CControl(sizeIn, listenerIn, tagIn)
{
}

CompoundControl::~CompoundControl()
{
    // Another holder of a reference may keep a child alive, so its pointer to this parent is
    // cleared first.
    for (CControl* item : items)
        if (item != nullptr)
        {
            item->setParentView(nullptr);
            item->forget();
        }
}

//==============================================================================
void CompoundControl::addItem(CControl* control)
{
    items.push_back(control);
    if (control != nullptr)
    {
        control->setParentView(this);
        control->setParentFrame(getFrame());
    }
}

CControl* CompoundControl::getItem(int i) const
{
    return i >= 0 && i < getItemCount() ? items[size_t(i)] : nullptr;
}

// Index 5 in a list of 2 makes it 6 long, with places 2 to 4 null. Passing null takes a child out;
// putting the same child in its own place again keeps its capture and main role.
void CompoundControl::setItem(int i, CControl* control)
{
    if (i < 0) return;
    if (i >= getItemCount()) items.resize(size_t(i) + 1, nullptr);
    CControl* replaced = items[size_t(i)];
    if (replaced != nullptr && replaced != control)
    {
        replaced->setParentView(nullptr);
        if (capturedItem == replaced) capturedItem = nullptr;
        if (mainItem == replaced) mainItem = nullptr;
    }
    items[size_t(i)] = control;
    if (control != nullptr)
    {
        control->setParentView(this);
        control->setParentFrame(getFrame());
    }
}

//==============================================================================
void CompoundControl::draw(CDrawContext* context)
{
    for (CControl* item : items)
    {
        if (item == nullptr) continue;
        // A child may have been added before the compound had a frame, so it is passed on again
        // before drawing.
        item->setParentFrame(getFrame());
        if (item->isVisible()) item->draw(context);
        // Hidden children are marked clean too, although they were not drawn.
        item->setDirty(false);
    }
    setDirty(false);
}

CRect CompoundControl::getDirtyArea() const
{
    CRect area(getViewSize());
    for (const CControl* item : items)
        if (item != nullptr && item->isVisible()) area.unite(item->getViewSize());
    return area;
}

bool CompoundControl::isDirty() const
{
    if (CControl::isDirty()) return true;
    for (const CControl* item : items)
        if (item != nullptr && item->isVisible() && item->isDirty()) return true;
    return false;
}

// The handler comes first, then the topmost enabled child that is hit. For the modifier test, the
// low four button bits add up to 15 at most, so a low byte above 15 means that one of the bits 16
// to 128 is set. A click taken by the child's listener captures nothing.
CMouseEventResult CompoundControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseDownCallback(where, buttons, this) == 1)
        return kMouseEventHandled;

    CControl* hit = nullptr;
    for (auto it = items.rbegin(); it != items.rend() && hit == nullptr; ++it)
    {
        CControl* item = *it;
        if (item == nullptr) continue;
        item->setParentFrame(getFrame());
        if (item->getMouseEnabled() && item->hitTest(where, buttons)) hit = item;
    }
    if (hit == nullptr) return kMouseEventNotHandled;

    // A click with a modifier held may be taken by the child's listener (MIDI learn, reset, ...).
    if (hit->getListener() != nullptr && (buttons & 0xFF) > 15 &&
        hit->getListener()->controlModifierClicked(hit, buttons) != 0)
        return kMouseEventHandled;

    const CMouseEventResult result = hit->onMouseDown(where, buttons);
    // The child is captured whatever it answered, so it is offered the next move even after
    // declining the press.
    capturedItem = hit;
    setDirty();
    return result;
}

CMouseEventResult CompoundControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseMovedCallback(where, buttons, this) == 1)
        return kMouseEventHandled;
    if (capturedItem == nullptr) return kMouseEventNotHandled;
    setDirty();
    if (capturedItem->onMouseMoved(where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    // A child that does not handle a move loses the capture and gets no mouse-up for this press.
    capturedItem = nullptr;
    return kMouseEventNotHandled;
}

CMouseEventResult CompoundControl::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseUpCallback(where, buttons, this) == 1)
        return kMouseEventHandled;
    if (capturedItem == nullptr) return kMouseEventNotHandled;
    CControl* item = capturedItem;
    // Cleared before the call, so getCapturedItem already answers null while the child handles the
    // release.
    capturedItem = nullptr;
    item->onMouseUp(where, buttons);
    setDirty();
    return kMouseEventHandled;
}

bool CompoundControl::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    if (listener == nullptr) return false;
    // The wheel event must be stored before the listener is called, as the shared wheel control
    // passed to it stands for the stored event. The listener hears of it first; then the children
    // under the pointer are tried until one accepts.
    storeWheelEvent(distance, buttons);
    listener->valueChanged(nullptr, sharedWheelControl());
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        CControl* item = *it;
        if (item != nullptr && item->isVisible() && item->getMouseEnabled() &&
            item->hitTest(where, buttons) && item->onWheel(where, distance, buttons))
            break;
    }
    return true;
}

//==============================================================================
void CompoundControl::setViewSize(const CRect& rect, bool invalidate)
{
    // Fractions are cut off: moving the left edge from 10 to 12.7 shifts the children by 2, while
    // the compound itself lands on 12.7. The difference has to be taken before the base call
    // replaces the old rectangle.
    const auto dx = static_cast<CCoord>(static_cast<int>(rect.left - size.left));
    const auto dy = static_cast<CCoord>(static_cast<int>(rect.top - size.top));
    for (CControl* item : items)
    {
        if (item == nullptr) continue;
        CRect itemSize = item->getViewSize();
        CRect itemArea = item->getMouseableArea();
        item->setViewSize(itemSize.offset(dx, dy), invalidate);
        item->setMouseableArea(itemArea.offset(dx, dy));
    }
    CControl::setViewSize(rect, invalidate);
}

// The mouse area is saved before setViewSize and moved by the same distance, so an area that
// differs from the view's rectangle keeps its shape and relative place.
void CompoundControl::moveBy(CCoord dx, CCoord dy)
{
    CRect moved = size;
    const CRect area = mouseableArea;
    setViewSize(moved.offset(dx, dy));
    CRect movedArea = area;
    setMouseableArea(movedArea.offset(dx, dy));
}

void CompoundControl::setParentFrame(CFrame* frame)
{
    CControl::setParentFrame(frame);
    for (CControl* item : items)
        if (item != nullptr) item->setParentFrame(frame);
}

//==============================================================================
void CompoundControl::setValue(float v)
{
    if (mainItem != nullptr)
        mainItem->setValue(v);
    else
        CControl::setValue(v);
}

float CompoundControl::getValue() const
{
    return mainItem != nullptr ? mainItem->getValue() : CControl::getValue();
}

float CompoundControl::getDefaultValue() const
{
    return mainItem != nullptr ? mainItem->getDefaultValue() : CControl::getDefaultValue();
}

// Stored in both places, so the compound still has this default if the main child is later
// removed.
void CompoundControl::setDefaultValue(float v)
{
    CControl::setDefaultValue(v);
    if (mainItem != nullptr) mainItem->setDefaultValue(v);
}
