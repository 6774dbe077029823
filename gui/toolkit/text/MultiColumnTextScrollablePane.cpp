/*
 * Places text displays on a grid of fixed-height rows and equal columns inside a scrollable pane.
 * Each added text becomes its own control, which is registered with the pane and also kept in
 * items, the list that owns it until the destructor.
 */
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"

#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>

MultiColumnTextScrollablePane::MultiColumnTextScrollablePane(GOControlListener* parentListener, int xIn,
                                                             int yIn, int widthIn, int heightIn,
                                                             int columnsIn, int columnWidthIn)
    : GOScrollablePane(nullptr, parentListener, xIn, yIn, widthIn, heightIn, true, false, 40, 60, false,
                       kNoZoom, 0, true),
      x(xIn), y(yIn), width(widthIn), height(heightIn), columns(std::max(1, columnsIn)),
      columnWidth(columnWidthIn)
{
    // A negative width asks for equal shares: 314 wide with 3 columns gives (314 - 14) / 3 = 100.
    if (columnWidth < 0) columnWidth = (width - 14) / columns;
    if (auto* area = dynamic_cast<GOTextDisplay*>(textArea))
    {
        area->setBackColor(CColor(255, 255, 255, 0));
        area->setTransparency(true);
    }
}

MultiColumnTextScrollablePane::~MultiColumnTextScrollablePane()
{
    for (GOTextDisplay* item : items)
    {
        // Taken out of the pane before the delete, so the pane keeps no pointer to a dead control.
        removeControl(item, false);
        delete item;
    }
}

GOTextDisplay* MultiColumnTextScrollablePane::getItem(int index) const
{
    return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

void MultiColumnTextScrollablePane::addText(int row, int column, const char* text, CHoriTxtAlign alignment)
{
    const int left = x + column * columnWidth;
    const int limit = x + width - 14;
    // Cuts an item off at the right limit: with x 0, width 314 and columns of 120, column 2 starts
    // at 240 and gets 300 - 240 = 60 instead of 106. A column starting beyond the limit gets width
    // 0.
    const int itemWidth = left + columnWidth - 14 > limit ? limit - left : columnWidth - 14;
    auto* item =
        new GOTextDisplay(left, y + row * kRowHeight, std::max(0, itemWidth), kRowHeight, this, -1, 1, 0);
    item->setFont(CFontDesc("ArialMT", 12, kBoldFace));
    item->setHoriAlign(alignment);
    item->setTransparency(true);
    item->setBackColor(CColor(255, 255, 255, 0));
    item->setText(text != nullptr ? text : "");
    addControlAndRegister(item);
    items.push_back(item);
    // Runs after the item is added, so that the layout takes it into account.
    updateLayout(true);
}
