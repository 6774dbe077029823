/*
 * Supplies the small widgets the custom page's panes share, so that they look alike. The functions
 * return new views, or restyle a given field, and leave adding them to a pane to the caller; the
 * menu class replaces listener notification with a function call.
 */
#include "gui/panes/custom/CustomInspectorWidgets.h"

#include "gui/panes/custom/CustomPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <utility>

GOTextDisplayOnOff* makeInspectorButton(int x, int y, int width, CControlListener* listener, int tag, bool toggles,
                                        const char* text)
{
    constexpr CColor on = CustomPane::kHighlightColour, back = CustomPane::kInspectorBackColour;
    auto* b = new GOTextDisplayOnOff(x, y, width, CustomInspectorStyle::kRowHeight, listener, tag, toggles, false, true,
                                     kBlackCColor, CustomInspectorStyle::kText, on, CustomInspectorStyle::kText, on,
                                     back, false, 1, 3.0, false);
    b->setText(text);
    return b;
}

void styleInspectorField(GOTextEdit& field)
{
    field.applyDefaultColours();
    // The field draws no background until it is edited: dark text would vanish into the column.
    field.setFontColor(kWhiteCColor);
}

GOTextDisplay* makeInspectorText(int x, int y, int width, int height, const char* text, const CColor& colour)
{
    auto* t = new GOTextDisplay(x, y, width, height, nullptr, -1, 0, 0.0);
    t->setBackColor(kTransparentCColor);
    t->setFrameColor(kTransparentCColor);
    t->setFontColor(colour);
    t->setText(text);
    // Without this the text would take the clicks itself; the control list relies on its rows
    // letting them through to its own mouse handlers.
    t->setMouseEnabled(false);
    return t;
}

// The base gets a null listener, so a choice is reported through onChosen alone.
CustomChoiceMenu::CustomChoiceMenu(const XjStringList& texts, std::function<void(int)> chosen)
    : GOContextualMenu(nullptr, texts), onChosen(std::move(chosen))
{
}

void CustomChoiceMenu::valueChanged(CDrawContext* context, CControl* control)
{
    // The menu's own choices stop here even when no function is set; changes of other controls go
    // on to the base class.
    if (control == this)
    {
        if (onChosen) onChosen(getSelectedIndex());
        return;
    }
    GOContextualMenu::valueChanged(context, control);
}
