/*
 * Builds a row or column of on/off text buttons that act as one control, with an unseen display
 * holding the encoded index. A click reaches valueChanged, which finds the button, sets what the
 * buttons show, stores the index in the holder and passes the holder to the parent. Values from
 * the other side enter through setParameterValue and select, which update holder and buttons
 * without calling the parent, so a reported value does not go back as a new edit.
 */
#include "gui/toolkit/controls/GORadioTextButtons.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>

GORadioTextButtons::GORadioTextButtons(int x, int y, GOControlListener* parentListener, int tagIn,
                                       const XjStringList& texts, bool vertical, int buttonWidth,
                                       int buttonHeight)
    : GOPane(parentListener, tagIn), tag(tagIn)
{
    const CColor white(255, 255, 255, 255), black(0, 0, 0, 255), blue(0, 0, 255, 255);
    for (int i = 0; i < texts.count; ++i)
    {
        auto* button = new GOTextDisplayOnOff(x, y, buttonWidth, buttonHeight, this, tag, true, true, false,
                                              white, black, white, black, blue, white, false, 1, 0, false);
        // A missing text still makes a button, with an empty label, so that button positions keep
        // matching the indices of texts.
        const XjString* text = texts.at(i);
        button->setText(text != nullptr && text->getText() != nullptr ? text->getText() : "");
        button->setValue(0);
        button->applyDefaultColours();
        addControlAndRegister(button);
        buttons.push_back(button);
        if (vertical)
            y += buttonHeight;
        else
            x += buttonWidth;
    }
    // The holder is not in the buttons list, so indexOfButton gives -1 for it and valueChanged
    // ignores its reports.
    valueHolder = new GOTextDisplay(0, 0, 0, 0, this, tag, 1, 0);
    addControlAndRegister(valueHolder);
    valueHolder->setVisible(false);
}

GORadioTextButtons::~GORadioTextButtons()
{
    deleteControls();
}

GOTextDisplayOnOff* GORadioTextButtons::getButton(int index) const
{
    return index >= 0 && index < getButtonCount() ? buttons[size_t(index)] : nullptr;
}

void GORadioTextButtons::showChosen(int index)
{
    shownIndex = index;
    for (int i = 0; i < getButtonCount(); ++i)
        buttons[size_t(i)]->setValue(i == index ? 1.0f : 0.0f);
}

void GORadioTextButtons::select(int index)
{
    if (buttons.empty()) return;
    index = std::clamp(index, 0, getButtonCount() - 1);
    valueHolder->setValue(intToParam(index));
    showChosen(index);
}

void GORadioTextButtons::chooseIndex(int index)
{
    // The holder changes before the parent is told, so getChosenIndex already gives the new index
    // while the buttons still show shownIndex. Unlike in select, index is not clamped.
    valueHolder->setValue(intToParam(index));
    if (parent != nullptr) parent->valueChanged(nullptr, valueHolder);
}

int GORadioTextButtons::getChosenIndex() const
{
    return paramToInt(valueHolder->getValue());
}

int GORadioTextButtons::indexOfButton(CControl* control) const
{
    // Buttons are told apart by address, since they all carry the set's own tag.
    for (int i = 0; i < getButtonCount(); ++i)
        if (buttons[size_t(i)] == control) return i;
    return -1;
}

void GORadioTextButtons::setButtonsUserData(CView* menu)
{
    for (GOTextDisplayOnOff* button : buttons)
        button->setContextualMenu(menu);
}

void GORadioTextButtons::setContextMenu(GOPopupMenu*, const CRect&)
{
}

void GORadioTextButtons::valueChanged(CDrawContext* context, CControl* control)
{
    const int index = indexOfButton(control);
    if (index < 0) return;
    if (tag < 0)
        select(index);
    else
        // The click toggled the button by itself: until the engine reports the value back, the
        // buttons keep showing the current choice.
        showChosen(shownIndex);
    valueHolder->setValue(intToParam(index));
    if (parent != nullptr) parent->valueChanged(context, valueHolder);
}

void GORadioTextButtons::setParameterValue(int tagIn, float value)
{
    if (tagIn == tag) select(paramToInt(value));
}
