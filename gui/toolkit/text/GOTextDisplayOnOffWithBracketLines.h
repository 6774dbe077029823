#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "platform/gui/CColor.h"

class CFontDesc;
class GOPolygonWithText;
class GOTextDisplayOnOff;

/**
    An on/off text button with a bracket line on each side: the lines rise from
    the bottom at both ends to mid-height and run inwards to 5 pixels short of
    the text. A text too wide for the width gets no lines. The button is the
    compound's main control and takes its clicks; a switch-like control.
*/
class GOTextDisplayOnOffWithBracketLines : public CompoundControl
{
public:
    /** The button's geometry, listener, tag and on/off arguments, then the lines' colour, the font and the text. */
    GOTextDisplayOnOffWithBracketLines (int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                                        bool toggles, bool swapsFrameColour, bool usesColourSets, const CColor& onText,
                                        const CColor& offText, const CColor& onFrame, const CColor& offFrame,
                                        const CColor& onBack, const CColor& offBack, bool thickFrameWhenOn,
                                        int frameLineWidth, const CColor& bracketColour, const CFontDesc& font,
                                        const char* text);

    GOTextDisplayOnOff* getDisplay() const { return display; }
    /** The left (0) or right (1) bracket line; null without lines. */
    GOPolygonWithText* getBracketLine (int i) const;

private:
    /** Centres the compound on x + width / 2 around the text and adds the lines when the text leaves room. */
    void buildBracketLines (const CColor& colour, int width, int x, int y);

    GOTextDisplayOnOff* display;
    GOPolygonWithText* lines[2] {};
};
