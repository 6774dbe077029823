#pragma once

#include "foundation/Polyline2D.h"
#include "platform/gui/CControl.h"

class CBitmap;
class GOControlListener;
class XYControl;

/** What the owner of an XYControl draws over it and does on a modifier click. */
class XYcontrolCallbacks
{
public:
    virtual ~XYcontrolCallbacks() = default;
    /** Draws over the control's points. */
    virtual void drawOverlay(CDrawContext* context, XYControl* control) = 0;
    /** A press with Control, Alt or command held. */
    virtual void modifierClick() = 0;
};

/** A width x height panel with a frame and a quarter grid, behind curve areas; the caller forgets it. */
CBitmap* makeXYAreaImage(int width, int height);

/** A square point image of size pixels (a light dot on a dark ring); the caller forgets it. */
CBitmap* makeXYPointImage(int size);

/**
    n draggable points in a rectangle (over its background bitmap when it has one), two parameters a point: point i edits tag
    T + 2i (x) and T + 2i + 1 (y), both 0 to 1, y upwards. The points are a
    Polyline2D, so its ordering flags (x ordered, y monotonic, ends pinned) hold
    while points are dragged. A change sets the control's tag and value and tells
    the listener, x first, then y. The control owns a reference to its point image.
*/
class XYControl : public CControl, public Polyline2D
{
public:
    /** The squared distance (pixels) within which an x-ordered line grabs the nearest point. */
    static constexpr float kGrabDistanceSquared = 9999.9f;
    /** The view attribute that marks controls without a typed value. */
    static constexpr int32_t kNoTypedValueAttribute = 6;

    /**
        A control at (x, y), size x size, with max(count, 2) points evenly on the diagonal. pointImage
        null: makeXYPointImage(10). callbacks may be null; drawCount -1 draws every point.
    */
    XYControl(int x, int y, GOControlListener* owner, int firstTag, int count, int size, CBitmap* pointImage,
              XYcontrolCallbacks* callbacks, int drawCount = -1);
    ~XYControl() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    /** Recomputes the drawing area. */
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    /** The control takes no value of its own. */
    void setValue(float) override {}

    /** Point i, or null. */
    virtual Point2D* getPoint(int i) const { return pointAt(i); }
    /** Engine value of the control's k-th parameter: odd k sets y of point k / 2, even k its x (clamped 0..1). */
    virtual void setParameterValue(int k, float value);
    /** Clamps x and y to 0..1, appends points up to i, then sets x and y by the line's rules; redraws. */
    void setPoint(int i, float x, float y) override;
    /** The rectangle of point i's image. */
    virtual CRect pointRect(int i) const;

    /** The point under where (image rectangle, then nearest corner on an x-ordered line), -1 for none. */
    int pointUnder(const CPoint& where) const;
    /** The point's position at a mouse position (may lie outside 0..1). */
    void positionAt(const CPoint& where, float& x, float& y) const;

    int getFirstTag() const { return firstTag; }
    int getGrabbed() const { return grabbed; }
    void setGrabbed(int i) { grabbed = i; }
    int getDrawCount() const { return drawCount; }
    CBitmap* getPointImage() const { return pointImage; }
    XYcontrolCallbacks* getCallbacks() const { return callbacks; }

protected:
    /** Sends point i's x (tag T + 2i), then its y (T + 2i + 1). */
    void sendPoint(int i);
    /** Sends value with tag. */
    void send(int tag, float value);

    int firstTag;
    int grabbed = -1;
    int drawCount;
    CBitmap* pointImage;
    XYcontrolCallbacks* callbacks;
    /** The drawing area: points at x 0..1 lie from areaLeft over areaWidth; y 1..0 from areaTop over areaHeight. */
    double areaLeft = 0, areaTop = 0, areaWidth = 1, areaHeight = 1;
};
