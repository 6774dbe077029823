/*
 * Draws two line controls: a single line coloured by the control's value, and a grid of evenly
 * spaced lines. Both draw from their current rectangle and clear the dirty flag when done.
 */
#include "gui/toolkit/controls/LineControls.h"

#include "platform/gui/CDrawContext.h"

StraightLineWithTag::StraightLineWithTag(int x, int y, int lengthIn, bool horizontalIn,
                                         const CColor& onColourIn, const CColor& offColourIn, int32_t tagIn)
    : CControl(CRect(x, y - 1, x + lengthIn, y + 1), nullptr, tagIn), length(lengthIn),
      horizontal(horizontalIn), onColour(onColourIn), offColour(offColourIn)
{
    setMouseEnabled(false);
}

void StraightLineWithTag::draw(CDrawContext* context)
{
    context->setLineWidth(1);
    // A value of exactly 0 counts as off.
    context->setFrameColor(getValue() > 0 ? onColour : offColour);
    // The rectangle begins at y - 1, so top + 1 brings the horizontal line back to the y given to
    // the constructor.
    if (horizontal)
        context->drawLine(CPoint{size.left, size.top + 1}, CPoint{size.right, size.top + 1});
    else
        context->drawLine(CPoint{size.left, size.top}, CPoint{size.left, size.bottom});
    setDirty(false);
}

//==============================================================================
GridLineIcon::GridLineIcon(int x, int y, int width, int height, int columnsIn, int rowsIn, bool withEdgesIn,
                           float lineWidthIn)
    : CControl(CRect(x, y, x + width, y + height)), columns(columnsIn), rows(rowsIn), withEdges(withEdgesIn),
      lineWidth(lineWidthIn)
{
}

void GridLineIcon::draw(CDrawContext* context)
{
    // A hidden grid leaves the context untouched and stays dirty.
    if (!isVisible()) return;
    const CCoord savedWidth = context->getLineWidth();
    context->setFrameColor(frameColour);
    context->setLineWidth(lineWidth);
    if (rows > 1)
    {
        // rows counts lines including both edges, so a height of 100 with 5 rows gives a step of
        // 25. The test above also prevents a division by zero.
        const CCoord step = size.height() / (rows - 1);
        // With those numbers, edges give lines at 0, 25, 50, 75 and 100; without edges only 25, 50
        // and 75 remain. Two rows without edges draw nothing.
        for (int i = withEdges ? 0 : 1; i <= (withEdges ? rows - 1 : rows - 2); ++i)
            context->drawLine(CPoint{size.left, size.top + i * step},
                              CPoint{size.right, size.top + i * step});
    }
    if (columns > 1)
    {
        const CCoord step = size.width() / (columns - 1);
        for (int i = withEdges ? 0 : 1; i <= (withEdges ? columns - 1 : columns - 2); ++i)
            context->drawLine(CPoint{size.left + i * step, size.top},
                              CPoint{size.left + i * step, size.bottom});
    }
    // Only the line width is put back; the frame colour stays changed for whatever draws next.
    context->setLineWidth(savedWidth);
    setDirty(false);
}
