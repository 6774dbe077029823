/*
 * Base for compounds whose caption is centred on their main control. The object starts as a 1 x 1
 * rectangle and gets its real bounds only in placeCaption, which needs a main control that already
 * has its final position.
 */
#include "gui/toolkit/CompoundWithCaption.h"

#include "gui/toolkit/GOTextDisplay.h"

CompoundWithCaption::CompoundWithCaption (CControlListener* listenerIn, int32_t tagIn)
    : CompoundControl (CRect (0, 0, 1, 1), listenerIn, tagIn)
{
}

int CompoundWithCaption::centredOn (const CControl* control, int width)
{
    // Control at left 100, 40 wide, with a width of 60: 100 + 20 - 30 = 90.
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
    const CRect r (left, (int) mainControl->getViewSize().top, left + width, captionTop + captionHeight);
    CControl::setViewSize (r, false);
    setMouseableArea (r);
}
