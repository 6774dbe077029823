/*
 * Lays out a main control and its text caption as one compound and passes font changes on to the
 * caption. placeCaption has to run before setFont or setFontColor, because both use the caption
 * pointer, which is null until then.
 */
#include "gui/toolkit/controls/CompoundWithCaption.h"

#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>

CompoundWithCaption::CompoundWithCaption (CControlListener* listenerIn, int32_t tagIn)
    : CompoundControl (CRect (0, 0, 1, 1), listenerIn, tagIn)
{
}

void CompoundWithCaption::setFont (const CFontDesc& font)
{
    caption->setFont (font);
    setDirty();
}

void CompoundWithCaption::setFontColor (const CColor& colour)
{
    caption->setFontColor (colour);
    setDirty();
}

int CompoundWithCaption::centredOn (const CControl* control, int width)
{
    // Each half is truncated on its own: left 10, control width 51 and width 40 give 10 + 25 - 20
    // = 15.
    return (int) control->getViewSize().left + (int) control->getWidth() / 2 - width / 2;
}

void CompoundWithCaption::placeCaption (CControl* mainControl, int captionTop, int captionWidth,
                                        int captionHeight, const char* text, int left, int width)
{
    caption = new GOTextDisplay (centredOn (mainControl, captionWidth), captionTop, captionWidth, captionHeight,
                                 nullptr, -1, 1, 0);
    caption->setTransparency (true);
    caption->setText (text);
    caption->setMouseEnabled (false);
    addItem (mainControl);
    addItem (caption);
    setMainItem (mainControl);
    // A negative gap may put the caption above the control: the compound spans both.
    const CRect main = mainControl->getViewSize();
    // A control from 20 to 60 with a caption 12 high at 5 gives a compound from 5 to 60.
    const CRect r (left, std::min ((int) main.top, captionTop), left + width,
                   std::max ((int) main.bottom, captionTop + captionHeight));
    CControl::setViewSize (r, false);
    setMouseableArea (r);
}
