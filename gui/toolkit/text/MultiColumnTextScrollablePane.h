#pragma once

#include "gui/toolkit/text/GOScrollablePane.h"
#include "platform/gui/CDrawContext.h"

#include <vector>

/** A scrollable pane of short texts in rows and columns (20 pixels a row). */
class MultiColumnTextScrollablePane : public GOScrollablePane
{
public:
    /** A columnWidth below 0 shares the width (less the bar) among the columns. */
    MultiColumnTextScrollablePane(GOControlListener* parent, int x, int y, int width, int height, int columns,
                                  int columnWidth);
    /** Deletes every text added. */
    ~MultiColumnTextScrollablePane() override;

    /** Adds a text at (row, column), kept inside the pane's width, and lays the pane out again. */
    void addText(int row, int column, const char* text, CHoriTxtAlign alignment);

    int getItemCount() const { return int(items.size()); }
    GOTextDisplay* getItem(int index) const;

    static constexpr int kRowHeight = 20;

private:
    int x, y, width, height, columns, columnWidth;
    std::vector<GOTextDisplay*> items;
};
