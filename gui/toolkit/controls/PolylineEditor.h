#pragma once

#include "gui/toolkit/controls/XYControl.h"

#include <memory>

class GOContextualMenu;

/**
    A line of points on an 11 x 11 grid of cells, edited by dragging points and
    with its own right-click menu: "Remove" takes away the point under the mouse
    (never the first or the last), "Add" puts a new point at the mouse beside it.
    The first tag is 0: point i edits tags 2i (x) and 2i + 1 (y).
*/
class PolylineEditor : public XYControl
{
public:
    /** Cells of the grid in each direction. */
    static constexpr int kCells = 11;
    /** The entries of the right-click menu. */
    enum MenuEntry
    {
        kRemove = 0,
        kAdd = 1
    };

    /** An editor at (x, y) of 11 x cell pixels square with three points; pointImage null: the default. */
    PolylineEditor(int x, int y, int cell, GOControlListener* owner, CBitmap* pointImage);
    ~PolylineEditor() override;

    void draw(CDrawContext* context) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    /** A cell-sized square. */
    CRect pointRect(int i) const override;

    /** Carries out entry (MenuEntry) of the right-click menu opened at where. */
    void menuChosen(int entry, const CPoint& where);

    int getCell() const { return cell; }
    GOContextualMenu* getMenu() const { return menu.get(); }

private:
    int cell;
    std::unique_ptr<GOContextualMenu> menu;
};
