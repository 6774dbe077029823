/*
 * Presents a scrolling text list through the popup menu interface, so that code written for a menu
 * can fill and query a visible list. The pane base holds the list and its scroll bar, and the menu
 * calls are passed to the list. List and bar are kept in step both ways: updateScrollBar copies
 * the list's metrics to the bar, and syncListFromBar moves the list to the bar's position. Methods
 * that change the lines or the scroll position therefore finish with updateScrollBar.
 */
#include "gui/toolkit/controls/GOListControl.h"

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/WheelState.h"

#include <algorithm>

namespace
{
constexpr CColor kListTrackColour{22, 24, 30, 255};
} // namespace

GOListControl::GOListControl(int x, int y, GOControlListener* parentListener, int firstParameter,
                             CBitmap* bitmap, int width, int height, int lineHeight, int leftInset,
                             int topInset, int kind, bool multiSelect, bool showBar)
    : GOPane(parentListener, firstParameter),
      GOPopupMenu(-1000, -1000, nullptr, -1, false, false, COptionMenu::kCheckStyle, 0),
      showScrollBar(showBar ? 1 : 0)
{
    const CRect rect(x, y, x + width + 14, y + height);
    GOPane::setViewSize(rect, false);
    GOPane::setMouseableArea(rect);
    // At least 1, because the plain list below takes a remainder by lineHeight, and a zero would
    // divide by zero.
    lineHeight = std::max(1, lineHeight);
    if (kind == 0) kind = kPlain;
    listKind = kind;

    const int listX = x - leftInset;
    // The kind selects the list class: 2 or more is the number of columns, with a bar along the
    // bottom; a negative kind is a paragraph list; otherwise it is a plain list. The last two have
    // the bar on the right.
    if (kind >= 2)
    {
        list = new GOTextListMultiColumn(listX, y + topInset - 2, this, -1, bitmap, width, height - topInset,
                                         12, kind, 0, 0, multiSelect, lineHeight, 0);
        // The last argument is one column's width plus the pixels left over by the division: 200
        // pixels in 3 columns give 66 + 2 = 68.
        scrollBar = new GOScrollWithArrows(x, y + height, width, this, 0, 0, false, 0, 0,
                                           width / kind + width % kind);
    }
    else if (kind < 0)
    {
        list =
            new GOTextListParagraph(listX, y + topInset + 2, this, -1, bitmap, width, height - topInset - 4,
                                    12, 0, 0, multiSelect, 0, CFontDesc("ArialMT", 12), lineHeight, false, 0);
        scrollBar = new GOScrollWithArrows(x + width - 1, y, height, this, 0, 0, true, 0, 0, 0);
    }
    else
    {
        const int listHeight = height - topInset;
        list = new GOTextList(listX, y + topInset - 2, this, -1, bitmap, width, listHeight, 12, 0, 0,
                              multiSelect, 0, CFontDesc("ArialMT", 12), lineHeight, false, 0);
        // The last argument is one line plus the part of a line left at the bottom: a height of
        // 105 with lines of 12 gives 12 + 9 = 21.
        scrollBar = new GOScrollWithArrows(x + width - 1, y, height, this, 0, 0, true, 0, 0,
                                           lineHeight + std::max(0, listHeight) % lineHeight);
    }
    scrollBar->setTag(-1);
    // The list's own track: the thumb's travel shows where the list can go, whatever lies behind the pane.
    scrollBar->setTrackColour(kListTrackColour);
    addControlAndRegister(list);
    encloseList(false);
    // The bar exists even when it is not shown, so the other methods can use it without a null
    // check.
    if (showScrollBar != 0) scrollBar->addToContainer(this);
    // The list scrolls by itself too (dragging, selection); the bar follows.
    list->setScrollBarUpdater([this] { updateScrollBar(); });
    updateScrollBar();
}

GOListControl::~GOListControl()
{
    // The bar may not be in the container, which is why it is deleted here explicitly. The updater
    // captures this and uses the bar, so it is cleared before the list is removed and deleted.
    scrollBar->removeFromContainer(this);
    delete scrollBar;
    list->setScrollBarUpdater(nullptr);
    removeControl(list, false);
    delete list;
}

//==============================================================================
int GOListControl::getSelectedRowOnScreen()
{
    return list->getSelectedRowOnScreen();
}

void GOListControl::showSelection(int row)
{
    list->showSelection(row);
    updateScrollBar();
}

void GOListControl::setParagraphText(const char* text, CDrawContext* context, bool clearFirst)
{
    list->setText(text, context, clearFirst);
    updateScrollBar();
}

void GOListControl::updateScrollBar()
{
    float total = 0, visible = 0, position = 0;
    list->getScrollMetrics(total, visible, position);
    scrollBar->setScrollMetrics(total, visible, position);
}

bool GOListControl::syncListFromBar()
{
    float total = 0, visible = 0, position = 0;
    scrollBar->getScrollMetrics(total, visible, position);
    return list->scrollToPixel(position);
}

void GOListControl::stepSelection(bool forward)
{
    const int n = list->getLineCount();
    if (n < 1) return;
    // Wraps at both ends. With 5 lines, forward from 4 gives 5 and so 0, and backward from 0 gives
    // -1 and so 4.
    int index = list->getSelectedIndex() + (forward ? 1 : -1);
    if (index >= n)
        index = 0;
    else if (index < 0)
        index = n - 1;
    setCurrentIndex(index, 1);
    list->showSelection(-1);
    updateScrollBar();
}

void GOListControl::scrollListToLine(int line)
{
    list->scrollToLine(line);
    updateScrollBar();
}

// Handles three kinds of sender. A bar movement scrolls the list and is reported to the parent,
// with a null control, only if syncListFromBar returns true. A wheel signal scrolls without
// telling the parent. Anything else is forwarded as it came. List and bar are still used after the
// parent returns, so the parent must not delete this control from its callback.
void GOListControl::valueChanged(CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == scrollBar)
    {
        if (syncListFromBar() && GOPane::parent != nullptr) GOPane::parent->valueChanged(context, nullptr);
    }
    else if (control != nullptr && control == list->getWheelSignal())
    {
        // A notch turned towards the user (the stored direction 0) moves down the list by a few rows, with
        // Shift or Control held by a page, as desktop lists scroll. Lists in columns step a column a notch.
        const bool up = getWheelDirection() != 0;
        if ((getWheelButtons() & (kShift | kControl)) != 0)
            up ? list->pageUp() : list->pageDown();
        else
            for (int i = listKind >= 2 ? 1 : kWheelRows; i > 0; --i)
                up ? list->lineUp() : list->lineDown();
        updateScrollBar();
    }
    else
    {
        if (GOPane::parent != nullptr) GOPane::parent->valueChanged(context, control);
        updateScrollBar();
    }
    list->setDirty(true);
    scrollBar->setDirty(true);
}

void GOListControl::moveTo(int x, int y, bool, bool)
{
    moveTo(x, y);
}

void GOListControl::moveTo(int x, int y)
{
    moveView(scrollBar, x, y, true);
    moveView(list, x, y, true);
}

// Mouse input is switched together with visibility, so that a hidden list or bar does not take
// clicks.
void GOListControl::setVisible(bool visible)
{
    list->setVisible(visible);
    list->setMouseEnabled(visible);
    scrollBar->setVisible(visible);
    scrollBar->setMouseEnabled(visible);
}

//==============================================================================
float GOListControl::getValue() const
{
    return list->getValue();
}

// Lines are plain text without menu items behind them, so the result is null even though the line
// was added. A null title adds an empty line.
CMenuItem* GOListControl::addEntry(const char* title, int32_t, int32_t)
{
    list->addLine(title != nullptr ? title : "");
    updateScrollBar();
    return nullptr;
}

CMenuItem* GOListControl::addEntry(COptionMenu*, const char*)
{
    return nullptr;
}

CMenuItem* GOListControl::addEntry(CMenuItem* item, int32_t)
{
    // The menu would have taken the caller's reference.
    if (item != nullptr) item->forget();
    return nullptr;
}

bool GOListControl::getEntry(int32_t index, char* buffer, size_t bufferSize) const
{
    // The size is capped at 2^30 before the cast, since a larger size_t might not fit in an int.
    if (buffer != nullptr && bufferSize > 0) list->getLineText(index, buffer, int(std::min<size_t>(bufferSize, 1u << 30)));
    return true;
}

int GOListControl::getCurrentIndex() const
{
    return list->getSelectedIndex();
}

// No size is passed in, so the buffer must have room for 256 characters.
bool GOListControl::getEntryTitle(int index, char* buffer) const
{
    if (buffer != nullptr) list->getLineText(index, buffer, 256);
    return true;
}

int GOListControl::getEntryCount() const
{
    return list->getLineCount();
}

void GOListControl::removeAllEntry()
{
    list->clearLines();
    updateScrollBar();
}

// The pane's rectangle is set first because encloseList grows whatever frame it finds, and the old
// bounds would otherwise remain part of it. With x 10 and width 200 the bar covers 209 to 220,
// inside the pane's right edge at 224.
void GOListControl::setListBounds(int x, int y, int width, int height)
{
    const CRect rect(x, y + 2, x + width + 14, y + 2 + height);
    GOPane::setViewSize(rect, true);
    GOPane::setMouseableArea(rect);
    list->setBounds(x, y, width, height);
    encloseList(true);
    scrollBar->setRect(x + width - 1, y + 2, 11, height - 1);
    updateScrollBar();
}

void GOListControl::encloseList(bool redraw)
{
    // The list's rows start a little above or left of the frame's place; the frame grows over them so that
    // it does not clip the top of the first row.
    CRect frame = GOPane::getViewSize();
    // A union can only enlarge the frame: a pane top at 100 and a list top at 98 give 98. The
    // mouseable area follows, so the added strip reacts to the mouse as well.
    frame.unite(list->getViewSize());
    GOPane::setViewSize(frame, redraw);
    GOPane::setMouseableArea(frame);
}

void GOListControl::setListOption(int value)
{
    list->setIndent(value);
}

int GOListControl::getSelectedIndex() const
{
    return list->getSelectedIndex();
}

void GOListControl::setCurrentIndex(int index, int flag)
{
    list->select(index, flag != 0);
}

bool GOListControl::getEntryText(int index, XjString& out, bool) const
{
    char buffer[4096];
    list->getLineText(index, buffer, int(sizeof(buffer)));
    out = buffer;
    return true;
}

// Hands out the list, since that is the control on screen, and not the menu base.
CControl* GOListControl::getMenuControl()
{
    return list;
}

bool GOListControl::selectEntryByText(const char* text, bool appendIfMissing)
{
    const bool found = list->selectByText(text, true);
    showSelection(appendIfMissing ? 1 : 0);
    return found;
}

void GOListControl::setListFlag(bool on)
{
    list->setAlternateLook(on);
}

// Adds to texts without clearing it first. If there are no selected texts and the selected index
// is out of range, nothing is added.
void GOListControl::collectSelectedTexts(XjStringList& texts) const
{
    // A single-selection list keeps no selected texts: its selected line is the one.
    if (list->getSelectedTexts().empty())
    {
        const int index = list->getSelectedIndex();
        if (index < 0 || index >= list->getLineCount()) return;
        char buffer[4096];
        list->getLineText(index, buffer, int(sizeof(buffer)));
        texts.add(buffer);
        return;
    }
    for (const std::string& text : list->getSelectedTexts())
        texts.add(text.c_str());
}

void GOListControl::copyFrom(GOPopupMenu& other)
{
    // Another kind of menu has no list to copy from and is ignored, as is a copy from itself.
    auto* otherList = dynamic_cast<GOListControl*>(&other);
    if (otherList == nullptr || otherList == this) return;
    list->copyFrom(*otherList->list);
    updateScrollBar();
}
