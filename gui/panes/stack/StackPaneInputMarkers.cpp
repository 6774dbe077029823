/*
 * Keeps the markers as pixel offsets from the area's left edge, so getMarker adds the view's
 * position each time draw asks. setMarkers requests a redraw only when the list or width differs,
 * which lets a caller poll it repeatedly.
 */
#include "gui/panes/stack/StackPaneInputMarkers.h"

#include "platform/gui/CDrawContext.h"

StackPaneInputMarkers::StackPaneInputMarkers (const CRect& area) : CControl (area, nullptr, -1)
{
    setMouseEnabled (false);
}

bool StackPaneInputMarkers::setMarkers (const int* lefts, int n, int markerWidth)
{
    // Clamped before comparing: with 30 lefts, a change in the 19th alone returns false.
    n = n < 0 ? 0 : (n > kMaxMarkers ? kMaxMarkers : n);
    bool same = n == count && markerWidth == width;
    for (int i = 0; same && i < n; ++i)
        same = xs[size_t (i)] == lefts[i];
    if (same)
        return false;
    for (int i = 0; i < n; ++i)
        xs[size_t (i)] = lefts[i];
    count = n;
    width = markerWidth;
    setDirty();
    return true;
}

CRect StackPaneInputMarkers::getMarker (int i) const
{
    const CRect& area = getViewSize();
    // Slots from count upwards may still hold offsets of an earlier, longer list.
    if (i < 0 || i >= count)
        return CRect();
    const double left = area.left + xs[size_t (i)];
    return CRect (left, area.top + kMarkerTop, left + width, area.top + kMarkerTop + kMarkerHeight);
}

void StackPaneInputMarkers::draw (CDrawContext* context)
{
    context->setFillColor (CColor (70, 210, 110, 255));
    context->setFrameColor (CColor (20, 90, 40, 255));
    context->setLineWidth (1);
    for (int i = 0; i < count; ++i)
    {
        context->fillRect (getMarker (i));
        context->drawRect (getMarker (i));
    }
    setDirty (false);
}
