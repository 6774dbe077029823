/*
 * Builds two compound controls, each a knob with a caption below it. Each constructor creates the
 * knob first, because the caption's place is worked out from the knob's size, and then hands both
 * to placeCaption. Knob and compound get the same listener and tag. Later calls for the number of
 * steps or the label look are passed on to the knob inside.
 */
#include "gui/toolkit/controls/GOKnobWithLabel.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <algorithm>

GOKnobWithLabel::GOKnobWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, CBitmap* backgroundImage,
                                  CBitmap* filmstrip, CBitmap* highlightFilmstrip, int backgroundOffsetX,
                                  int backgroundOffsetY, int captionWidth, int captionHeight, const char* captionText,
                                  int gap)
    : CompoundWithCaption (owner, tagIn),
      knob (new GOKnob (x, y, owner, tagIn, backgroundImage, filmstrip, highlightFilmstrip, backgroundOffsetX,
                        backgroundOffsetY))
{
    // The knob is square, so its width also serves as its height when the caption's top is found.
    // A knob at y 20 and 40 wide with a gap of 3 puts the caption at 63.
    placeCaption (knob, y + (int) knob->getWidth() + gap, captionWidth, captionHeight, captionText,
                  centredOn (knob, captionWidth), captionWidth);
}

//==============================================================================
GORadioKnobWithLabel::GORadioKnobWithLabel (int x, int y, int positions, CBitmap* filmstrip,
                                            CControlListener* listenerIn, int32_t tagIn,
                                            const std::vector<std::string>& labels, int labelWidth,
                                            bool allowDefaultReset, int extraLabelRadius, int captionWidth,
                                            int captionHeight, const char* captionText, int gap)
    : CompoundWithCaption (listenerIn, tagIn),
      knob (new GORadioKnob (x, y, positions, filmstrip, listenerIn, tagIn, labels, labelWidth, captionHeight,
                             allowDefaultReset, extraLabelRadius, false))
{
    const int knobWidth = (int) knob->getWidth();
    const int knobHeight = (int) knob->getHeight();
    const int width = std::max (knobWidth, captionWidth);
    // Centres the knob when the caption is wider: at x 10, a knob of 104 under a width of 140
    // moves to 10 + 18 = 28. If the knob is the wider one, it stays at x.
    const int knobX = x + (width - knobWidth) / 2;
    if (knobX != x)
        knob->setViewSize (CRect (knobX, y, knobX + knobWidth, y + knobHeight), false);
    placeCaption (knob, y + knobHeight + gap, captionWidth, captionHeight, captionText, x, width);
    // The inner knob sets this attribute on itself too; the compound is a separate control and
    // needs its own.
    setAttribute (kAttrSwitchLike, 0, nullptr);
}

int32_t GORadioKnobWithLabel::getNumDiscreteValues() const
{
    // This is the number after the knob has clamped it to 2 to 8, which may differ from the one
    // passed to the constructor.
    return knob->getNumDiscreteValues();
}

void GORadioKnobWithLabel::setLabelStyle (int labelStyle, const CFontDesc& captionFont, const CFontDesc& labelFont,
                                          const CColor& colour)
{
    knob->setLabelStyle (labelStyle);
    knob->setLabelFont (labelFont);
    knob->setLabelColour (colour);
    getCaption()->setFont (captionFont);
    getCaption()->setFontColor (colour);
    // The knob's setters just store their values, so the redraw has to be requested here.
    setDirty();
}
