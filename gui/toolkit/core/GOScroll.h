#pragma once

#include "gui/toolkit/core/CompositeControl.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "platform/gui/CColor.h"

/** Roles of the scroll-bar bitmap set. */
enum ScrollBarBitmapRole
{
    kScrollHorizontalLeft,
    kScrollHorizontalRight,
    kScrollHorizontalMiddle,
    kScrollVerticalTop,
    kScrollVerticalBottom,
    kScrollVerticalMiddle,
    kScrollBitmapRoleCount
};

/** Selects the scroll-bar look: the new bitmap ids without arrows, or the initial ids with arrow style 2. */
void selectScrollBarLook(bool newLook);
/** The bitmap id now in effect for a role. */
int scrollBarBitmapId(ScrollBarBitmapRole role);
/** The arrow style now in effect (0: no arrows). */
int scrollBarArrowStyle();
/** Bitmaps (not owned, each may be null) that vertical bars with alternative bitmaps draw instead of the
 * set's. */
void setScrollBarAltBitmaps(CBitmap* topEnd, CBitmap* bottomEnd, CBitmap* middle);

/**
    The scroll bar of lists and scrollable panes: a thumb over a track that the
    pane draws. It shows a window of visible units of total units starting at
    position; pressing above or below the thumb pages, dragging the thumb
    scrolls, the wheel steps by one window. Every change is reported to the
    listener, which reads the metrics back.
*/
class GOScroll : public GOCanvas
{
public:
    GOScroll(int x, int y, CControlListener* listener, int ignored1, int ignored2, int length, bool vertical,
             int ignored3, int ignored4, int pageOverlap);

    /** The bar's extent along its direction. */
    virtual int getLength() const;
    /** Total stored as given; visible within 0 .. total; position within 0 .. total - visible. */
    void setScrollMetrics(float total, float visible, float position);
    void getScrollMetrics(float& total, float& visible, float& position) const;
    /** The thumb's rectangle (content coordinates) for the current metrics. */
    CRect getThumbRect();

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    bool isVertical() const { return vertical; }
    /** Vertical bars draw the process-wide alternative bitmaps when set. */
    bool usesAlternativeBitmaps = false;
    /**
        This vertical bar's own thumb images (top end, middle, bottom end; a reference is held on each), which
        take the place of the set's and make the bar as wide as the top end; a null top end goes back to the set.
    */
    void setThumbBitmaps(CBitmap* top, CBitmap* middle, CBitmap* bottom);
    /** Draws the bar's whole length in colour behind the thumb (lists whose pane draws no track of its own). */
    void setTrackColour(const CColor& colour);
    ~GOScroll() override;

protected:
    /** Thumb start and end along the bar (content coordinates); travel into travelOut. */
    void thumbSpan(CCoord& start, CCoord& end, CCoord& travelOut);
    void reportChange();

    float total = 1;
    float visible = 1;
    float position = 0;
    bool vertical;
    int pageOverlap;
    bool trackShown = false;
    CColor trackColour;

    bool dragging = false;
    CBitmap* thumbBitmaps[3] = {nullptr, nullptr, nullptr};
    CCoord pressCoordinate = 0;
    CCoord lastCoordinate = -1;
    CCoord travel = 0;
    float pressPosition = 0;
    float pressMaximum = 0;
};

/** A GOScroll that can carry arrow buttons (never in this system's look, where the arrow style is 0). */
class GOScrollWithArrows : public GOScroll, public CompositeControl
{
public:
    GOScrollWithArrows(int x, int y, int length, CControlListener* listener, int ignored1, int ignored2,
                       bool vertical, int ignored3, int ignored4, int pageOverlap);

    /** The bar's extent plus room for two arrow buttons. */
    int getLength() const override;
    /** Moves and sizes the bar and marks it dirty. */
    virtual void setRect(int x, int y, int width, int height);
    /** True for the bar itself (and its arrow buttons, when there are any). */
    bool isPartOf(const CView* view) const { return view == this; }

    void addToContainer(GOPane* pane) override;
    void removeFromContainer(GOPane* pane) override;
};
