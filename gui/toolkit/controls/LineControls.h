#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"

/**
    A line that shows an on/off value: onColour while the value is above 0,
    offColour otherwise. Its rectangle is (x, y - 1) to (x + length, y + 1); it
    has no listener and does not take the mouse.
*/
class StraightLineWithTag : public CControl
{
public:
    StraightLineWithTag(int x, int y, int length, bool horizontal, const CColor& onColour,
                        const CColor& offColour, int32_t tag);

    /** Horizontal: (left, top + 1) to (right, top + 1); otherwise (left, top) to (left, bottom); width 1. */
    void draw(CDrawContext* context) override;

private:
    int length;
    bool horizontal;
    CColor onColour;
    CColor offColour;
};

/**
    A grid of lines over (x, y) to (x + width, y + height), drawn in the colour
    that its owner sets with setFrameColor: rows - 1 equal bands of horizontal
    lines and columns - 1 of vertical ones, with or without the outer edges.
*/
class GridLineIcon : public CControl
{
public:
    GridLineIcon(int x, int y, int width, int height, int columns, int rows, bool withEdges, float lineWidth);

    void setFrameColor(const CColor& colour) { frameColour = colour; }
    const CColor& getFrameColor() const { return frameColour; }

    void draw(CDrawContext* context) override;

private:
    int columns;
    int rows;
    bool withEdges;
    float lineWidth;
    CColor frameColour{0, 0, 0, 255};
};
