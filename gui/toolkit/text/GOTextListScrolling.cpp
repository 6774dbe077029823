/*
 * Keeps the single-column list's scroll position, held as the index firstVisible, and converts it
 * to and from pixels by multiplying or dividing by lineHeight. The scrolling methods set the index
 * and mark the view dirty; telling the scroll bar through notifyScrollBar is a separate step that
 * none of them takes.
 */
#include "gui/toolkit/text/GOTextList.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

//==============================================================================
void GOTextList::clampFirstVisible()
{
    firstVisible = std::clamp(firstVisible, 0, std::max(0, getLineCount() - visibleRows));
}

void GOTextList::notifyScrollBar()
{
    if (scrollBarUpdater) scrollBarUpdater();
}

void GOTextList::pageUp()
{
    // One row less than a page, so the old top line stays in view at the bottom.
    firstVisible = std::max(0, firstVisible - (visibleRows - 1));
    setDirty();
}

void GOTextList::pageDown()
{
    firstVisible += visibleRows - 1;
    firstVisible =
        std::max(0, std::min(firstVisible, getLineCount() - static_cast<int>(size.height()) / lineHeight));
    setDirty();
}

void GOTextList::lineUp()
{
    firstVisible = std::max(0, firstVisible - 1);
    setDirty();
}

void GOTextList::lineDown()
{
    firstVisible = std::min(firstVisible + 1, std::max(0, getLineCount() - visibleRows));
    setDirty();
}

void GOTextList::scrollToLine(int n)
{
    const int count = getLineCount();
    // Limited by the line count rather than the last full page, so a line near the end can still
    // go to the top.
    firstVisible = n < 0 ? 0 : std::min(n, count);
    setDirty();
}

void GOTextList::showSelection(int row)
{
    const int count = getLineCount();
    if (row < 0)
    {
        if (selectedIndex >= count) selectedIndex = 0;
        if (selectedIndex >= 0)
        {
            if (selectedIndex < firstVisible)
                firstVisible = selectedIndex;
            else if (selectedIndex >= firstVisible + visibleRows)
                firstVisible = selectedIndex - visibleRows + 1;
        }
    }
    else if (selectedIndex >= 0)
        firstVisible = selectedIndex - row;
    clampFirstVisible();
    setDirty();
}

void GOTextList::getScrollMetrics(float& total, float& visible, float& position) const
{
    total = float(getLineCount()) * float(lineHeight);
    // Never more than total, which keeps the upper bound of the next clamp from going negative.
    visible = std::clamp(float(size.height()), 0.0f, total);
    position = std::clamp(float(firstVisible) * float(lineHeight), 0.0f, total - visible);
}

bool GOTextList::scrollToPixel(float position)
{
    const int before = firstVisible;
    // Rounds up from about a tenth of a line: at 15 pixels per line, 20 gives floor(2.23) = 2.
    const int line = static_cast<int>(std::floor(position / float(lineHeight) + 0.9f));
    firstVisible = std::clamp(line, 0, std::max(0, getLineCount() - 1));
    setDirty();
    return firstVisible != before;
}

void GOTextList::setBounds(int x, int y, int width, int height)
{
    const CRect r(x, y, x + width, y + height);
    if (r == size) return;
    setViewSize(r, true);
    setMouseableArea(r);
    // Starts far past the end so that showSelection scrolls back, putting the selected line at the
    // top as far as the last page allows. It needs the new visibleRows, set first.
    firstVisible = 99999;
    visibleRows = height / lineHeight;
    showSelection(-1);
}

int GOTextList::lineAt(const CPoint& where) const
{
    // floor, unlike a cast alone, gives row -1 just above the view, so such a point means the line
    // before the first visible one.
    const int row = static_cast<int>(std::floor((where.y - 2 - size.top) / lineHeight));
    return std::clamp(row + firstVisible, 0, std::max(0, getLineCount() - 1));
}

int GOTextList::getSelectedLineX() const
{
    return static_cast<int>(size.left);
}

int GOTextList::getSelectedLineY() const
{
    return (selectedIndex - firstVisible) * lineHeight + static_cast<int>(size.top);
}

bool GOTextList::takeMove(int& from, int& to)
{
    if (!movePending) return false;
    // Cleared here so that each move is reported once.
    movePending = false;
    from = moveFrom;
    to = moveTo;
    return true;
}
