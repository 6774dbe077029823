/*
 * Shows a set of draggable points and reports a point as two tagged values, x before y.
 * setViewSize derives the drawing area from the view and the point image, and hit testing, drawing
 * and dragging all rely on it. A press chooses the grabbed point, moves act on that point until
 * another is chosen, and the arrow keys select by imitating a press. Dragged positions pass
 * through setPoint and are read back before sending, so the listener hears the position the line
 * accepted.
 */
#include "gui/toolkit/controls/XYControl.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

// The outline is centred half a pixel inside the edge so that its full width fits the bitmap: at
// size 10 it covers radius 4 to 5 around a dot of radius 2. The minimum of 1 keeps a dot on very
// small images.
CBitmap* makeXYPointImage(int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double r = size / 2.0;
    cairo_arc(cr, r, r, r - 0.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_arc(cr, r, r, std::max(1.0, r - 3.0), 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.27, 0.74, 0.78);
    cairo_fill(cr);
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

CBitmap* makeXYAreaImage(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.09, 0.1, 0.12);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.2, 0.21, 0.24);
    for (int i = 1; i < 4; ++i)
    {
        // The extra half puts a one-pixel line on a pixel centre, so it stays sharp: at width 100
        // the first line is at 25.5 and fills column 25.
        cairo_move_to(cr, std::floor(width * i / 4.0) + 0.5, 0);
        cairo_line_to(cr, std::floor(width * i / 4.0) + 0.5, height);
        cairo_move_to(cr, 0, std::floor(height * i / 4.0) + 0.5);
        cairo_line_to(cr, width, std::floor(height * i / 4.0) + 0.5);
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.35, 0.36, 0.4);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

XYControl::XYControl(int x, int y, GOControlListener* owner, int first, int count, int side, CBitmap* image,
                     XYcontrolCallbacks* callbacksIn, int drawCountIn)
    : CControl(CRect(x, y, x + side, y + side), owner, first), firstTag(first), drawCount(drawCountIn),
      pointImage(image), callbacks(callbacksIn)
{
    // Both branches leave the control holding one reference, which the destructor gives back. The
    // image must be set before setViewSize below, which reads its dimensions.
    if (pointImage != nullptr)
        pointImage->remember();
    else
        pointImage = makeXYPointImage(10);
    // At least two points keep the division by n - 1 valid; a count of 3 gives 0, 0.5 and 1 on
    // both axes.
    const int n = std::max(count, 2);
    for (int i = 0; i < n; ++i)
    {
        const float v = float(i) / float(n - 1);
        addPoint(v, v);
    }
    setAttribute(kNoTypedValueAttribute, 0, nullptr);
    setViewSize(size, false);
}

XYControl::~XYControl() { pointImage->forget(); }

// The area is the view less one image size, inset by half an image, so points at 0 and 1 are drawn
// fully inside. A view 110 wide with an image of 10 gives an area of 100 starting 5 in. The
// minimum of 1 keeps positionAt from dividing by zero.
void XYControl::setViewSize(const CRect& rect, bool invalidate)
{
    CControl::setViewSize(rect, invalidate);
    const double w = pointImage->getWidth(), h = pointImage->getHeight();
    areaLeft = size.left + w / 2;
    areaWidth = std::max(1.0, size.width() - w);
    areaTop = size.top + h / 2;
    areaHeight = std::max(1.0, size.height() - h);
}

// Offsets start at the view's edge, not the area's, because they give the image's corner: with
// that area of 100, x = 0.25 puts the corner at 25 and the centre at 30.
CRect XYControl::pointRect(int i) const
{
    const Point2D* p = pointAt(i);
    if (p == nullptr) return {};
    const double left = p->x * areaWidth + size.left;
    const double top = (1.0 - p->y) * areaHeight + size.top;
    return {left, top, left + pointImage->getWidth(), top + pointImage->getHeight()};
}

// The lowest index wins where images overlap, matching draw, which paints it last. On an x-ordered
// line a miss falls back to the nearest image corner less than about 100 pixels away.
int XYControl::pointUnder(const CPoint& where) const
{
    for (int i = 0; i < count; ++i)
    {
        const CRect r = pointRect(i);
        if (where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom) return i;
    }
    if (!monotonicX) return -1;
    int nearest = -1;
    double best = kGrabDistanceSquared;
    for (int i = 0; i < count; ++i)
    {
        const CRect r = pointRect(i);
        const double dx = where.x - r.left, dy = where.y - r.top;
        const double d = dx * dx + dy * dy;
        if (d < best)
        {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

// Inverse of the centre position: 30.7 is cut to 30, and with the area starting at 5 and 100 wide
// this gives 0.25. The result is not clamped here; setPoint does that.
void XYControl::positionAt(const CPoint& where, float& x, float& y) const
{
    x = float((std::trunc(where.x) - areaLeft) / areaWidth);
    y = float(1.0 - (std::trunc(where.y) - areaTop) / areaHeight);
}

// Writes value directly because setValue does nothing in this class. The tag is left at the last
// one sent.
void XYControl::send(int t, float v)
{
    setTag(t);
    value = v;
    if (listener != nullptr) listener->valueChanged(nullptr, this);
}

void XYControl::sendPoint(int i)
{
    const Point2D* p = pointAt(i);
    if (p == nullptr) return;
    // Both coordinates are copied before the first send, since the listener may change the points
    // while it handles x.
    const float x = p->x, y = p->y;
    send(firstTag + 2 * i, x);
    send(firstTag + 2 * i + 1, y);
}

CMouseEventResult XYControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!getMouseEnabled() || (buttons & kLButton) == 0) return kMouseEventNotHandled;
    if ((buttons & (kControl | kAlt | kApple)) != 0)
    {
        if (callbacks != nullptr) callbacks->modifierClick();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    grabbed = pointUnder(where);
    if (grabbed < 0) return kMouseEventNotHandled;
    // A press sends the point where it stands; it does not jump to the mouse until the first move.
    sendPoint(grabbed);
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult XYControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // The upper bound covers a line that has lost points since the press.
    if ((buttons & kLButton) == 0 || grabbed < 0 || grabbed >= count) return kMouseEventNotHandled;
    float x = 0, y = 0;
    positionAt(where, x, y);
    setPoint(grabbed, x, y);
    // The line's rules may have moved the point elsewhere: what is sent is where it ended.
    sendPoint(grabbed);
    return kMouseEventHandled;
}

int32_t XYControl::onKeyDown(VstKeyCode& key)
{
    if ((key.modifier & MODIFIER_ALTERNATE) != 0 || count == 0) return -1;
    if (key.virt != VKEY_UP && key.virt != VKEY_DOWN) return -1;
    const int step = key.virt == VKEY_UP ? 1 : -1;
    // Adding count keeps the remainder from going negative. With 4 points and none grabbed, up
    // gives 0 and down gives 3; from 3, up wraps to 0.
    grabbed = ((grabbed < 0 ? (step > 0 ? -1 : 0) : grabbed) + step + count) % count;
    CPoint corner = pointRect(grabbed).getTopLeft();
    onMouseDown(corner, kLButton);
    invalid();
    return 1;
}

// Setting index 5 on a line of 3 points first appends three points at the clamped position, so the
// two setters find an existing point.
void XYControl::setPoint(int i, float x, float y)
{
    if (i < 0) return;
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    while (count <= i) addPoint(x, y);
    setPointX(i, x);
    setPointY(i, y);
    invalid();
}

// For k = 5 this sets y of point 2 and keeps its x. If the point does not exist yet, v serves for
// both coordinates. Nothing here calls send, so values from the engine are not echoed that way.
void XYControl::setParameterValue(int k, float v)
{
    if (k < 0) return;
    v = std::clamp(v, 0.0f, 1.0f);
    const int i = k / 2;
    const Point2D* p = pointAt(i);
    if (k % 2 == 1)
        setPoint(i, p != nullptr ? p->x : v, v);
    else
        setPoint(i, v, p != nullptr ? p->y : v);
}

void XYControl::draw(CDrawContext* context)
{
    if (CBitmap* back = getBackground()) back->draw(context, size);
    // A negative drawCount shows the whole line; 2 out of 5 draws point 1, then point 0 on top.
    const int last = (drawCount < 0 ? count : std::min(drawCount, count)) - 1;
    for (int i = last; i >= 0; --i) pointImage->draw(context, pointRect(i));
    if (callbacks != nullptr) callbacks->drawOverlay(context, this);
    setDirty(false);
}
