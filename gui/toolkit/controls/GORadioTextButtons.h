#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <vector>

class CView;
class GOTextDisplay;
class GOTextDisplayOnOff;
class XjStringList;

/**
    A set of text buttons of which one is chosen. The set works like one control
    with one tag: a hidden holder carries the tag and the chosen index encoded by
    intToParam, so that the set can edit an engine parameter like a menu. With a
    parameter tag a click only asks for the value; the buttons follow when the
    engine reports it back. With a negative tag a click chooses at once.
*/
class GORadioTextButtons : public GOPane
{
public:
    /** One button per text from (x, y), each buttonWidth x buttonHeight, downwards when vertical. */
    GORadioTextButtons(int x, int y, GOControlListener* parent, int tag, const XjStringList& texts,
                       bool vertical, int buttonWidth, int buttonHeight);
    /** Deletes the buttons and the holder. */
    ~GORadioTextButtons() override;

    /** Tells the parent (with the holder) that index was chosen; the buttons are left as they are. */
    virtual void chooseIndex(int index);
    /** The index the holder carries. */
    virtual int getChosenIndex() const;
    /** The index of the button, or -1. */
    virtual int indexOfButton(CControl* control) const;

    /** Shows index (clamped to the buttons) as chosen and stores it in the holder. */
    void select(int index);
    /** Attaches menu to every button as its own right-click menu. */
    void setButtonsUserData(CView* menu);
    /** The set has no right-click menu of its own. */
    void setContextMenu(GOPopupMenu* menu, const CRect& rect) override;

    /** A click on a button; any other control is ignored. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The set's own tag selects the button of the value; other tags are ignored. */
    void setParameterValue(int tag, float value) override;

    int getButtonCount() const { return int(buttons.size()); }
    GOTextDisplayOnOff* getButton(int index) const;
    GOTextDisplay* getValueHolder() const { return valueHolder; }

private:
    /** Gives the button of index value 1 and the others 0 (-1: none on). */
    void showChosen(int index);

    int tag;
    /** The button shown as chosen; -1 until one is selected. */
    int shownIndex = -1;
    std::vector<GOTextDisplayOnOff*> buttons;
    GOTextDisplay* valueHolder;
};
