#pragma once

#include "gui/toolkit/controls/CompoundWithCaption.h"

#include <string>
#include <vector>

class CFontDesc;
class GOControlListener;
class GOKnob;
class GORadioKnob;
struct CColor;

/**
    A GOKnob with a caption under it. The compound is as wide as the caption,
    centred on the knob, and reaches from the knob's top to the caption's
    bottom; the knob is its main control.
*/
class GOKnobWithLabel : public CompoundWithCaption
{
public:
    /** The knob's arguments, then the caption's size and text and its gap below the knob. */
    GOKnobWithLabel (int x, int y, GOControlListener* owner, int32_t tag, CBitmap* backgroundImage, CBitmap* filmstrip,
                     CBitmap* highlightFilmstrip, int backgroundOffsetX, int backgroundOffsetY, int captionWidth,
                     int captionHeight, const char* captionText, int gap);

    GOKnob* getKnob() const { return knob; }

private:
    GOKnob* knob;
};

/**
    A GORadioKnob with a caption under it, as wide as the wider of the two (the
    knob centred above the caption); a switch-like control.
*/
class GORadioKnobWithLabel : public CompoundWithCaption
{
public:
    /** The radio knob's labels are as high as the caption; it shows no value itself. */
    GORadioKnobWithLabel (int x, int y, int positions, CBitmap* filmstrip, CControlListener* listener, int32_t tag,
                          const std::vector<std::string>& labels, int labelWidth, bool allowDefaultReset,
                          int extraLabelRadius, int captionWidth, int captionHeight, const char* captionText, int gap);

    /** The knob's number of positions. */
    int32_t getNumDiscreteValues() const override;
    /** The knob's label style, label font and label colour; the caption's font and text colour. */
    void setLabelStyle (int labelStyle, const CFontDesc& captionFont, const CFontDesc& labelFont, const CColor& colour);

    GORadioKnob* getKnob() const { return knob; }

private:
    GORadioKnob* knob;
};
