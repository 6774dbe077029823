/*
 * Paints the backmost view of the editor without taking mouse input: the bitmap when one is
 * loaded, otherwise a flat panel with an edge.
 */
#include "gui/toolkit/panes/GOFrameBackground.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace
{
// The plain panel: a flat fill inside a lighter edge.
constexpr CColor kPanelColour{48, 52, 58, 255};
constexpr CColor kEdgeColour{96, 104, 116, 255};
} // namespace

GOFrameBackground::GOFrameBackground(const CRect& rect, CBitmap* bitmap) : CControl(rect, nullptr, -1)
{
    setBackground(bitmap);
    setMouseEnabled(false);
}

void GOFrameBackground::draw(CDrawContext* context)
{
    CBitmap* bitmap = getBackground();
    // A bitmap that is set but not loaded also gets the plain panel, so the content area is
    // painted either way.
    if (bitmap != nullptr && bitmap->isLoaded())
    {
        bitmap->draw(context, getViewSize());
    }
    else
    {
        context->setFillColor(kPanelColour);
        context->fillRect(getViewSize());
        CRect edge = getViewSize();
        edge.inset(2, 2);
        context->setFrameColor(kEdgeColour);
        context->setLineWidth(2);
        context->drawRect(edge, kDrawStroked);
    }
    setDirty(false);
}
