#pragma once

// A view holding other views. Children are drawn in the order they were added
// (the last in front), clipped to the container, and receive the mouse topmost
// first. Children use the same coordinates as the container.
//
// Ownership: addView takes over the caller's reference; the container's
// destructor releases the children still in it. removeView (view, false) hands
// the view back without releasing it. A view that is deleted while in a
// container leaves it by itself.

#include "platform/gui/CColor.h"
#include "platform/gui/CView.h"

#include <vector>

class CViewContainer : public CView
{
public:
    explicit CViewContainer (const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
    ~CViewContainer() override;

    /** Adds the view in front of all children; false for null or a view already in a container. */
    virtual bool addView (CView* view);
    /** Adds the view just behind before, or behind all children when before is null; false when
        before is given but is not a child. */
    virtual bool addView (CView* view, CView* before);
    /** Takes the view out; releases it when withForget is set. False when it is not a child. */
    virtual bool removeView (CView* view, bool withForget = true);
    /** Takes every child out, releasing each when withForget is set. */
    virtual bool removeAll (bool withForget = true);
    bool isChild (const CView* view) const;
    int32_t getNbViews() const { return (int32_t) children.size(); }
    /** The child at index (0 is the one at the back), null outside the range. */
    CView* getView (int32_t index) const;
    const std::vector<CView*>& getChildren() const { return children; }
    /** The topmost visible, mouse-enabled child (searched through nested containers) under the point. */
    CView* getViewAt (const CPoint& where, bool deep = false) const;
    /** The innermost view under the point that a move without a press reaches: containers holding no
        view there are passed over, so the views behind them get the move; null for none. */
    CView* getHoverViewAt (const CPoint& where) const;

    void setBackgroundColor (const CColor& c) { backgroundColor = c; setDirty(); }
    const CColor& getBackgroundColor() const { return backgroundColor; }

    /** Fills the background colour, draws the background bitmap and the children overlapping
        updateRect, each clipped to itself and to the container. */
    void drawRect (CDrawContext* context, const CRect& updateRect) override;
    void draw (CDrawContext* context) override { drawRect (context, size); }
    /** Draws the container's own background (colour and bitmap). */
    virtual void drawBackgroundRect (CDrawContext* context, const CRect& updateRect);

    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;
    int32_t onKeyDown (VstKeyCode& key) override;
    int32_t onKeyUp (VstKeyCode& key) override;
    /** Passes the drop to the topmost visible, mouse-enabled child under the point. */
    bool onDrop (CDragContainer* drag, const CPoint& where) override;

    /** A container is dirty when it or any child is. */
    bool isDirty() const override;
    /** Sets the flag on the container; clearing also clears every child. */
    void setDirty (bool dirty = true) override;
    void setParentFrame (CFrame* f) override;
    CViewContainer* asViewContainer() override { return this; }

    /** The child that took the last mouse-down and receives the moves and the mouse-up. */
    CView* getMouseDownView() const { return mouseDownView; }
    /** Forgets view as mouse-down view here and in nested containers. */
    void clearMouseDownView (CView* view);

protected:
    /** Puts the view at index of the child list (0 is the back). */
    bool insertView (CView* view, size_t index);
    /** Offers a key to the visible children topmost first, except skip; -1 when none took it. */
    int32_t dispatchKey (VstKeyCode& key, bool down, const CView* skip);
    /** Draws the visible children overlapping area, each clipped to itself and area. */
    void drawChildren (CDrawContext* context, const CRect& area);
    /** Appends the rectangles of the dirty views of the tree, each clipped to its containers. */
    void collectDirtyRects (std::vector<CRect>& rects, const CRect& clip) const;
    friend class CFrame;
    friend class CView;
    /** Takes the view out of the list without touching it further. */
    void detachChild (CView* view);

    CView* mouseDownView = nullptr;

private:
    std::vector<CView*> children;
    CColor backgroundColor { kTransparentCColor };
};
