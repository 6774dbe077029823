#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CControl.h"

class GOScrollablePane;
class GOScrollWithArrows;
class GOTextDisplay;

/**
    A pane with a fixed rectangle filled by one area control: a bitmap canvas, a
    plain grey text display, or an invisible drag area.
*/
class GORectangularPane : public GOPane
{
public:
    /** With a bitmap the rectangle takes the bitmap's size; noArea makes no area control. */
    GORectangularPane(CBitmap* bitmap, GOControlListener* parent, int x, int y, int width, int height,
                      bool draggable, int tagBase, bool noArea);
    /** Deletes the area control. */
    ~GORectangularPane() override;

    /** The area when it is a text display or a drag area, else null. */
    virtual CControl* getTextArea() { return textArea; }
    /** The area when it is a bitmap canvas, else null. */
    virtual CControl* getCanvas() { return canvas; }

protected:
    CControl* textArea = nullptr;
    CControl* canvas = nullptr;
};

/**
    An invisible control over a rectangle that reports presses, drags and
    releases to its scrollable pane, and wheel turns to its listener.
*/
class ScrollDragArea : public CControl
{
public:
    ScrollDragArea(const CRect& rect, GOScrollablePane* owner, CControlListener* listener);

    void draw(CDrawContext*) override {}
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

private:
    GOScrollablePane* owner;
    bool pressed = false;
};

/**
    Shows content larger than its rectangle. Scroll bars, the wheel and (in the
    drag mode) dragging move the content; controls that do not lie wholly inside
    the rectangle are hidden. In a zoom mode the wheel scales the layout of the
    content instead.

    Content added to the pane itself is moved by scrolling; updateLayout
    remembers every control's position at scroll offset 0, from which
    applyLayout places the controls of child panes (scaled in a zoom mode).
*/
class GOScrollablePane : public GORectangularPane
{
public:
    enum ZoomMode
    {
        kNoZoom = 0,
        kZoomBoth = 1,
        kZoomHorizontal = 2,
        kZoomVertical = 3
    };

    GOScrollablePane(CBitmap* bitmap, GOControlListener* parent, int x, int y, int width, int height,
                     bool hasVerticalBar, bool hasHorizontalBar, int lineHeight, int columnWidth,
                     bool snapToLines, int zoomMode, int dragOption, bool autoHideBar);
    ~GOScrollablePane() override;

    /** Measures the content's bounds once (again when forced). */
    virtual void computeExtent(bool force);
    /** Remembers the positions of the content, lays it out, updates the bars and hides what does not fit;
        reset also scrolls back to the top-left and measures the content again. */
    virtual void updateLayout(bool reset);
    /** Places the controls of pane's tree from their remembered positions, scroll offsets and zoom. */
    virtual void applyLayout(GOPane* pane);
    virtual void updateScrollBars();
    /** Hides the controls of pane's tree that do not lie wholly inside the area; true when any was hidden. */
    virtual bool clipToView(GOPane* pane);
    /** Moves the content by (dx, dy), leaving the area, the bars and the drag area in place. */
    virtual void scrollContentBy(int dx, int dy);
    /** Scrolls by (dx, dy) pixels (positive moves the content down or right), within the content. */
    virtual void scrollBy(int dx, int dy, bool updateBars);
    /** Marks the pane, its controls and its child panes dirty. */
    void markAllDirty(GOPane* pane);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setDirty(bool dirty = true) override;

    /** A press, drag or release on the drag area (x in content coordinates); always 0. */
    virtual int draggableControlEvent(bool released, CControl* control, int itemId, int x,
                                      CButtonState buttons);

    /** Dragging the area shifts the content horizontally. */
    void setDragScroll(bool on) { dragScroll = on ? 1 : 0; }

    int getScrollX() const { return scrollX; }
    int getScrollY() const { return scrollY; }
    int getContentWidth() const { return contentWidth; }
    int getContentHeight() const { return contentHeight; }
    float getZoom() const { return zoom; }
    GOScrollWithArrows* getVerticalBar() const { return verticalBar; }
    GOScrollWithArrows* getHorizontalBar() const { return horizontalBar; }
    CControl* getDragArea() const { return dragArea; }

protected:
    /** True for the views of the pane's frame that scrolling leaves in place. */
    bool isFixedPart(const CView* view) const;
    /** -1 while bars scroll the content (it moves against the offsets), +1 in the zoom mode. */
    int offsetSign() const { return zoomMode == kNoZoom ? -1 : 1; }
    void rememberPositions(GOPane* pane);
    void layoutTree(GOPane* pane);
    bool clipTree(GOPane* pane, const CRect& view);
    /** The new offset for a bar's metrics along one axis. */
    int offsetFromBar(GOScrollWithArrows* bar, int step, int content, int visibleSize) const;

    CControl* dragArea = nullptr;
    uint8_t hasVerticalBar;
    uint8_t hasHorizontalBar;
    GOScrollWithArrows* verticalBar = nullptr;
    GOScrollWithArrows* horizontalBar = nullptr;
    int extentKnown = 0;
    int contentHeight = 0;
    int contentWidth = 0;
    int lineHeight;
    int columnWidth;
    int scrollY = 0;
    int scrollX = 0;
    uint8_t snapToLines;
    int zoomMode;
    float zoom = 1.0f;
    int autoHideBar;
    int dragScroll = 0;
    int lastDragX = kNoDrag;

    static constexpr int kNoDrag = -9999;
};
