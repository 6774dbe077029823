#pragma once

#include "gui/toolkit/menus/GOContextualMenu.h"
#include "platform/gui/CColor.h"

#include <functional>

class CControlListener;
class GOTextDisplay;
class GOTextDisplayOnOff;
class GOTextEdit;

/** The look the custom page's inspector, routing area and control list share. */
namespace CustomInspectorStyle
{
constexpr CColor kText{220, 220, 220, 255};
constexpr int kRowHeight = 17, kRowPitch = 21;
} // namespace CustomInspectorStyle

/** A text button of the inspector, kRowHeight high; with toggles an on/off switch, else a push button. */
GOTextDisplayOnOff* makeInspectorButton(int x, int y, int width, CControlListener* listener, int tag, bool toggles,
                                        const char* text);
/** A mouse-transparent text of colour on no background. */
GOTextDisplay* makeInspectorText(int x, int y, int width, int height, const char* text, const CColor& colour);
/** Gives an inspector's text field white text on the dark column (black behind it while it is edited). */
void styleInspectorField(GOTextEdit& field);

/** A right-click menu of the custom page whose own entries, chosen, go by index to a function. */
class CustomChoiceMenu : public GOContextualMenu
{
public:
    CustomChoiceMenu(const XjStringList& texts, std::function<void(int)> chosen);
    void valueChanged(CDrawContext* context, CControl* control) override;

private:
    std::function<void(int)> onChosen;
};
