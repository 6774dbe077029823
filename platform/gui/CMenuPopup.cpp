/*
 * Lays out a menu's entries in columns, draws them and turns pointer and key events into a choice.
 * A presenter feeds events in and redraws while needsRedraw is true, until the state leaves open.
 * The menus opened so far form a stack, levels, whose last element is the one shown; layout,
 * drawing and hit testing work on that one, so each push or pop must be followed by measure. The
 * outcome is read from the popup afterwards.
 */
#include "platform/gui/CMenuPopup.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/ModalLoopWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr CColor kMenuBack{244, 244, 244, 255};
constexpr CColor kMenuEdge{120, 120, 120, 255};
constexpr CColor kMenuText{0, 0, 0, 255};
constexpr CColor kMenuGrey{150, 150, 150, 255};
constexpr CColor kTitleBack{214, 214, 214, 255};
constexpr CColor kHighlightBack{51, 120, 215, 255};
constexpr CColor kHighlightText{255, 255, 255, 255};
constexpr CCoord kMinColumnWidth = 60;

// Shows the popup in an X11 popup window over the frame's window; without an open frame nothing is
// shown and the popup is cancelled.
class WindowMenuPresenter : public CMenuPopup::Presenter, private ModalLoopWindow::Content
{
public:
    void present (CMenuPopup& popupIn, CFrame* frame, const CPoint& windowPoint) override
    {
        popup = &popupIn;
        // A popup that could not be shown is cancelled, so that it is no longer open when present
        // returns.
        if (frame == nullptr || ! frame->isOpen()
            || ! ModalLoopWindow::run (*this, ModalLoopWindow::Kind::popup, frame, windowPoint, nullptr))
            popupIn.cancel();
        // The pointer is set only while present runs; the callbacks below use it without a test
        // and must not be called outside that time.
        popup = nullptr;
    }

private:
    CPoint getContentSize() const override { return popup->getSize(); }
    bool needsRedraw() const override { return popup->needsRedraw(); }
    void drawContent (CDrawContext& context) override { popup->draw (context); }
    void contentMouseDown (const CPoint& where, CButtonState) override { popup->onMouseDown (where); }
    void contentMouseMoved (const CPoint& where, CButtonState) override { popup->onMouseMoved (where); }
    void contentMouseUp (const CPoint& where, CButtonState) override { popup->onMouseUp (where); }
    void contentKeyDown (const VstKeyCode& key) override { popup->onKeyDown (key); }
    bool isFinished() const override { return popup->getState() != CMenuPopup::State::open; }
    void cancelContent() override { popup->cancel(); }

    CMenuPopup* popup = nullptr;
};

WindowMenuPresenter defaultPresenter;
CMenuPopup::Presenter* currentPresenter = nullptr;
} // namespace

void CMenuPopup::setPresenter (Presenter* presenter)
{
    // Only the pointer is kept, so the presenter must stay alive until another one or null is set.
    currentPresenter = presenter;
}

CMenuPopup::Presenter& CMenuPopup::getPresenter()
{
    return currentPresenter != nullptr ? *currentPresenter : defaultPresenter;
}

CMenuPopup::CMenuPopup (COptionMenu& menu, const CFontDesc& fontIn) : font (fontIn), titleFont (fontIn)
{
    titleFont.setStyle (kBoldFace);
    // The stack starts with the root menu and is popped only while it holds more than one, so
    // getShownMenu has an element to return. The menus are not owned and must outlive the popup.
    levels.push_back (&menu);
    measure();
}

// Recomputes what depends on the shown menu: the column width from its widest entry and the
// starting highlight. Without a measuring context the width stays at the minimum.
void CMenuPopup::measure()
{
    const COptionMenu& menu = getShownMenu();
    columnWidth = kMinColumnWidth;
    if (auto measuring = CDrawContext::createOffscreen (1, 1))
    {
        for (const CMenuItem* item : menu.getItems())
        {
            if (item->isSeparator())
                continue;
            measuring->setFont (item->isTitle() ? titleFont : font);
            const CCoord text = measuring->getStringWidth (item->getTitle().c_str());
            // A text 50.3 wide gives 51 + 18 + 8 + 14 = 91; one of 10 would give 50 and is raised
            // to 60. All columns share the widest result.
            columnWidth = std::max (columnWidth, std::ceil (text) + kCheckWidth + kTextPadding + kArrowWidth);
        }
    }
    const CMenuItem* current = menu.getCurrent();
    highlight = current != nullptr && current->isSelectable() ? menu.getCurrentIndex() : -1;
    dirty = true;
}

int32_t CMenuPopup::rowsPerColumn() const
{
    // A short menu gets no empty rows, and the lower limit of 1 keeps the divisions by this number
    // valid for an empty menu.
    return std::max<int32_t> (1, std::min (getShownMenu().getNbItemsPerColumn(), getShownMenu().getNbEntries()));
}

CPoint CMenuPopup::getSize() const
{
    const int32_t count = getShownMenu().getNbEntries();
    const int32_t rows = rowsPerColumn();
    // Rounds up: 25 entries at 10 per column take (25 + 9) / 10 = 3 columns.
    const int32_t columns = std::max<int32_t> (1, (count + rows - 1) / rows);
    return {columns * columnWidth + 2 * kBorder, rows * kRowHeight + 2 * kBorder};
}

// Entries fill a column downwards before the next one starts: with 10 rows, index 12 lies in
// column 1, row 2, and its top is 1 + 2 * 18 = 37. entryAt is the inverse and must keep the same
// order.
CRect CMenuPopup::getEntryRect (int32_t index) const
{
    if (index < 0 || index >= getShownMenu().getNbEntries())
        return {};
    const int32_t rows = rowsPerColumn();
    const CCoord left = kBorder + (index / rows) * columnWidth;
    const CCoord top = kBorder + (index % rows) * kRowHeight;
    return {left, top, left + columnWidth, top + kRowHeight};
}

int32_t CMenuPopup::entryAt (const CPoint& where) const
{
    const CPoint size = getSize();
    // The border belongs to no entry. Testing it first also keeps negative offsets out of the
    // casts below, which would round them towards zero and so to the first row or column.
    if (where.x < kBorder || where.y < kBorder || where.x >= size.x - kBorder || where.y >= size.y - kBorder)
        return -1;
    const int32_t column = (int32_t) ((where.x - kBorder) / columnWidth);
    const int32_t row = (int32_t) ((where.y - kBorder) / kRowHeight);
    const int32_t index = column * rowsPerColumn() + row;
    // The last column may be partly filled, and a point below its last entry hits nothing.
    return index < getShownMenu().getNbEntries() ? index : -1;
}

void CMenuPopup::draw (CDrawContext& context)
{
    const COptionMenu& menu = getShownMenu();
    const CPoint size = getSize();
    const CRect whole (0, 0, size.x, size.y);
    context.setFillColor (kMenuBack);
    context.drawRect (whole, kDrawFilled);
    const bool checkCurrent = (menu.getStyle() & COptionMenu::kCheckStyle) != 0;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
    {
        const CMenuItem& item = *menu.getItem (i);
        const CRect row = getEntryRect (i);
        if (item.isSeparator())
        {
            context.setFrameColor (kMenuGrey);
            context.setLineWidth (1);
            const CCoord y = std::floor (row.top + kRowHeight / 2);
            context.drawLine (CPoint (row.left + 4, y), CPoint (row.right - 4, y));
            continue;
        }
        const bool lit = i == highlight;
        if (lit || item.isTitle())
        {
            context.setFillColor (lit ? kHighlightBack : kTitleBack);
            context.drawRect (row, kDrawFilled);
        }
        const CColor ink = lit ? kHighlightText : (item.isEnabled() ? kMenuText : kMenuGrey);
        // A tick comes from the item's own check mark or, in a menu with the check style, from
        // being the current entry.
        if (item.isChecked() || (checkCurrent && i == menu.getCurrentIndex()))
        {
            // A tick in the check column.
            context.setFrameColor (ink);
            context.setLineWidth (2);
            const CCoord x = row.left + 4, y = row.top + kRowHeight / 2;
            context.drawLine (CPoint (x, y), CPoint (x + 4, y + 4));
            context.drawLine (CPoint (x + 4, y + 4), CPoint (x + 11, y - 4));
        }
        context.setFont (item.isTitle() ? titleFont : font);
        context.setFontColor (ink);
        context.drawString (item.getTitle().c_str(),
                            CRect (row.left + kCheckWidth, row.top, row.right - kArrowWidth, row.bottom), kLeftText);
        if (item.getSubmenu() != nullptr)
        {
            context.setFillColor (ink);
            const CCoord x = row.right - kArrowWidth + 4, y = row.top + kRowHeight / 2;
            const CPoint arrow[3] = {{x, y - 4}, {x + 5, y}, {x, y + 4}};
            context.drawPolygon (arrow, 3, kDrawFilled);
        }
    }
    context.setFrameColor (kMenuEdge);
    context.setLineWidth (1);
    context.drawRect (whole, kDrawStroked);
    dirty = false;
}

void CMenuPopup::onMouseMoved (const CPoint& where)
{
    if (state != State::open)
        return;
    const int32_t index = entryAt (where);
    // The index is -1 off the entries; the null test below covers that case, and separators or
    // other entries that cannot be chosen clear the highlight too.
    const CMenuItem* item = getShownMenu().getItem (index);
    const int32_t lit = item != nullptr && item->isSelectable() ? index : -1;
    if (lit != highlight)
    {
        highlight = lit;
        // Only a change of highlight counts as use, so a pointer resting on the entry lit at the
        // start does not arm the release.
        pointerUsed = true;
        dirty = true;
    }
}

void CMenuPopup::onMouseDown (const CPoint& where)
{
    if (state != State::open)
        return;
    // A press on the border is inside the popup but on no entry: it is ignored, while one beyond
    // the edges cancels.
    if (entryAt (where) < 0)
    {
        const CPoint size = getSize();
        if (where.x < 0 || where.y < 0 || where.x >= size.x || where.y >= size.y)
            cancel();
        return;
    }
    pointerUsed = true;
    onMouseMoved (where);
}

void CMenuPopup::onMouseUp (const CPoint& where)
{
    // Ignores a release that had no press or highlight change before it, such as the end of the
    // click that opened the popup, which would otherwise choose at once.
    if (state != State::open || ! pointerUsed)
        return;
    const int32_t index = entryAt (where);
    const CMenuItem* item = getShownMenu().getItem (index);
    if (item != nullptr && item->isSelectable())
        activate (index);
}

void CMenuPopup::onKeyDown (const VstKeyCode& key)
{
    if (state != State::open)
        return;
    switch (key.virt)
    {
        case VKEY_UP: moveHighlight (-1); break;
        case VKEY_DOWN: moveHighlight (1); break;
        // Home and End place the highlight just outside the list, so that a single step lands on
        // the first or last entry that can be chosen.
        case VKEY_HOME: highlight = -1; moveHighlight (1); break;
        case VKEY_END: highlight = getShownMenu().getNbEntries(); moveHighlight (-1); break;
        case VKEY_RIGHT:
        {
            const CMenuItem* item = getShownMenu().getItem (highlight);
            if (item != nullptr && item->getSubmenu() != nullptr)
                activate (highlight);
            else
                moveHighlight (rowsPerColumn());
            break;
        }
        case VKEY_LEFT:
            // In the first column of a submenu there is no column to the left, so Left goes back
            // to the parent. measure then lights the parent's current entry, not the one that
            // opened the submenu.
            if (levels.size() > 1 && highlight < rowsPerColumn())
            {
                levels.pop_back();
                measure();
            }
            else
                moveHighlight (-rowsPerColumn());
            break;
        case VKEY_RETURN:
        case VKEY_ENTER:
        case VKEY_SPACE:
            if (highlight >= 0)
                activate (highlight);
            break;
        case VKEY_ESCAPE:
            if (levels.size() > 1)
            {
                levels.pop_back();
                measure();
            }
            else
                cancel();
            break;
        default: break;
    }
}

void CMenuPopup::moveHighlight (int32_t step)
{
    const COptionMenu& menu = getShownMenu();
    const int32_t count = menu.getNbEntries();
    // The first step may span a column, but the search goes on one entry at a time in the same
    // direction. It does not wrap: past either end the highlight stays as it was.
    const int32_t single = step > 0 ? 1 : -1;
    // A column step lands on the entry that far away, or the nearest one that can be chosen beyond it.
    for (int32_t i = highlight < 0 && step < 0 ? count : highlight + step; i >= 0 && i < count; i += single)
        if (menu.getItem (i)->isSelectable())
        {
            highlight = i;
            dirty = true;
            return;
        }
}

// Ends the popup with a choice, or keeps it open and shows the entry's submenu. Mouse and keys
// both come through here, so the test for entries that cannot be chosen is repeated.
void CMenuPopup::activate (int32_t index)
{
    COptionMenu& menu = getShownMenu();
    const CMenuItem* item = menu.getItem (index);
    if (item == nullptr || ! item->isSelectable())
        return;
    if (COptionMenu* submenu = item->getSubmenu())
    {
        levels.push_back (submenu);
        measure();
        // The release that opened the submenu must not count for it; the pointer has to be used
        // again first.
        pointerUsed = false;
        return;
    }
    chosenMenu = &menu;
    chosenIndex = index;
    state = State::chosen;
}

void CMenuPopup::cancel()
{
    // The state leaves open only once, so a cancel that arrives after a choice does not discard
    // it.
    if (state == State::open)
        state = State::cancelled;
}
