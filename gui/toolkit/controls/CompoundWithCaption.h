#pragma once

#include "gui/toolkit/core/CompoundControl.h"

class CFontDesc;
class GOTextDisplay;
struct CColor;

/**
    A compound of one main control and a caption under it (the labelled knobs,
    sliders and buttons). The caption has tag -1, a transparent background and
    the mouse off.
*/
class CompoundWithCaption : public CompoundControl
{
public:
    GOTextDisplay* getCaption() const { return caption; }
    /** The caption's font. */
    void setFont (const CFontDesc& font);
    /** The caption's text colour. */
    void setFontColor (const CColor& colour);

protected:
    CompoundWithCaption (CControlListener* listener, int32_t tag);

    /**
        Adds mainControl (the compound's main control) and a caption
        captionWidth x captionHeight centred on it with its top at captionTop.
        The compound spans the main control and the caption from top to
        bottom (the caption may lie above with a negative gap) and width
        pixels from left.
    */
    void placeCaption (CControl* mainControl, int captionTop, int captionWidth, int captionHeight, const char* text,
                       int left, int width);
    /** The left edge of something width pixels wide centred on control (integer halves). */
    static int centredOn (const CControl* control, int width);

private:
    GOTextDisplay* caption = nullptr;
};
