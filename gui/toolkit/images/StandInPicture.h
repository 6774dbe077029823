#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

#include <string>
#include <vector>

class CBitmap;

/**
    One part of a drawn stand-in: a box filled and framed (a transparent colour leaves that out), with
    an optional line of text in it. The box is in the stand-in's own coordinates (its top left is 0, 0).
*/
struct StandInShape
{
    CRect box;
    CColor fill{0, 0, 0, 0};
    CColor frame{0, 0, 0, 0};
    CCoord frameWidth = 1;
    std::string text;
    CColor textColour{0, 0, 0, 255};
    CFontDesc font{"ArialMT", 12};
    CHoriTxtAlign align = kCenterText;

    /** A box filled with fill and, when frame is not transparent, framed frameWidth wide. */
    static StandInShape panel(const CRect& box, const CColor& fill, const CColor& frame = CColor(0, 0, 0, 0),
                              CCoord frameWidth = 1);
    /** A line of text in box, without fill or frame. */
    static StandInShape label(const CRect& box, const char* text, const CColor& colour, const CFontDesc& font,
                              CHoriTxtAlign align = kLeftText);
    /** A framed, filled box with its text centred: a button drawn on a background. */
    static StandInShape button(const CRect& box, const CColor& fill, const CColor& frame, const char* text,
                               const CColor& colour, const CFontDesc& font);
};

/**
    A picture drawn in place of an editor image the image archive lacks: boxes, frames and labels
    drawn in order over its area, which move with it. As a popup's background it takes the mouse
    (the popup covers what lies under it); as a cover drawn over other controls it takes none.
*/
class StandInPicture : public CControl
{
public:
    StandInPicture(const CRect& area, std::vector<StandInShape> shapes, bool takesMouse);

    void draw(CDrawContext* context) override;
    /** Taking the mouse, presses and wheel turns stop here instead of reaching the views under it. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

private:
    std::vector<StandInShape> shapes;
};

/** Draws shapes with their boxes offset by origin. */
void drawStandInShapes(CDrawContext* context, const CPoint& origin, const std::vector<StandInShape>& shapes);

/**
    A control image the archive lacks, drawn: frames stacked downwards, each width x height, frame f
    drawn from frames[f] (boxes in the frame's own coordinates). Null for an empty size or no frames;
    the caller forgets it.
*/
CBitmap* drawStandInStrip(int width, int height, const std::vector<std::vector<StandInShape>>& frames);
