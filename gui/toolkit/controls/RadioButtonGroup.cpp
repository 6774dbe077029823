/*
 * Draws a row or column of labelled option buttons, turns a click into a parameter value, and
 * wraps such a group with a caption beneath it. The chosen option is not stored as an index:
 * draw() works it out from the value through getSelectedIndex(), and a click goes the other way,
 * from indexAt() through a clamp to setValue(). Drawing also measures the group, and the compound
 * uses that measurement at a later draw to fit its own width once.
 */
#include "gui/toolkit/controls/RadioButtonGroup.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>

RadioButtonGroup::RadioButtonGroup(int x, int y, int width, int height, CControlListener* listenerIn,
                                   int32_t tagIn, const XjStringList& labelsIn, bool verticalIn,
                                   CBitmap* buttonBitmap, const CColor& textColourIn,
                                   const CColor& selectedTextColourIn, bool compactIn,
                                   const CFontDesc& fontIn, int marginIn, bool showValueIn)
    : CControl(CRect(x, y, x + width, y + height), listenerIn, tagIn, buttonBitmap), labels(labelsIn),
      vertical(verticalIn), textColour(textColourIn), selectedTextColour(selectedTextColourIn),
      compact(compactIn), font(fontIn), margin(marginIn), showValue(showValueIn)
{
}

// Spreads a row so that the first button starts margin pixels in and the last one ends margin
// pixels before the right edge. With a width of 200, a margin of 10, buttons 20 wide and 3 labels,
// the step is (200 - 20 - 20) / 2 = 80, so button 2 runs from 170 to 190.
int RadioButtonGroup::buttonLeft(int index) const
{
    const int n = labels.count;
    const CBitmap* button = getBackground();
    const CCoord buttonWidth = button != nullptr ? button->getWidth() : 0;
    if (vertical) return static_cast<int>(size.left);
    // A single label has no gaps to share out, and n - 1 would be a zero divisor.
    const double step = n > 1 ? (size.width() - 2 * margin - buttonWidth) / (n - 1) : 0.0;
    return static_cast<int>(size.left + index * step) + margin;
}

void RadioButtonGroup::draw(CDrawContext* context)
{
    const int n = labels.count;
    CBitmap* button = getBackground();
    // The pitch below divides by n, so an empty group must leave here. labelExtent keeps its
    // former value.
    if (n == 0 || button == nullptr)
    {
        setDirty(false);
        return;
    }
    const int selected = getSelectedIndex();
    // The two frames are stacked, so f is both the height of one button and the source offset of
    // the selected frame.
    const int f = static_cast<int>(button->getHeight() / 2);
    const CCoord buttonWidth = button->getWidth();
    const int s = static_cast<int>(font.getSize());
    const int boxHeight = 3 * s / 2;
    const CCoord pitch = size.height() / n;
    context->setFont(font);
    int extent = 0;
    for (int i = 0; i < n; ++i)
    {
        const CCoord bx = vertical ? size.left : buttonLeft(i);
        const CCoord by = vertical ? size.top + i * pitch : size.top;
        const CRect buttonRect(bx, by, bx + buttonWidth, by + f);
        button->draw(context, buttonRect, CPoint(0, i == selected ? f : 0));
        context->setFontColor(i == selected ? selectedTextColour : textColour);
        const char* label =
            labels.at(i) != nullptr && labels.at(i)->getText() != nullptr ? labels.at(i)->getText() : "";
        CRect box;
        CHoriTxtAlign align = kCenterText;
        if (!vertical)
        {
            const CCoord centre = bx + buttonWidth / 2;
            // A compact row centres the text on the button, otherwise it starts 6 pixels below.
            // With f = 30 and a font size of 14, boxHeight is 21 and dy is 9 / 2 - 4 / 4 = 3 in
            // integer division.
            const int dy = compact ? (f - boxHeight) / 2 - (s - 10) / 4 : f + 6;
            box = CRect(centre - 100, by + dy, centre + 100, by + dy + boxHeight);
        }
        else if (compact)
            box = CRect(bx, by, bx + 200, by + f);
        else
        {
            box = CRect(bx + buttonWidth + 4, by, bx + buttonWidth + 4 + 200, by + pitch);
            align = kLeftText;
        }
        context->drawString(label, box, align);
        if (vertical)
            extent = std::max(extent, static_cast<int>(context->getStringWidth(label) + buttonWidth + 4));
    }
    // Only a column needs its text measured; a row reports its own width.
    labelExtent = vertical ? extent : static_cast<int>(size.width());
    setDirty(false);
}

int RadioButtonGroup::getSelectedIndex() const
{
    if (onOffEncoding) return value > 0.01f ? 1 : 0;
    // The index is not checked against the label count; one outside it leaves no button drawn as
    // selected.
    return paramToInt(value);
}

// Splits the height, or the width between the margins, into n equal parts. In a column 90 high
// with 3 labels, an offset of 60 gives 3 * 60 / 90 = 2, but the bottom edge gives 3, which is why
// callers clamp. A size of zero or less answers 0 instead of dividing by it.
int RadioButtonGroup::indexAt(const CPoint& where) const
{
    const int n = labels.count;
    if (vertical)
    {
        const int height = static_cast<int>(size.height());
        return height > 0 ? n * static_cast<int>(where.y - size.top) / height : 0;
    }
    const int span = static_cast<int>(size.width()) - 2 * margin;
    return span > 0 ? (static_cast<int>(where.x - size.left) - margin) * n / span : 0;
}

CMouseEventResult RadioButtonGroup::onMouseDown(CPoint& where, const CButtonState&)
{
    const int n = labels.count;
    // Leaving before beginEdit() keeps the edit calls paired, and the clamp below needs an upper
    // bound of at least 0.
    if (n == 0) return kMouseEventHandled;
    // The whole edit, from beginEdit() to endEdit(), happens within the press; the release only
    // hides the hint.
    beginEdit();
    const int chosen = std::clamp(indexAt(where), 0, n - 1);
    setValue(onOffEncoding ? (chosen > 0 ? 1.0f : 0.0f) : intToParam(chosen));
    setDirty();
    notifyValueChanged();
    if (showValue) showValueHintOf(this, false);
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult RadioButtonGroup::onMouseUp(CPoint&, const CButtonState&)
{
    if (showValue) hideValueHintOf(this);
    return kMouseEventHandled;
}

void RadioButtonGroup::getLabel(int index, XjString& out) const
{
    const XjString* label = labels.at(index);
    out = label != nullptr ? label->getText() : "";
}

void RadioButtonGroup::setLabel(int index, const char* text)
{
    // An index outside the list is ignored, so the list cannot grow here. labelExtent keeps the
    // old measurement until the next draw.
    if (index < 0 || index >= labels.count) return;
    labels.setAt(index, text != nullptr ? text : "");
    setDirty();
}

//==============================================================================
RadioButtonGroupWithLabelCompound::RadioButtonGroupWithLabelCompound(
    int x, int y, int width, int height, CControlListener* listenerIn, int32_t tagIn, int tagBaseIn,
    const XjStringList& labels, bool vertical, CBitmap* buttonBitmap, int, const CColor& textColour,
    const CColor& selectedTextColour, bool compact, const CFontDesc& font, int margin, int captionWidth,
    int captionHeight, int gap, const char* captionText)
    : CompoundControl(CRect(x, y, x + width, y + height), listenerIn, tagIn), tagBase(tagBaseIn),
      ownTag(tagIn)
{
    // The caption takes the place of the value hint: the group shows hints only when there is no
    // caption text.
    const bool noCaption = captionText == nullptr || captionText[0] == 0;
    group = new RadioButtonGroup(x, y, width, height, listenerIn, tagIn, labels, vertical, buttonBitmap,
                                 textColour, selectedTextColour, compact, font, margin, noCaption);
    // Centres the caption under the group. With x = 100, a width of 80 and a caption 120 wide, it
    // starts at 100 + 40 - 60 = 80, so the compound's rectangle below must span 80 to 200.
    const int captionX = x + width / 2 - captionWidth / 2;
    const int captionY = y + height + gap;
    caption = new GOTextDisplay(captionX, captionY, captionWidth, captionHeight, nullptr, -1, 1, 0);
    caption->setFont(font);
    caption->setTransparency(true);
    caption->setText(captionText);
    caption->setMouseEnabled(false);
    addItem(group);
    addItem(caption);
    setMainItem(group);
    const CRect r(std::min(x, captionX), y, std::max(x + width, captionX + captionWidth),
                  captionY + captionHeight);
    CControl::setViewSize(r, false);
    setMouseableArea(r);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

void RadioButtonGroupWithLabelCompound::draw(CDrawContext* context)
{
    // The extent is -1 until the group has been drawn, so the layout waits for a measurement. Half
    // of the gained width goes to the left: a compound and caption 100 wide at 50, with an extent
    // of 140, move to 30 .. 170. A negative gain moves the edges inward.
    if (layoutPending && group->getLabelExtent() > 0)
    {
        const CRect captionRect = caption->getViewSize();
        const CCoord newWidth = std::max<CCoord>(captionRect.width(), group->getLabelExtent());
        const CCoord gained = newWidth - size.width();
        CRect r = size;
        r.left -= gained / 2;
        r.right = r.left + newWidth;
        size = r;
        setMouseableArea(r);
        CRect widened = captionRect;
        widened.left = r.left;
        widened.right = r.right;
        caption->setViewSize(widened, false);
        caption->setMouseableArea(widened);
        layoutPending = false;
    }
    CompoundControl::draw(context);
}

int32_t RadioButtonGroupWithLabelCompound::getNumDiscreteValues() const
{
    return group->getNumDiscreteValues();
}

// Lets the compound's tag stand for one option: with a tag base of 40, a point over option 2 sets
// tag 42. Until a restoring call, getTag() answers the option's tag and not the constructor's.
void RadioButtonGroupWithLabelCompound::setTagFromPoint(bool restore, const CPoint& where)
{
    if (tagBase < 0) return;
    if (restore)
    {
        setTag(ownTag);
        return;
    }
    const int n = group->getNumDiscreteValues();
    // indexAt() can fall outside the options, and max(0, n - 1) keeps the clamp's bounds in order
    // when there are no labels.
    setTag(tagBase + std::clamp(group->indexAt(where), 0, std::max(0, n - 1)));
}

// Reverses setTagFromPoint(), so the result names an option only while an option's tag is set.
int RadioButtonGroupWithLabelCompound::getIndexFromTag() const
{
    const int n = group->getNumDiscreteValues();
    return std::clamp(getTag() - tagBase, 0, std::max(0, n - 1));
}
