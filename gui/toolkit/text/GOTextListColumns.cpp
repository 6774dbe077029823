/*
 * Lays the list's lines out in columns, filled top to bottom and then left to right, with
 * firstVisible as the line at the top left. Scrolling moves that index by whole columns of
 * rowsPerColumn lines, and drawing, hit testing and the scroll metrics all convert between line,
 * column and row with the same count. The paragraph variant instead treats all lines as one text,
 * which it wraps again with a real drawing context at the first draw after an estimated wrap.
 */
#include "gui/toolkit/text/GOTextList.h"

#include "foundation/XjString.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

//==============================================================================
GOTextListMultiColumn::GOTextListMultiColumn(int x, int y, CControlListener* listenerIn, int32_t tagIn,
                                             CBitmap* backgroundIn, int width, int height, int, int columnsIn,
                                             int backOffsetX, int backOffsetY, bool multiSelectIn,
                                             int lineHeightIn, int indentIn)
    : GOTextList(x, y, listenerIn, tagIn, backgroundIn, width, height, 12, backOffsetX, backOffsetY,
                 multiSelectIn, 0, CFontDesc("ArialMT", 12), lineHeightIn, false, indentIn),
      columns(std::max(1, columnsIn))
{
}

int GOTextListMultiColumn::rowsPerColumn() const
{
    // At least 1, because the callers divide by this and visibleRows is 0 until a layout sets it.
    return std::max(1, visibleRows);
}

int GOTextListMultiColumn::columnWidth() const
{
    return static_cast<int>(size.width()) / columns;
}

int GOTextListMultiColumn::lastFirstLine() const
{
    const int rows = rowsPerColumn();
    const int usedColumns = (getLineCount() + rows - 1) / rows;
    return std::max(0, usedColumns - columns) * rows;
}

void GOTextListMultiColumn::draw(CDrawContext* context)
{
    if (getBackground() != nullptr)
        getBackground()->draw(context, size, backOffset);
    else if (!transparent)
    {
        context->setFillColor(kWhiteCColor);
        context->drawRect(size, kDrawFilled);
    }
    context->setFont(CFontDesc("ArialMT", 12));
    const int rows = rowsPerColumn();
    const int count = getLineCount();
    const int width = columnWidth();
    // Runs on from one column to the next; both loops test it, so a short last column ends the
    // drawing.
    int line = firstVisible;
    for (int c = 0; c < columns && line < count; ++c)
        for (int r = 0; r < rows && line < count; ++r, ++line)
            drawLine(context, line, size.top + r * lineHeight, size.left + c * width,
                     size.left + (c + 1) * width);
    setDirty(false);
}

void GOTextListMultiColumn::showSelection(int)
{
    const int rows = rowsPerColumn();
    if (selectedIndex >= getLineCount()) selectedIndex = 0;
    if (selectedIndex < 0) return;
    // A selection already in one of the shown columns leaves the scroll position alone.
    if (selectedIndex >= firstVisible && selectedIndex < firstVisible + rows * columns) return;
    firstVisible = std::min((selectedIndex / rows) * rows, lastFirstLine());
    setDirty();
}

void GOTextListMultiColumn::pageUp()
{
    firstVisible = 0;
    setDirty();
}

void GOTextListMultiColumn::pageDown()
{
    firstVisible = lastFirstLine();
    setDirty();
}

void GOTextListMultiColumn::lineUp()
{
    firstVisible = std::max(0, firstVisible - rowsPerColumn());
    setDirty();
}

void GOTextListMultiColumn::lineDown()
{
    firstVisible = std::min(firstVisible + rowsPerColumn(), lastFirstLine());
    setDirty();
}

void GOTextListMultiColumn::getScrollMetrics(float& total, float& visible, float& position) const
{
    const int rows = rowsPerColumn();
    const float columnHeight = float(rows * lineHeight);
    const int usedColumns = (getLineCount() + rows - 1) / rows;
    // Measures the columns as if stacked in one strip: 3 used columns of 10 rows at 15 pixels make
    // 450, of which 2 shown columns cover 300.
    total = columnHeight * float(usedColumns);
    visible = std::min(total, columnHeight * float(columns));
    position = std::clamp(columnHeight * float(firstVisible / rows), 0.0f, std::max(0.0f, total - visible));
}

bool GOTextListMultiColumn::scrollToPixel(float position)
{
    const int rows = rowsPerColumn();
    const int before = firstVisible;
    // Adding 0.9 moves on after about a tenth of a column: with 150 pixel columns, 10 stays at
    // column 0 and 20 gives floor(1.03) = 1.
    const int column = static_cast<int>(std::floor(position / float(rows * lineHeight) + 0.9f));
    firstVisible = std::clamp(column * rows, 0, lastFirstLine());
    setDirty();
    return firstVisible != before;
}

int GOTextListMultiColumn::lineAt(const CPoint& where) const
{
    // Keeps the division below valid when the view is narrower than its number of columns.
    const int width = std::max(1, columnWidth());
    const int column =
        std::clamp(static_cast<int>(std::floor((where.x - size.left) / width)), 0, columns - 1);
    const int row = std::clamp(static_cast<int>(std::floor((where.y - 2 - size.top) / lineHeight)), 0,
                               rowsPerColumn() - 1);
    // A point past the last line yields the last line. An empty list yields 0, so callers must
    // check the line count.
    return std::clamp(column * rowsPerColumn() + row + firstVisible, 0, std::max(0, getLineCount() - 1));
}

int GOTextListMultiColumn::getSelectedLineX() const
{
    // With no selection, or one before the view, this falls back to the first cell. Offset 13 with
    // 10 rows is column 1, row 3.
    const int offset = std::max(0, selectedIndex - firstVisible);
    return static_cast<int>(size.left) + (offset / rowsPerColumn()) * columnWidth();
}

int GOTextListMultiColumn::getSelectedLineY() const
{
    const int offset = std::max(0, selectedIndex - firstVisible);
    return static_cast<int>(size.top) + (offset % rowsPerColumn()) * lineHeight;
}

//==============================================================================
void GOTextListParagraph::draw(CDrawContext* context)
{
    if (measuredWithoutContext)
    {
        // The text is joined before setText clears the lines it comes from.
        XjString all;
        getAllText(all);
        const int keep = firstVisible;
        setText(all.getText(), context, true);
        measuredWithoutContext = false;
        // The position is kept by line number, and the new wrap may give fewer lines than before.
        firstVisible = std::clamp(keep, 0, std::max(0, getLineCount() - 1));
        notifyScrollBar();
    }
    GOTextList::draw(context);
}

CMouseEventResult GOTextListParagraph::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (editable && (buttons & kShift) != 0)
    {
        XjString all;
        getAllText(all);
        // The editor covers the whole view and holds the full text, not just the clicked line.
        openInlineEditor(size.left, size.top, size.width(), all.getText(), std::max(2, visibleRows));
        return kMouseEventHandled;
    }
    // Cleared before the listener is told, so that it finds no selection when it reads the list.
    select(-1, true);
    notifyValueChanged();
    return kMouseEventHandled;
}
