/*
 * Edits a line made of points on a square grid, with a right-click menu for removing and adding
 * points. Points are stored as fractions from 0 to 1; setViewSize derives the pixel area they map
 * to, and pointRect turns a point into its square for drawing. A menu choice travels from
 * PolylineEditorMenu::valueChanged to menuChosen, which changes the points, requests a redraw and
 * sends a value out.
 */
#include "gui/toolkit/controls/PolylineEditor.h"

#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/GuiColours.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>

namespace
{
constexpr CColor kPolylineBlack{0, 0, 0, 255};
constexpr CColor kPolylineGrid{0x56, 0x49, 0x46, 255};
constexpr CColor kPolylineWhite{255, 255, 255, 255};
/** The contextual-menu kind of a view that serves its own right click. */
constexpr int32_t kOwnMenuKind = 2;

/** The editor's right-click menu: a choice goes back to the editor with the click point. */
class PolylineEditorMenu : public GOContextualMenu
{
public:
    PolylineEditorMenu(PolylineEditor& e, const XjStringList& texts) : GOContextualMenu(nullptr, texts), editor(e) {}
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        // Only the menu's own change is a choice for the editor; other controls keep the base
        // class's handling.
        if (control == this)
            editor.menuChosen(getSelectedIndex(), getClickPoint());
        else
            GOContextualMenu::valueChanged(context, control);
    }

private:
    PolylineEditor& editor;
};

// The chosen index is passed on as the entry number, so the order of these texts must match
// kRemove and kAdd.
XjStringList polylineMenuTexts()
{
    XjStringList texts;
    texts.add("Remove");
    texts.add("Add");
    return texts;
}
} // namespace

PolylineEditor::PolylineEditor(int x, int y, int cellSize, GOControlListener* owner, CBitmap* pointImage)
    : XYControl(x, y, owner, 0, 3, kCells * cellSize, pointImage, nullptr), cell(std::max(cellSize, 1)),
      menu(std::make_unique<PolylineEditorMenu>(*this, polylineMenuTexts()))
{
    // While the base constructor runs, virtual calls do not reach this class's override, so the
    // area is computed here, once cell is set.
    setViewSize(size, false);
    setContextualMenuKind(kOwnMenuKind);
    attachContextualMenu(menu.get(), this);
}

// The menu is a member and is destroyed after this body, so it is detached first; otherwise the
// base class would be left holding a dangling pointer.
PolylineEditor::~PolylineEditor() { setContextualMenu(nullptr); }

void PolylineEditor::setViewSize(const CRect& rect, bool invalidate)
{
    XYControl::setViewSize(rect, invalidate);
    // Points are cell-sized squares whatever the point image.
    areaLeft = size.left + cell / 2.0;
    // The area is inset by half a cell on each side, which keeps the squares of the outermost
    // points inside the view. A view 200 wide with cells of 10 has an area 190 wide.
    areaTop = size.top + cell / 2.0;
    areaWidth = std::max(1.0, size.width() - cell);
    areaHeight = std::max(1.0, size.height() - cell);
}

CRect PolylineEditor::pointRect(int i) const
{
    const Point2D* p = pointAt(i);
    if (p == nullptr) return {};
    // y grows upwards, hence 1 - y. In a 200 x 200 view with cells of 10, the point (1, 0) gets
    // the square from 190 to 200 both ways, in the bottom right corner.
    const double left = p->x * areaWidth + size.left, top = (1.0 - p->y) * areaHeight + size.top;
    return {left, top, left + cell, top + cell};
}

void PolylineEditor::menuChosen(int entry, const CPoint& where)
{
    const int i = pointUnder(where);
    // Both entries need a point under the click; elsewhere the choice does nothing.
    if (i < 0) return;
    if (entry == kRemove)
    {
        // The first and last points are the ends of the line and cannot be removed.
        if (i == 0 || i == count - 1) return;
        removeAt(i);
        // Removal shortens the list, so a grabbed index may now lie past its end.
        if (grabbed >= count) grabbed = -1;
        invalid();
        send(firstTag + 2 * i, 0.0f);
    }
    else if (entry == kAdd)
    {
        float x = 0, y = 0;
        positionAt(where, x, y);
        // A click on the outer half cell lies outside the point area, so its position can fall
        // below 0 or above 1.
        x = std::clamp(x, 0.0f, 1.0f);
        y = std::clamp(y, 0.0f, 1.0f);
        const Point2D p{x, y};
        // Choosing the side by x keeps the new point in order relative to the clicked one; an
        // equal x goes after it.
        if (x >= pointAt(i)->x)
            insertAfter(&p, i);
        else
            insertBefore(&p, i);
        invalid();
        send(firstTag + 2 * i, x);
    }
}

void PolylineEditor::draw(CDrawContext* context)
{
    context->setFillColor(kPolylineBlack);
    context->setFrameColor(kPolylineBlack);
    context->setLineWidth(1);
    context->drawRect(size, kDrawFilledAndStroked);
    context->setFrameColor(kPolylineGrid);
    for (int i = 0; i < kCells; ++i)
    {
        context->setLineWidth(i % 5 == 0 ? 2 : 1);
        // Grid lines run through cell centres: with cells of 10 they lie at 5, 15, 25 and so on,
        // the first matching the centre of a point at x = 0.
        const double at = cell / 2.0 + i * cell;
        context->drawLine(CPoint(size.left + at, size.top), CPoint(size.left + at, size.bottom));
        context->drawLine(CPoint(size.left, size.top + at), CPoint(size.right, size.top + at));
    }
    context->setLineWidth(1);
    context->setFrameColor(kToolkitBlue);
    // Segments start from the second point, so fewer than two points draw no line.
    for (int i = 1; i < count; ++i)
        context->drawLine(pointRect(i - 1).getCenter(), pointRect(i).getCenter());
    const double inset = cell / 4.0;
    context->setFrameColor(kPolylineWhite);
    for (int i = 0; i < count; ++i)
    {
        // The inset takes a quarter cell off each side, so a cell of 10 shows a 5-pixel square
        // while pointRect itself stays full size.
        CRect r = pointRect(i);
        r.inset(inset, inset);
        context->setFillColor(i == grabbed ? kPolylineWhite : kToolkitBlue);
        context->drawRect(r, kDrawFilledAndStroked);
    }
    setDirty(false);
}
