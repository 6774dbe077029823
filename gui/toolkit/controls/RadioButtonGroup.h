#pragma once

#include "foundation/XjStringList.h"
#include "gui/toolkit/core/CompoundControl.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"

class GOTextDisplay;

/**
    A group of text labels, each with a button drawn from a two-frame bitmap
    (unselected, selected), laid out in a row or a column. The value is the
    selected index in integer encoding.
*/
class RadioButtonGroup : public CControl
{
public:
    RadioButtonGroup(int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                     const XjStringList& labels, bool vertical, CBitmap* buttonBitmap,
                     const CColor& textColour, const CColor& selectedTextColour, bool compact,
                     const CFontDesc& font, int margin, bool showValue);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int32_t getNumDiscreteValues() const override { return labels.count; }

    /** The option under a point, not clamped (the caller clamps). */
    int indexAt(const CPoint& where) const;
    /** Copies label i (empty when out of range). */
    void getLabel(int index, XjString& out) const;
    /** Replaces label i and redraws. */
    void setLabel(int index, const char* text);
    /** The left edge of button i. */
    int buttonLeft(int index) const;
    /** The widest label with its button, measured at the last draw (-1 before). */
    int getLabelExtent() const { return labelExtent; }
    const CFontDesc& getFont() const { return font; }
    /**
        With two options, carries an on/off parameter: the second option is chosen while the value is above
        0.01 and a click sends 1 for it, 0 for the first.
    */
    void setOnOffEncoding(bool on) { onOffEncoding = on; }
    /** The option the value chooses. */
    int getSelectedIndex() const;

private:
    XjStringList labels;
    bool vertical;
    CColor textColour;
    CColor selectedTextColour;
    bool compact;
    CFontDesc font;
    int margin;
    bool showValue;
    bool onOffEncoding = false;
    int labelExtent = -1;
};

/**
    A RadioButtonGroup with a caption under it. With a tag base of 0 or more the
    compound can address one option through its tag (tag base + index).
*/
class RadioButtonGroupWithLabelCompound : public CompoundControl
{
public:
    RadioButtonGroupWithLabelCompound(int x, int y, int width, int height, CControlListener* listener,
                                      int32_t tag, int tagBase, const XjStringList& labels, bool vertical,
                                      CBitmap* buttonBitmap, int ignored, const CColor& textColour,
                                      const CColor& selectedTextColour, bool compact, const CFontDesc& font,
                                      int margin, int captionWidth, int captionHeight, int gap,
                                      const char* captionText);

    /** Widens the compound and the caption to the measured labels once, then draws. */
    void draw(CDrawContext* context) override;
    int32_t getNumDiscreteValues() const override;

    /** Takes back the own tag (restore) or the tag of the option at where; nothing with a negative tag base.
     */
    void setTagFromPoint(bool restore, const CPoint& where);
    /** The tag minus the tag base, within 0 .. count - 1. */
    int getIndexFromTag() const;
    /** The second tag: option i is addressed as tag base + i; negative for none. */
    int getTagBase() const { return tagBase; }

    RadioButtonGroup* getGroup() const { return group; }
    GOTextDisplay* getCaption() const { return caption; }

private:
    RadioButtonGroup* group;
    GOTextDisplay* caption;
    int tagBase;
    int32_t ownTag;
    bool layoutPending = true;
};
