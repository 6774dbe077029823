/*
 * Paints a control as background, then text, then frame. draw asks the virtual valueText for the
 * string, so a subclass can change what is shown without touching the painting.
 */
#include "platform/gui/CParamDisplay.h"

#include "platform/gui/CBitmap.h"

#include <cstdio>

CParamDisplay::CParamDisplay (const CRect& r, CBitmap* bitmap, int32_t s) : CControl (r, nullptr, 0, bitmap), style (s)
{
}

std::string CParamDisplay::valueText() const
{
    std::string text;
    if (stringConvert != nullptr)
    {
        stringConvert (getValue(), text);
        return text;
    }
    char buffer[32];
    // A value of 0.5 becomes "0.50"; snprintf cuts a very large number to fit the buffer.
    std::snprintf (buffer, sizeof (buffer), "%2.2f", (double) getValue());
    return buffer;
}

void CParamDisplay::drawText (CDrawContext* context, const char* text, CBitmap* newBack)
{
    if (newBack != nullptr)
        newBack->draw (context, size);
    else if (! transparent)
    {
        // A bitmap takes precedence over the back colour, which fills the view only when there is
        // none.
        if (getBackground() != nullptr)
            getBackground()->draw (context, size);
        else
        {
            context->setFillColor (backColor);
            context->drawRect (size, kDrawFilled);
        }
    }
    // Tested after the background is painted, so an empty text still clears the view; COptionMenu
    // relies on this for kNoTextStyle.
    if (text == nullptr || text[0] == 0)
        return;
    context->setFont (font);
    context->setFontColor (fontColor);
    context->drawString (text, size, horiAlign);
}

void CParamDisplay::draw (CDrawContext* context)
{
    drawText (context, valueText().c_str());
    if ((style & kNoFrame) == 0 && frameColor.alpha != 0)
    {
        context->setFrameColor (frameColor);
        context->setLineWidth (1);
        context->drawRect (size, kDrawStroked);
    }
    setDirty (false);
}

//==============================================================================
CTextLabel::CTextLabel (const CRect& r, const char* t, CBitmap* bitmap, int32_t s) : CParamDisplay (r, bitmap, s)
{
    setText (t);
}

void CTextLabel::setText (const char* t)
{
    text = t != nullptr ? t : "";
    setDirty (true);
}
