/*
 * Two compounds that pair a knob with a caption below it. Each constructor makes the knob first,
 * measures it, derives the caption's place from that, adds both as items and then sets its own
 * rectangle and mouse area to cover the result. They differ in what x means: the plain knob stays
 * at x and its caption may reach further left, while the radio knob is moved right so that the
 * whole compound starts at x.
 */
#include "gui/toolkit/GOKnobWithLabel.h"

#include "gui/toolkit/CompoundCaption.h"
#include "gui/toolkit/GOControlListener.h"
#include "gui/toolkit/GOKnob.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/ViewAttributes.h"

#include <algorithm>

GOKnobWithLabel::GOKnobWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, CBitmap* backgroundImage,
                                  CBitmap* filmstrip, CBitmap* highlightFilmstrip, int backgroundOffsetX,
                                  int backgroundOffsetY, int captionWidth, int captionHeight, const char* captionText,
                                  int gap)
    : CompoundControl (CRect (x, y, x + 1, y + 1), owner, tagIn)
{
    knob = new GOKnob (x, y, owner, tagIn, backgroundImage, filmstrip, highlightFilmstrip, backgroundOffsetX,
                       backgroundOffsetY);
    // The width also serves as the height when the caption is placed, so the knob image is taken
    // to be square.
    const int w = (int) knob->getWidth();
    // With x = 100, w = 40 and a caption 60 wide: 100 + 20 - 30 = 90, so the compound spans 90 to
    // 150.
    const int captionX = x + w / 2 - captionWidth / 2;
    const int captionY = y + w + gap;
    caption = makeCompoundCaption (captionX, captionY, captionWidth, captionHeight, captionText);
    addItem (knob);
    addItem (caption);
    setMainItem (knob);
    const CRect r (captionX, y, captionX + captionWidth, captionY + captionHeight);
    // The qualified call runs CControl's version directly, past any override in the classes
    // between.
    CControl::setViewSize (r, false);
    setMouseableArea (r);
}

//==============================================================================
GORadioKnobWithLabel::GORadioKnobWithLabel (int x, int y, int positions, CBitmap* filmstrip,
                                            CControlListener* listenerIn, int32_t tagIn,
                                            const std::vector<std::string>& labels, int labelWidth,
                                            bool allowDefaultReset, int extraLabelRadius, int captionWidth,
                                            int captionHeight, const char* captionText, int gap)
    : CompoundControl (CRect (x, y, x + 1, y + 1), listenerIn, tagIn)
{
    // The knob is made at x first because its size can be read only once it exists; it is moved
    // below if the caption is wider.
    knob = new GORadioKnob (x, y, positions, filmstrip, listenerIn, tagIn, labels, labelWidth, captionHeight,
                            allowDefaultReset, extraLabelRadius, false);
    const int knobWidth = (int) knob->getWidth();
    const int knobHeight = (int) knob->getHeight();
    const int width = std::max (knobWidth, captionWidth);
    // With x = 10, a knob 40 wide and a caption 70 wide: knobX = 10 + 15 = 25, and captionX = 25 +
    // 20 - 35 = 10, so the compound spans 10 to 80. When the knob is the wider one, knobX equals x
    // and no move is needed.
    const int knobX = x + (width - knobWidth) / 2;
    if (knobX != x)
        knob->setViewSize (CRect (knobX, y, knobX + knobWidth, y + knobHeight), false);

    const int captionX = knobX + knobWidth / 2 - captionWidth / 2;
    const int captionY = y + knobHeight + gap;
    caption = makeCompoundCaption (captionX, captionY, captionWidth, captionHeight, captionText);
    addItem (knob);
    addItem (caption);
    setMainItem (knob);
    const CRect r (x, y, x + width, captionY + captionHeight);
    CControl::setViewSize (r, false);
    setMouseableArea (r);
    setAttribute (kAttrSwitchLike, 0, nullptr);
}

int32_t GORadioKnobWithLabel::getNumDiscreteValues() const
{
    return knob->getNumDiscreteValues();
}

void GORadioKnobWithLabel::setLabelStyle (int labelStyle, const CFontDesc& captionFont, const CFontDesc& labelFont,
                                          const CColor& colour)
{
    // The knob's labels and the caption have separate fonts but share one colour.
    knob->setLabelStyle (labelStyle);
    knob->setLabelFont (labelFont);
    knob->setLabelColour (colour);
    caption->setFont (captionFont);
    caption->setFontColor (colour);
    setDirty();
}
