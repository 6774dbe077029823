#pragma once

// The base of everything drawn in the editor. A view has a rectangle in
// content coordinates (the same coordinates as its container and the frame:
// containers do not move their children's origin), a mouse area, a dirty flag
// that the frame's idle redraws, and numbered attributes any code may attach.

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CCursorType.h"
#include "platform/gui/CRect.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CBitmap;
class CDragContainer;
class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CBaseObject
{
public:
    explicit CView (const CRect& size);
    /** Leaves its container (without releasing) and tells the frame that it is gone. */
    ~CView() override;

    // Drawing -----------------------------------------------------------------
    /** Draws the whole view; the default draws the background bitmap over the view's rectangle. */
    virtual void draw (CDrawContext* context);
    /** Draws the part of the view inside updateRect; the default calls draw. */
    virtual void drawRect (CDrawContext* context, const CRect& updateRect);

    /** Marks the view to be redrawn by the frame's next idle (or cleared after drawing). */
    virtual void setDirty (bool dirty = true) { dirtyFlag.store (dirty, std::memory_order_relaxed); }
    virtual bool isDirty() const { return dirtyFlag.load (std::memory_order_relaxed); }
    /** What the frame redraws when the view is dirty (content coordinates); the view's rectangle by default. */
    virtual CRect getDirtyArea() const { return getViewSize(); }
    /** Asks the frame to redraw the view's rectangle on its next idle. */
    void invalid();
    /** Asks the frame to redraw rect (content coordinates) on its next idle. */
    void invalidRect (const CRect& rect);
    /** Redraws the frame's dirty views now (no effect without a frame). */
    void doIdleStuff();
    /** Draws the view alone into a new offscreen image of its size times scale, its top-left corner
        at the image's origin (for tests and previews); null for an empty view. */
    std::unique_ptr<CDrawContext> renderToImage (double scale = 1.0);

    // Size and place ----------------------------------------------------------
    const CRect& getViewSize() const { return size; }
    CRect& getViewSize (CRect& out) const { out = size; return out; }
    /** Sets the rectangle; the mouse area follows when it was equal to the old rectangle. */
    virtual void setViewSize (const CRect& rect, bool invalidate = true);
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }
    /** Moves the rectangle and the mouse area by (dx, dy). */
    virtual void moveBy (CCoord dx, CCoord dy);

    const CRect& getMouseableArea() const { return mouseableArea; }
    void setMouseableArea (const CRect& rect) { mouseableArea = rect; }
    /** True when the point lies in the mouse area. */
    virtual bool hitTest (const CPoint& where, const CButtonState& buttons = 0);

    // State -------------------------------------------------------------------
    virtual void setVisible (bool v);
    bool isVisible() const { return visible; }
    virtual void setMouseEnabled (bool e) { mouseEnabled = e; }
    bool getMouseEnabled() const { return mouseEnabled; }

    /** The background bitmap (a reference is held), drawn by the default draw. */
    virtual void setBackground (CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Place in the tree ---------------------------------------------------------
    CView* getParentView() const { return parent; }
    void setParentView (CView* p) { parent = p; }
    /** The frame the view draws into, null while it has none. */
    CFrame* getFrame() const { return frame; }
    /** Sets the frame (containers pass it to their children). */
    virtual void setParentFrame (CFrame* f) { frame = f; }
    /** True when the chain of parent views reaches a frame. */
    bool isAttached() const;
    /** Non-null for views that hold other views. */
    virtual CViewContainer* asViewContainer() { return nullptr; }
    bool isViewContainer() { return asViewContainer() != nullptr; }

    // Events (content coordinates) ---------------------------------------------
    virtual CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons);
    /** A wheel turn of distance steps (positive away from the user); true when used. */
    virtual bool onWheel (const CPoint& where, float distance, const CButtonState& buttons);
    /** A key; 1 when used, -1 when not. */
    virtual int32_t onKeyDown (VstKeyCode& key);
    virtual int32_t onKeyUp (VstKeyCode& key);
    /** Something was dropped on the view at where; true when the view took it. */
    virtual bool onDrop (CDragContainer* drag, const CPoint& where);
    /** Asks the frame to show the cursor over the window (nothing without a frame); once the pointer
        moves on to another view, the frame shows the arrow again. */
    void setCursor (CCursorType type);
    /** Called when the view gains or loses the keyboard focus. */
    virtual void takeFocus() {}
    virtual void looseFocus() {}

    // Attributes --------------------------------------------------------------
    /** Stores size bytes under id (size 0 marks presence); replaces earlier data. */
    bool setAttribute (int32_t id, int32_t size, const void* data);
    /** Copies the data of id into buffer (at most bufferSize bytes) and its size into outSize;
        false when absent or the buffer is too small. */
    bool getAttribute (int32_t id, int32_t bufferSize, void* buffer, int32_t& outSize) const;
    /** The size of the data under id; false when absent. */
    bool getAttributeSize (int32_t id, int32_t& outSize) const;
    bool hasAttribute (int32_t id) const { return attributes.count (id) != 0; }
    bool removeAttribute (int32_t id);

    /** Stores a trivially copyable value as attribute id. */
    template <typename T> bool setAttributeValue (int32_t id, const T& value)
    {
        return setAttribute (id, (int32_t) sizeof (T), &value);
    }
    /** Reads a value stored by setAttributeValue; false when absent or of another size. */
    template <typename T> bool getAttributeValue (int32_t id, T& value) const
    {
        int32_t got = 0;
        return getAttribute (id, (int32_t) sizeof (T), &value, got) && got == (int32_t) sizeof (T);
    }

    // The toolkit's additions ---------------------------------------------------
    /** The view's right-click menu (a view, not owned), null by default. */
    void setContextualMenu (CView* menu) { contextualMenu = menu; }
    CView* getContextualMenu() const { return contextualMenu; }
    /** How a right click chooses the menu; 4 by default (no menu). */
    void setContextualMenuKind (int32_t kind)
    {
        contextualMenuKind = kind;
        contextualMenuKindChosen = true;
    }
    int32_t getContextualMenuKind() const { return contextualMenuKind; }
    /** Whether the kind was ever set (a view that never chose one keeps the default 4). */
    bool hasChosenContextualMenuKind() const { return contextualMenuKindChosen; }
    /** The highlight state (0 = off) that controls draw. */
    void setHighlightState (int32_t state) { highlightState = state; }
    int32_t getHighlightState() const { return highlightState; }

protected:
    CRect size;
    CRect mouseableArea;

private:
    CView* parent = nullptr;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    /** Atomic: views whose content other threads fill (text lists, progress bars) mark themselves dirty. */
    std::atomic<bool> dirtyFlag { false };
    bool visible = true;
    bool mouseEnabled = true;
    CView* contextualMenu = nullptr;
    int32_t contextualMenuKind = 4;
    bool contextualMenuKindChosen = false;
    int32_t highlightState = 0;
    std::map<int32_t, std::vector<uint8_t>> attributes;
};
